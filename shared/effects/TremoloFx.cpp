/*
 * Turns a phase into a gain for each channel and multiplies the audio by it. The phase steps at a
 * free rate or at a note length of the host's tempo; its sine is squared off by a tanh and scaled
 * by the depth.
 */
#include "shared/effects/TremoloFx.h"

#include "shared/effects/EffectDsp.h"
#include "shared/effects/EffectMath.h"
#include "shared/tape/TapeMath.h"

#include <cstring>

namespace brnx
{

namespace
{
// Note values of "IN TIME", picked by the raw rate knob: 1/4, 1/8, 1/8 T, 1/16, 1/16 T.
constexpr double inTimeBeats[5] = { 1.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0, 1.0 / 6.0 };
} // namespace

void TremoloFx::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

void TremoloFx::reset()
{
    phase = 0.0;
}

void TremoloFx::process (float* left, float* right, int numSamples, const float* values,
                         const float* knobs, int variant, const TransportInfo& transport)
{
    double increment = 0.0;
    if (variant == 1)
    {
        // The knob's range is cut into five equal parts: 0.79 gives 3, a 1/16, and 1.0 gives 5,
        // which the clamp brings back to 4.
        const double beats = inTimeBeats[std::clamp ((int) (knobs[0] * 5.0f), 0, 4)];
        increment = 1.0 / (dsp::beatLengthSamples (transport) * beats);
        // A playing host sets the phase afresh at each call; while it stands still the phase runs
        // on at the same tempo.
        if (transport.isPlaying)
            phase = dsp::fractionalPart (transport.ppqPosition / beats);
    }
    else
    {
        increment = values[0] / sampleRate;
    }

    const float depth = values[1];
    const float drive = 1.0f + 8.0f * values[2];
    const float norm = std::tanh (drive);
    // Full spread puts the right channel half a cycle away.
    const double offset = 0.5 * values[3];

    using tape_math::Float4;
    constexpr int maxRun = 32;
    for (int start = 0; start < numSamples; start += maxRun)
    {
        const int n = std::min (maxRun, numSamples - start);

        // The gains hang only on the phase: the run's sines first, then both channels' gains
        // four samples at a time through the house tanh's lanes.
        alignas (16) float gains[2][maxRun + 3] = {};
        for (int i = 0; i < n; ++i)
        {
            dsp::advancePhase (phase, increment);
            gains[0][i] = (float) (dsp::twoPi * phase);
            gains[1][i] = (float) (dsp::twoPi * (phase + offset));
        }
        for (auto& g : gains)
        {
            dsp::sines (g, g, n);
            for (int i = 0; i < n; i += 4)
            {
                Float4 s;
                std::memcpy (&s, g + i, sizeof s);
                // A sine of 1 gives gain 1 and a sine of -1 gives 1 - depth, whatever the drive,
                // since norm undoes the tanh at the peaks.
                const Float4 gain = 1.0f - (0.5f - 0.5f * tape_math::tanh (drive * s) / norm) * depth;
                std::memcpy (g + i, &gain, sizeof gain);
            }
        }
        for (int i = 0; i < n; ++i)
        {
            left[start + i] *= gains[0][i];
            right[start + i] *= gains[1][i];
        }
    }
}

} // namespace brnx
