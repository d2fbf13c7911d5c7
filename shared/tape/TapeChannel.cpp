#include "shared/tape/TapeChannel.h"

#include "shared/tape/TapeMath.h"
#include "shared/tape/TapeRandom.h"

#include <cmath>
#include <numbers>

void TapeChannel::startDriftSegmentIfDue (double sampleRate) noexcept
{
    if (driftPosition >= driftLength)
    {
        driftFrom = driftTo;
        driftTo = tape_random::draw (driftState);
        const double r = tape_random::draw (driftState);
        driftLength = std::max (1, static_cast<int> (((r + 1.0) * 0.225 + 0.15) * sampleRate));
        driftPosition = 0;
    }
}

void TapeChannel::stepDriftSilently (double sampleRate) noexcept
{
    startDriftSegmentIfDue (sampleRate);
    ++driftPosition;
}

float TapeChannel::stepDrift (double sampleRate) noexcept
{
    startDriftSegmentIfDue (sampleRate);
    driftValue = driftFrom
                 + (driftTo - driftFrom)
                       * (0.5f - 0.5f * tape_math::cosTurns (0.5f * static_cast<float> (driftPosition) / static_cast<float> (driftLength)));
    ++driftPosition;
    return driftValue;
}
