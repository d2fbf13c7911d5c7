/*
 * Shifts each channel through its own PitchShiftLine, feeds the shifted output back through a tanh
 * and blends it with the input. process plans both lines' sweeps for a run first, then plays the
 * run a sample at a time, since the feedback needs the output just made. The lines and lastOut
 * carry over between calls until reset.
 */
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
    // Detune is in cents and splits the channels opposite ways: 10 with the octave up gives ratios
    // of about 1.988 and 2.012.
    const float ratios[2] = { ratio * std::exp2 (-detune / 1200.0f), ratio * std::exp2 (detune / 1200.0f) };

    constexpr int maxRun = PitchShiftLine::maxRun;
    for (int offset = 0; offset < numSamples; offset += maxRun)
    {
        const int n = std::min (maxRun, numSamples - offset);
        // A plan's read places count from the line's current write index, so all n samples have to
        // be played before the next plan is made.
        lines[0].planRun (n, ratios[0], window);
        lines[1].planRun (n, ratios[1], window);
        float* l = left + offset;
        float* r = right + offset;
        for (int i = 0; i < n; ++i)
        {
            // Both channels' saturation in one go through the house tanh's lanes.
            const auto in = tape_math::tanh (tape_math::Float4 { feedback * lastOut[0] + l[i],
                                                                 feedback * lastOut[1] + r[i], 0.0f, 0.0f });
            const float yL = lines[0].processPlanned (in[0], i);
            const float yR = lines[1].processPlanned (in[1], i);
            lastOut[0] = yL;
            lastOut[1] = yR;
            l[i] = (1.0f - mix) * l[i] + mix * yL;
            r[i] = (1.0f - mix) * r[i] + mix * yR;
        }
    }
}

} // namespace brnx
