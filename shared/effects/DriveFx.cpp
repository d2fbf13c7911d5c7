/*
 * Distorts each channel with gain, a bias and a blend of soft and hard clipping, then takes out
 * the constant the bias adds and smooths the result with a one-pole low-pass. Only the low-pass
 * has memory, one value per channel, kept between calls.
 */
#include "shared/effects/DriveFx.h"

#include "shared/effects/EffectDsp.h"
#include "shared/tape/TapeMath.h"

#include <cstring>

namespace brnx
{

namespace
{
// clip fades from tanh at 0 to a plain clamp at 1: for h = 2 the result goes from about 0.96 to 1.
// The vector code in process must compute the same curve, or the offset no longer cancels.
inline float shape (float h, float clip) noexcept
{
    const float soft = tape_math::tanh (h);
    return soft + (std::clamp (h, -1.0f, 1.0f) - soft) * clip;
}
} // namespace

void DriveFx::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

void DriveFx::reset()
{
    lowpass[0] = lowpass[1] = 0.0f;
}

void DriveFx::process (float* left, float* right, int numSamples, const float* values,
                       const float*, int, const TransportInfo&)
{
    const float gainDb = values[0];
    const float asym = values[2];
    const float clip = values[3];
    // At -100 dB or below the gain is exactly zero, not merely tiny.
    const float gain = gainDb <= -100.0f ? 0.0f : std::pow (10.0f, gainDb / 20.0f);
    const float c = dsp::onePoleCoefficient (values[1], sampleRate);
    // What silence gives after the shaper, computed by the same shaper so that silence stays
    // exactly silent.
    const float offset = shape (asym, clip);

    using tape_math::Float4;
    constexpr int maxRun = 32;
    float* channels[2] = { left, right };
    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = channels[ch];
        float lp = lowpass[ch];
        for (int start = 0; start < numSamples; start += maxRun)
        {
            const int n = std::min (maxRun, numSamples - start);

            // The shaper has no memory: four samples at a time through the house tanh's lanes,
            // each lane the scalar shape.
            alignas (16) float shaped[maxRun + 3] = {};
            std::copy (x + start, x + start + n, shaped);
            // When n is not a multiple of 4, the last step also shapes zero padding: n = 30 reads
            // up to index 31. The loop below ignores those extra results.
            for (int i = 0; i < n; i += 4)
            {
                Float4 h;
                std::memcpy (&h, shaped + i, sizeof h);
                h = gain * h + asym;
                const Float4 soft = tape_math::tanh (h);
                // A clamp to -1..1 chosen lane by lane; adding to an empty Float4 spreads the
                // constant over its lanes.
                const Float4 hard = h < -1.0f ? Float4 {} - 1.0f : (1.0f < h ? Float4 {} + 1.0f : h);
                const Float4 y = soft + (hard - soft) * clip;
                std::memcpy (shaped + i, &y, sizeof y);
            }

            for (int i = 0; i < n; ++i)
            {
                lp += (shaped[i] - offset - lp) * c;
                x[start + i] = 0.6f * lp;
            }
        }
        lowpass[ch] = lp;
    }
}

} // namespace brnx
