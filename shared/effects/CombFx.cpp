#include "shared/effects/CombFx.h"

#include "shared/effects/EffectDsp.h"
#include "shared/tape/TapeMath.h"

namespace brnx
{

void CombFx::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const auto length = (size_t) (int) (sampleRate / 50.0) + 8; // 20 ms
    for (auto& line : lines)
        dsp::resizeAndClear (line, length);
    reset();
}

void CombFx::reset()
{
    for (auto& line : lines)
        dsp::clearBuffer (line);
    writeIndex = 0;
    driftPhase = 0.0;
}

void CombFx::process (float* left, float* right, int numSamples, const float* values,
                      const float*, int variant, const TransportInfo&)
{
    if (lines[0].empty())
        return;

    const int length = (int) lines[0].size();
    const float frequency = values[0];
    const float fb = variant == 1 ? -values[1] : values[1];
    const float mix = values[2];
    const float makeup = 1.6f * (1.0f - std::abs (fb));
    const float dry = 1.0f - mix;
    const float depth = 0.03f * values[3];
    const double longest = length - 4;
    const double driftIncrement = 0.3 / sampleRate;

    for (int i = 0; i < numSamples; ++i)
    {
        dsp::advancePhase (driftPhase, driftIncrement);
        const float f = frequency * (1.0f + depth * dsp::sineOfPhase (driftPhase));

        const double dL = std::clamp (sampleRate / f, 2.0, longest);
        const float yL = fb * dsp::readInterpolated (lines[0], writeIndex, dL) + left[i];
        lines[0][(size_t) writeIndex] = tape_math::tanh (yL);
        left[i] = makeup * mix * yL + dry * left[i];

        // The right comb is tuned 1.2 % higher.
        const double dR = std::clamp (sampleRate / (1.012f * f), 2.0, longest);
        const float yR = fb * dsp::readInterpolated (lines[1], writeIndex, dR) + right[i];
        lines[1][(size_t) writeIndex] = tape_math::tanh (yR);
        right[i] = makeup * mix * yR + dry * right[i];

        dsp::wrapIndex (writeIndex, length);
    }
}

} // namespace brnx
