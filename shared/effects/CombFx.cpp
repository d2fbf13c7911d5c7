/*
 * Runs each channel through its own short feedback delay line whose length is one period of the
 * tuned frequency, so that pitch and its harmonics ring. Both lines share one write index and one
 * drift phase, which carry over between calls. prepare must size the lines first; until then
 * process leaves the audio untouched.
 */
#include "shared/effects/CombFx.h"

#include "shared/effects/EffectDsp.h"
#include "shared/effects/EffectMath.h"
#include "shared/tape/TapeMath.h"

namespace brnx
{

void CombFx::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // The length sets the lowest pitch: at 48000 Hz it is 960 + 8 = 968 samples, enough for a 50
    // Hz period.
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
    // Lowers the wet level as the feedback nears 1 in either polarity: 0.5 gives 0.8, 0.9 gives
    // 0.16.
    const float makeup = 1.6f * (1.0f - std::abs (fb));
    const float dry = 1.0f - mix;
    const float depth = 0.03f * values[3];
    const double longest = length - 4;
    const double driftIncrement = 0.3 / sampleRate;

    constexpr int maxRun = 32;
    for (int start = 0; start < numSamples; start += maxRun)
    {
        const int n = std::min (maxRun, numSamples - start);

        // The drift hangs only on its phase: the run's sines first.
        float drifts[maxRun];
        for (int i = 0; i < n; ++i)
        {
            dsp::advancePhase (driftPhase, driftIncrement);
            drifts[i] = (float) (dsp::twoPi * driftPhase);
        }
        dsp::sines (drifts, drifts, n);

        float* l = left + start;
        float* r = right + start;
        for (int i = 0; i < n; ++i)
        {
            const float f = frequency * (1.0f + depth * drifts[i]);

            // One period in samples, for example 48000 / 200 = 240. The upper limit keeps the read
            // from wrapping past the oldest sample.
            const double dL = std::clamp (sampleRate / f, 2.0, longest);
            const float yL = fb * dsp::readInterpolated (lines[0], writeIndex, dL) + l[i];
            // The right comb is tuned 1.2 % higher.
            const double dR = std::clamp (sampleRate / (1.012f * f), 2.0, longest);
            const float yR = fb * dsp::readInterpolated (lines[1], writeIndex, dR) + r[i];

            // Both channels' saturation in one go through the house tanh's lanes.
            const auto written = tape_math::tanh (tape_math::Float4 { yL, yR, 0.0f, 0.0f });
            // Stored after both reads. Only the stored copy is saturated, which bounds what feeds
            // back, while the output below uses the unsaturated sum.
            lines[0][(size_t) writeIndex] = written[0];
            lines[1][(size_t) writeIndex] = written[1];
            l[i] = makeup * mix * yL + dry * l[i];
            r[i] = makeup * mix * yR + dry * r[i];

            dsp::wrapIndex (writeIndex, length);
        }
    }
}

} // namespace brnx
