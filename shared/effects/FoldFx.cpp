/*
 * Folds each channel through a sine, smooths the result with a one-pole lowpass and blends it with
 * the dry input in place.
 */
#include "shared/effects/FoldFx.h"

#include "shared/effects/EffectDsp.h"

namespace brnx
{

void FoldFx::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

void FoldFx::reset()
{
    lowpass[0] = lowpass[1] = 0.0f;
}

void FoldFx::process (float* left, float* right, int numSamples, const float* values,
                      const float*, int, const TransportInfo&)
{
    const float drive = 1.5f * values[0];
    const float bias = values[1];
    const float mix = values[2];
    const float c = dsp::onePoleCoefficient (values[3], sampleRate);
    // Silent input folds to sin (bias), so subtracting this keeps a constant level out of the
    // lowpass.
    const float offset = std::sin (bias);

    float* channels[2] = { left, right };
    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = channels[ch];
        float lp = lowpass[ch];
        for (int i = 0; i < numSamples; ++i)
        {
            const float folded = std::sin (drive * x[i] + bias);
            lp += (folded - offset - lp) * c;
            // The x[i] on the right is still the dry sample.
            x[i] = 0.7f * mix * lp + (1.0f - mix) * x[i];
        }
        lowpass[ch] = lp;
    }
}

} // namespace brnx
