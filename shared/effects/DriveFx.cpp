#include "shared/effects/DriveFx.h"

#include "shared/effects/EffectDsp.h"
#include "shared/tape/TapeMath.h"

namespace brnx
{

namespace
{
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
    const float gain = gainDb <= -100.0f ? 0.0f : std::pow (10.0f, gainDb / 20.0f);
    const float c = dsp::onePoleCoefficient (values[1], sampleRate);
    // What silence gives after the shaper, computed by the same shaper so that silence stays
    // exactly silent.
    const float offset = shape (asym, clip);

    float* channels[2] = { left, right };
    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = channels[ch];
        float lp = lowpass[ch];
        for (int i = 0; i < numSamples; ++i)
        {
            const float shaped = shape (gain * x[i] + asym, clip);
            lp += (shaped - offset - lp) * c;
            x[i] = 0.6f * lp;
        }
        lowpass[ch] = lp;
    }
}

} // namespace brnx
