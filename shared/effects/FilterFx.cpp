#include "shared/effects/FilterFx.h"

#include "shared/effects/EffectDsp.h"

namespace brnx
{

void FilterFx::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

void FilterFx::reset()
{
    lfoPhase = 0.0;
    ic1[0] = ic1[1] = ic2[0] = ic2[1] = 0.0f;
}

void FilterFx::process (float* left, float* right, int numSamples, const float* values,
                        const float*, int variant, const TransportInfo&)
{
    const float cutoff = values[0];
    const float k = 1.0f / values[1];
    const double rateIncrement = values[2] / sampleRate;
    const float depth = values[3];
    const float highest = (float) (0.45 * sampleRate);
    const float piOverRate = (float) (dsp::pi / sampleRate);

    float* channels[2] = { left, right };
    constexpr int maxRun = 32;
    for (int offset = 0; offset < numSamples; offset += maxRun)
    {
        const int n = std::min (maxRun, numSamples - offset);

        // The sweep does not hang on the signal: the run's tangents first. The library's own
        // functions here, so that the filter gives the same samples to the bit: a crusher after
        // it would turn a last-place difference into a whole step now and then.
        float tangents[2][maxRun];
        for (int i = 0; i < n; ++i)
        {
            dsp::advancePhase (lfoPhase, rateIncrement);
            for (int c = 0; c < 2; ++c)
            {
                const float lfo = dsp::sineOfPhase (lfoPhase + 0.25 * c);
                const float fc = std::clamp (cutoff * std::exp2 (lfo * depth), 20.0f, highest);
                tangents[c][i] = std::tan (piOverRate * fc);
            }
        }

        for (int i = 0; i < n; ++i)
        {
            for (int c = 0; c < 2; ++c)
            {
                const float g = tangents[c][i];
                const float a1 = 1.0f / (1.0f + g * (g + k));
                const float a2 = g * a1;
                const float a3 = g * a2;
                float& sample = channels[c][offset + i];
                const float x = sample;
                const float u = x - ic2[c];
                const float band = a1 * ic1[c] + a2 * u;
                const float low = ic2[c] + a2 * ic1[c] + a3 * u;
                ic1[c] = 2.0f * band - ic1[c];
                ic2[c] = 2.0f * low - ic2[c];

                if (variant == 1)
                    sample = 1.6f * band;
                else if (variant == 2)
                    sample = x - k * band - low;
                else
                    sample = low;
            }
        }
    }
}

} // namespace brnx
