#include "shared/effects/PhaserFx.h"

#include "shared/effects/EffectDsp.h"
#include "shared/tape/TapeMath.h"

namespace brnx
{

void PhaserFx::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

void PhaserFx::reset()
{
    lfoPhase = 0.0;
    for (auto& channel : stages)
        for (auto& z : channel)
            z = 0.0f;
    feedback[0] = feedback[1] = 0.0f;
}

void PhaserFx::process (float* left, float* right, int numSamples, const float* values,
                        const float*, int variant, const TransportInfo&)
{
    const int numStages = 4 + 2 * std::clamp (variant, 0, 2);
    const double rateIncrement = values[0] / sampleRate;
    const float depth = values[1];
    const float fb = values[2];
    const float centre = values[3];
    const float highest = (float) (0.4 * sampleRate);
    const float piOverRate = (float) (dsp::pi / sampleRate);

    float* channels[2] = { left, right };
    for (int i = 0; i < numSamples; ++i)
    {
        dsp::advancePhase (lfoPhase, rateIncrement);
        for (int c = 0; c < 2; ++c)
        {
            const float lfo = dsp::sineOfPhase (0.25 * c + lfoPhase);
            float fc = centre * std::exp2 (2.0f * depth * lfo);
            fc = fc < 40.0f ? 40.0f : std::min (fc, highest);
            const float t = std::tan (piOverRate * fc);
            const float a = (t - 1.0f) / (t + 1.0f);
            const float x = channels[c][i];
            float s = tape_math::tanh (fb * feedback[c] + x);
            for (int st = 0; st < numStages; ++st)
            {
                float& z = stages[c][st];
                const float y = a * s + z;
                z = s - a * y;
                s = y;
            }
            feedback[c] = s;
            channels[c][i] = 0.65f * (s + x);
        }
    }
}

} // namespace brnx
