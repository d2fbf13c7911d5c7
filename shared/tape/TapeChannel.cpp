#include "shared/tape/TapeChannel.h"

#include "shared/tape/TapeMath.h"
#include "shared/tape/TapeRandom.h"

#include <cmath>
#include <cstring>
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
    driftValue = glide (driftFrom, driftTo, static_cast<float> (driftPosition), static_cast<float> (driftLength));
    ++driftPosition;
    return driftValue;
}

void TapeChannel::stepDriftRun (double sampleRate, float* out, int n) noexcept
{
    using tape_math::Float4;
    alignas (16) float from[maxRun], to[maxRun], position[maxRun], length[maxRun];
    for (int i = 0; i < n; ++i)
    {
        startDriftSegmentIfDue (sampleRate);
        from[i] = driftFrom;
        to[i] = driftTo;
        position[i] = static_cast<float> (driftPosition);
        length[i] = static_cast<float> (driftLength);
        ++driftPosition;
    }
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        Float4 f, t, p, l;
        std::memcpy (&f, from + i, sizeof f);
        std::memcpy (&t, to + i, sizeof t);
        std::memcpy (&p, position + i, sizeof p);
        std::memcpy (&l, length + i, sizeof l);
        const Float4 v = glide (f, t, p, l);
        std::memcpy (out + i, &v, sizeof v);
    }
    for (; i < n; ++i)
        out[i] = glide (from[i], to[i], position[i], length[i]);
    driftValue = out[n - 1];
}
