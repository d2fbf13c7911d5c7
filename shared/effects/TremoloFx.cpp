#include "shared/effects/TremoloFx.h"

#include "shared/effects/EffectDsp.h"
#include "shared/tape/TapeMath.h"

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
        const double beats = inTimeBeats[std::clamp ((int) (knobs[0] * 5.0f), 0, 4)];
        increment = 1.0 / (dsp::beatLengthSamples (transport) * beats);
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
    const double offset = 0.5 * values[3];

    for (int i = 0; i < numSamples; ++i)
    {
        dsp::advancePhase (phase, increment);
        const float gL = 1.0f - (0.5f - 0.5f * tape_math::tanh (drive * dsp::sineOfPhase (phase)) / norm) * depth;
        const float gR = 1.0f - (0.5f - 0.5f * tape_math::tanh (drive * dsp::sineOfPhase (phase + offset)) / norm) * depth;
        left[i] *= gL;
        right[i] *= gR;
    }
}

} // namespace brnx
