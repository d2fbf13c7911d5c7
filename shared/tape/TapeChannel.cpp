#include "shared/tape/TapeChannel.h"

#include "shared/tape/TapeRandom.h"

#include <cmath>
#include <numbers>

float TapeChannel::stepDrift (double sampleRate) noexcept
{
    if (driftPosition >= driftLength)
    {
        driftFrom = driftTo;
        driftTo = tape_random::draw (driftState);
        const double r = tape_random::draw (driftState);
        driftLength = std::max (1, static_cast<int> (((r + 1.0) * 0.225 + 0.15) * sampleRate));
        driftPosition = 0;
    }
    driftValue = driftFrom
                 + (driftTo - driftFrom)
                       * (0.5f - 0.5f * std::cos (std::numbers::pi_v<float> * static_cast<float> (driftPosition) / static_cast<float> (driftLength)));
    ++driftPosition;
    return driftValue;
}
