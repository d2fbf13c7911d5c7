#include "shared/effects/RingmodFx.h"

#include "shared/effects/EffectDsp.h"
#include "shared/tape/TapeMath.h"

namespace brnx
{

void RingmodFx::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

void RingmodFx::reset()
{
    carrierPhase = 0.0;
    driftPhase = 0.0;
}

void RingmodFx::process (float* left, float* right, int numSamples, const float* values,
                         const float*, int variant, const TransportInfo&)
{
    const float frequency = values[0];
    const float mix = values[1];
    const float drift = values[2];
    const double offset = values[3];
    const bool square = variant == 1;
    const double driftIncrement = 0.21 / sampleRate;

    for (int i = 0; i < numSamples; ++i)
    {
        dsp::advancePhase (driftPhase, driftIncrement);
        const float w = dsp::sineOfPhase (driftPhase);
        dsp::advancePhase (carrierPhase, frequency * (1.0f + 0.3f * drift * w) / sampleRate);

        float mL = dsp::sineOfPhase (carrierPhase);
        float mR = dsp::sineOfPhase (carrierPhase + offset);
        if (square)
        {
            mL = tape_math::tanh (5.0f * mL);
            mR = tape_math::tanh (5.0f * mR);
        }
        left[i] += (left[i] * mL - left[i]) * mix;
        right[i] += (right[i] * mR - right[i]) * mix;
    }
}

} // namespace brnx
