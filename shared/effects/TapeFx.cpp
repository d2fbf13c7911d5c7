/*
 * Records each channel into its own circular line and reads it back at a delay moved by two slow
 * sines, then saturates and smooths the tap. The output replaces the input, with no dry part mixed
 * in. Phases, write index and filter states carry over between calls, so a block can be cut into
 * short runs without a seam.
 */
#include "shared/effects/TapeFx.h"

#include "shared/effects/EffectDsp.h"
#include "shared/effects/EffectMath.h"
#include "shared/tape/TapeMath.h"

namespace brnx
{

void TapeFx::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const auto length = (size_t) (int) (sampleRate * 0.03) + 4; // 30 ms
    for (auto& line : lines)
        dsp::resizeAndClear (line, length);
    reset();
}

void TapeFx::reset()
{
    for (auto& line : lines)
        dsp::clearBuffer (line);
    writeIndex = 0;
    wowPhase = flutterPhase = 0.0;
    toneL = toneR = 0.0f;
}

void TapeFx::process (float* left, float* right, int numSamples, const float* values,
                      const float*, int, const TransportInfo&)
{
    if (lines[0].empty())
        return;

    const int length = (int) lines[0].size();
    const float perMs = (float) (0.001 * sampleRate);
    // The depths arrive in milliseconds and are turned into samples: 1 ms is 48 samples at 48000
    // Hz.
    const float wowDepth = values[0] * perMs;
    const float flutterDepth = values[1] * perMs;
    const float base = 6.0f * perMs;
    const float gain = std::pow (10.0f, values[2] / 20.0f);
    // Brings a full-scale tap back to 1 whatever the gain: tanh (gain * 1) * norm is 1.
    const float norm = 1.0f / std::tanh (gain);
    const float toneCoefficient = dsp::onePoleCoefficient (values[3], sampleRate);
    const double wowIncrement = 0.7 / sampleRate;
    const double flutterIncrement = 7.3 / sampleRate;

    constexpr int maxRun = 32;
    for (int start = 0; start < numSamples; start += maxRun)
    {
        const int n = std::min (maxRun, numSamples - start);

        // Wow and flutter hang only on their phases: the run's sines first.
        float flutters[maxRun], wows[maxRun];
        for (int i = 0; i < n; ++i)
        {
            dsp::advancePhase (wowPhase, wowIncrement);
            dsp::advancePhase (flutterPhase, flutterIncrement);
            flutters[i] = (float) (dsp::twoPi * flutterPhase);
            wows[i] = (float) (dsp::twoPi * wowPhase);
        }
        dsp::sines (flutters, flutters, n);
        dsp::sines (wows, wows, n);

        float* l = left + start;
        float* r = right + start;
        for (int i = 0; i < n; ++i)
        {
            // Each sine is mapped to 0 .. 1, so the modulation only lengthens the delay and never
            // cuts into the 6 ms base. The right channel takes 0.92 of it: with 1 ms of swing the
            // peaks are 7 ms and 6.92 ms.
            const float m = (0.5f * flutters[i] + 0.5f) * flutterDepth + (0.5f * wows[i] + 0.5f) * wowDepth;

            // Written before the read, so the delay counts back from the current sample.
            lines[0][(size_t) writeIndex] = l[i];
            const float tapL = dsp::readInterpolated (lines[0], writeIndex, m + base);
            lines[1][(size_t) writeIndex] = r[i];
            const float tapR = dsp::readInterpolated (lines[1], writeIndex, 0.92f * m + base);

            // Both channels' saturation in one go through the house tanh's lanes.
            const auto saturated = tape_math::tanh (tape_math::Float4 { gain * tapL, gain * tapR, 0.0f, 0.0f });
            toneL += (saturated[0] * norm - toneL) * toneCoefficient;
            toneR += (saturated[1] * norm - toneR) * toneCoefficient;
            l[i] = toneL;
            r[i] = toneR;

            dsp::wrapIndex (writeIndex, length);
        }
    }
}

} // namespace brnx
