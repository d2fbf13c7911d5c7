#include "shared/effects/PhaserFx.h"

#include "shared/effects/EffectDsp.h"
#include "shared/effects/EffectMath.h"
#include "shared/tape/TapeMath.h"

namespace brnx
{

namespace
{
using tape_math::Float4;

// The stage count is a template argument, so the chain unrolls and its memories stay in
// registers through the run.
template <int numStages>
void runChain (float* l, float* r, int n, const float (&coefficients)[2][32], float fb,
               float (&stages)[2][8], float (&feedback)[2], float (&through)[3][2]) noexcept
{
    Float4 z[numStages];
    for (int st = 0; st < numStages; ++st)
        z[st] = Float4 { stages[0][st], stages[1][st], 0.0f, 0.0f };
    Float4 last { feedback[0], feedback[1], 0.0f, 0.0f };
    // The previous sample's input came out of the chain as a^N times it plus what the memories
    // held, weighed by powers of a. Those weights are known before the saturation, so the
    // feedback is taken as (FEEDBACK a^N) input + FEEDBACK held and the next saturation waits
    // for one product and one sum instead of every stage. They are kept across calls, so where
    // a call ends does not change a sample.
    Float4 power { through[0][0], through[0][1], 0.0f, 0.0f };
    Float4 held { through[1][0], through[1][1], 0.0f, 0.0f };
    Float4 previous { through[2][0], through[2][1], 0.0f, 0.0f };
    for (int i = 0; i < n; ++i)
    {
        const Float4 gain = fb * power;
        const Float4 offset = fb * held;
        const Float4 a { coefficients[0][i], coefficients[1][i], 0.0f, 0.0f };
        const Float4 x { l[i], r[i], 0.0f, 0.0f };
        power = a;
        held = z[0];
        for (int st = 1; st < numStages; ++st)
        {
            power *= a;
            held = a * held + z[st];
        }
        Float4 s = tape_math::tanh (gain * previous + (offset + x));
        last = power * s + held;
        previous = s;
        for (int st = 0; st < numStages; ++st)
        {
            const Float4 y = a * s + z[st];
            z[st] = s - a * y;
            s = y;
        }
        const Float4 out = 0.65f * (last + x);
        l[i] = out[0];
        r[i] = out[1];
    }
    for (int st = 0; st < numStages; ++st)
    {
        stages[0][st] = z[st][0];
        stages[1][st] = z[st][1];
    }
    feedback[0] = last[0];
    feedback[1] = last[1];
    for (int c = 0; c < 2; ++c)
    {
        through[0][c] = power[c];
        through[1][c] = held[c];
        through[2][c] = previous[c];
    }
}
} // namespace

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
    for (auto& channels : through)
        channels[0] = channels[1] = 0.0f;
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
        auto* const chain = numStages == 4 ? runChain<4> : numStages == 6 ? runChain<6> : runChain<8>;
        chain (left + offset, right + offset, n, coefficients, fb, stages, feedback, through);
    }
}

} // namespace brnx
