#include "shared/effects/ModFx.h"

#include "shared/effects/EffectDsp.h"
#include "shared/tape/TapeMath.h"

namespace brnx
{

void ModFx::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const auto length = (size_t) (int) (sampleRate * 0.06) + 4; // 60 ms
    for (auto& line : lines)
        dsp::resizeAndClear (line, length);
    reset();
}

void ModFx::reset()
{
    for (auto& line : lines)
        dsp::clearBuffer (line);
    writeIndex = 0;
    lfoPhase = 0.0;
}

void ModFx::process (float* left, float* right, int numSamples, const float* values,
                     const float*, int, const TransportInfo&)
{
    if (lines[0].empty())
        return;

    const float baseDelay = values[0];
    const float depth = values[1];
    const double rateIncrement = values[2] / sampleRate;
    const float feedback = values[3];
    const float samplesPerMs = (float) (0.001 * sampleRate);
    const int length = (int) lines[0].size();

    float* channels[2] = { left, right };
    for (int i = 0; i < numSamples; ++i)
    {
        dsp::advancePhase (lfoPhase, rateIncrement);
        for (int c = 0; c < 2; ++c)
        {
            const float lfo = dsp::sineOfPhase (lfoPhase + 0.25 * c);
            const float delay = ((0.5f * lfo + 0.5f) * depth + baseDelay) * samplesPerMs + 1.0f;
            const float wet = dsp::readInterpolated (lines[c], writeIndex, delay);
            const float x = channels[c][i];
            lines[c][(size_t) writeIndex] = tape_math::tanh (wet * feedback + x);
            channels[c][i] = 0.7f * (x + wet);
        }
        dsp::wrapIndex (writeIndex, length);
    }
}

} // namespace brnx
