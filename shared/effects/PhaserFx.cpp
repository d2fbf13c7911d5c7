#include "shared/effects/PhaserFx.h"

#include "shared/effects/EffectDsp.h"
#include "shared/effects/EffectMath.h"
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

    using tape_math::Float4;
    constexpr int maxRun = 32;
    for (int offset = 0; offset < numSamples; offset += maxRun)
    {
        const int n = std::min (maxRun, numSamples - offset);

        // The sweep does not hang on the signal: the run's all-pass coefficients first.
        float coefficients[2][maxRun];
        for (int i = 0; i < n; ++i)
        {
            dsp::advancePhase (lfoPhase, rateIncrement);
            for (int c = 0; c < 2; ++c)
                coefficients[c][i] = (float) (dsp::twoPi * (0.25 * c + lfoPhase));
        }
        for (int c = 0; c < 2; ++c)
        {
            float* a = coefficients[c];
            dsp::sines (a, a, n);
            for (int i = 0; i < n; ++i)
                a[i] = 2.0f * depth * a[i];
            dsp::powersOfTwo (a, a, n);
            for (int i = 0; i < n; ++i)
            {
                const float fc = centre * a[i];
                a[i] = piOverRate * (fc < 40.0f ? 40.0f : std::min (fc, highest));
            }
            dsp::tangents (a, a, n);
            for (int i = 0; i < n; ++i)
                a[i] = (a[i] - 1.0f) / (a[i] + 1.0f);
        }

        // Then the two channels side by side in the first two lanes.
        Float4 z[8];
        for (int st = 0; st < 8; ++st)
            z[st] = Float4 { stages[0][st], stages[1][st], 0.0f, 0.0f };
        Float4 last { feedback[0], feedback[1], 0.0f, 0.0f };
        float* l = left + offset;
        float* r = right + offset;
        for (int i = 0; i < n; ++i)
        {
            const Float4 a { coefficients[0][i], coefficients[1][i], 0.0f, 0.0f };
            const Float4 x { l[i], r[i], 0.0f, 0.0f };
            Float4 s = tape_math::tanh (fb * last + x);
            for (int st = 0; st < numStages; ++st)
            {
                const Float4 y = a * s + z[st];
                z[st] = s - a * y;
                s = y;
            }
            last = s;
            const Float4 out = 0.65f * (s + x);
            l[i] = out[0];
            r[i] = out[1];
        }
        for (int st = 0; st < 8; ++st)
        {
            stages[0][st] = z[st][0];
            stages[1][st] = z[st][1];
        }
        feedback[0] = last[0];
        feedback[1] = last[1];
    }
}

} // namespace brnx
