#include "shared/effects/RingmodFx.h"

#include "shared/effects/EffectDsp.h"
#include "shared/tape/TapeMath.h"

#include <cstring>

namespace brnx
{

void RingmodFx::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

void RingmodFx::reset()
{
    carrierPhase = 0.0;
    driftPhase = 0.0;
}

void RingmodFx::process (float* left, float* right, int numSamples, const float* values,
                         const float*, int variant, const TransportInfo&)
{
    const float frequency = values[0];
    const float mix = values[1];
    const float drift = values[2];
    const double offset = values[3];
    const bool square = variant == 1;
    const double driftIncrement = 0.21 / sampleRate;

    using tape_math::Float4;
    constexpr int maxRun = 32;
    for (int start = 0; start < numSamples; start += maxRun)
    {
        const int n = std::min (maxRun, numSamples - start);

        // The carriers hang only on the phases: the run's carrier sines first. The library's own
        // sine here, so that the ring modulator gives the same samples to the bit: a crusher
        // after it would turn a last-place difference into a whole step now and then.
        alignas (16) float carriers[2][maxRun + 3] = {};
        for (int i = 0; i < n; ++i)
        {
            dsp::advancePhase (driftPhase, driftIncrement);
            const float w = dsp::sineOfPhase (driftPhase);
            dsp::advancePhase (carrierPhase, frequency * (1.0f + 0.3f * drift * w) / sampleRate);
            carriers[0][i] = dsp::sineOfPhase (carrierPhase);
            carriers[1][i] = dsp::sineOfPhase (carrierPhase + offset);
        }
        for (auto& m : carriers)
        {
            if (square)
                for (int i = 0; i < n; i += 4)
                {
                    Float4 v;
                    std::memcpy (&v, m + i, sizeof v);
                    v = tape_math::tanh (5.0f * v);
                    std::memcpy (m + i, &v, sizeof v);
                }
        }

        float* l = left + start;
        float* r = right + start;
        for (int i = 0; i < n; ++i)
        {
            l[i] += (l[i] * carriers[0][i] - l[i]) * mix;
            r[i] += (r[i] * carriers[1][i] - r[i]) * mix;
        }
    }
}

} // namespace brnx
