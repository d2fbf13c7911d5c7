/*
 * Advances a channel's random drift, one sample at a time or in runs. Each form starts a new glide
 * through startDriftSegmentIfDue before it counts driftPosition on, so they can follow one another
 * without shifting the random sequence.
 */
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
        // The target is drawn before the length, and that order fixes the sequence. A draw of 0
        // gives 0.375 s, about 18000 samples at 48000 Hz. The floor of 1 keeps glide from dividing
        // by 0.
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
    using tape_math::Int4;
    // Glide by glide: within one the ends and the length hold, and the positions count up.
    int i = 0;
    while (i < n)
    {
        startDriftSegmentIfDue (sampleRate);
        // At least 1, as a finished glide has just been replaced. With 100 samples left of a glide
        // and n = 256, the passes take 100 and then up to 156.
        const int k = std::min (n - i, driftLength - driftPosition);
        const Float4 from = Float4 {} + driftFrom, to = Float4 {} + driftTo;
        const Float4 length = Float4 {} + static_cast<float> (driftLength);
        int j = 0;
        for (; j + 4 <= k; j += 4)
        {
            const Int4 position = Int4 { 0, 1, 2, 3 } + (driftPosition + j);
            const Float4 v = glide (from, to, __builtin_convertvector (position, Float4), length);
            std::memcpy (out + i + j, &v, sizeof v);
        }
        for (; j < k; ++j)
            out[i + j] = glide (driftFrom, driftTo, static_cast<float> (driftPosition + j), static_cast<float> (driftLength));
        driftPosition += k;
        i += k;
    }
    driftValue = out[n - 1];
}
