#include "shared/effects/PitchFx.h"

#include "shared/effects/EffectDsp.h"
#include "shared/tape/TapeMath.h"

namespace brnx
{

namespace
{
constexpr float variantSemitones[4] = { -12.0f, 12.0f, 7.0f, -7.0f };
}

void PitchFx::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto& line : lines)
        line.resize (sampleRate, 90.0f);
    reset();
}

void PitchFx::reset()
{
    for (auto& line : lines)
        line.clear();
    lastOut[0] = lastOut[1] = 0.0f;
}

void PitchFx::process (float* left, float* right, int numSamples, const float* values,
                       const float*, int variant, const TransportInfo&)
{
    const float mix = values[0];
    const float window = (float) (values[1] * 0.001 * sampleRate);
    const float feedback = values[2];
    const float detune = values[3];
    const float ratio = std::exp2 (variantSemitones[std::clamp (variant, 0, 3)] / 12.0f);
    const float ratios[2] = { ratio * std::exp2 (-detune / 1200.0f), ratio * std::exp2 (detune / 1200.0f) };

    float* channels[2] = { left, right };
    for (int c = 0; c < 2; ++c)
    {
        auto& line = lines[c];
        for (int offset = 0; offset < numSamples; offset += PitchShiftLine::maxRun)
        {
            const int n = std::min (PitchShiftLine::maxRun, numSamples - offset);
            float* x = channels[c] + offset;
            line.planRun (n, ratios[c], window);
            for (int i = 0; i < n; ++i)
            {
                const float in = tape_math::tanh (feedback * lastOut[c] + x[i]);
                const float y = line.processPlanned (in, i);
                lastOut[c] = y;
                x[i] = (1.0f - mix) * x[i] + mix * y;
            }
        }
    }
}

} // namespace brnx
