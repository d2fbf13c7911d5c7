/*
 * A stereo modulated delay with feedback: each channel reads its own line at a delay swept by a
 * sine, and the saturated sum of the input and the fed-back read goes into that line. prepare
 * sizes the lines and has to come before process, which otherwise leaves the audio as it is. Both
 * lines share one write index and one LFO phase, carried from call to call until reset.
 */
#include "shared/effects/ModFx.h"

#include "shared/effects/EffectDsp.h"
#include "shared/effects/EffectMath.h"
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
    constexpr int maxRun = 32;
    for (int offset = 0; offset < numSamples; offset += maxRun)
    {
        const int n = std::min (maxRun, numSamples - offset);

        // The sweep does not hang on the signal: the run's two LFO sines first.
        float lfos[2][maxRun];
        for (int i = 0; i < n; ++i)
        {
            dsp::advancePhase (lfoPhase, rateIncrement);
            // Channel 1 runs a quarter turn ahead: at phase 0 the two sines are 0 and 1.
            for (int c = 0; c < 2; ++c)
                lfos[c][i] = (float) (dsp::twoPi * (lfoPhase + 0.25 * c));
        }
        for (auto& lfo : lfos)
            dsp::sines (lfo, lfo, n);

        for (int i = 0; i < n; ++i)
        {
            float wet[2], x[2];
            for (int c = 0; c < 2; ++c)
            {
                const float lfo = lfos[c][i];
                // The sine is moved to 0 .. 1, so the delay runs from base to base + depth in
                // milliseconds: 5 and 3 at 48 kHz give 241 to 385 samples. The added 1 keeps the
                // read behind the slot about to be written.
                const float delay = ((0.5f * lfo + 0.5f) * depth + baseDelay) * samplesPerMs + 1.0f;
                wet[c] = dsp::readInterpolated (lines[c], writeIndex, delay);
                x[c] = channels[c][offset + i];
            }
            // Both channels' saturation in one go through the house tanh's lanes.
            const auto written = tape_math::tanh (tape_math::Float4 { wet[0] * feedback + x[0],
                                                                      wet[1] * feedback + x[1], 0.0f, 0.0f });
            for (int c = 0; c < 2; ++c)
            {
                lines[c][(size_t) writeIndex] = written[c];
                channels[c][offset + i] = 0.7f * (x[c] + wet[c]);
            }
            dsp::wrapIndex (writeIndex, length);
        }
    }
}

} // namespace brnx
