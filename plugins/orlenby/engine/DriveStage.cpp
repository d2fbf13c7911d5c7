#include "plugins/orlenby/engine/DriveStage.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr double ln2 = 0.69314718055994530941723212145818;
} // namespace

double DriveStage::logCosh (double v)
{
    const double a = std::abs (v);
    return std::log1p (std::exp (-2.0 * a)) + a - ln2;
}

void DriveStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    amount.rest (0.0f);
    amount.setLengthForRate (sampleRate);

    const float dcCoeff = (float) (1.0 - std::exp (-twoPi * std::min (0.49 * sampleRate, 8.0) / sampleRate));
    for (auto& dc : dcBlock)
        dc.coefficient = dcCoeff;

    powerCoeff = (float) (1.0 - std::exp (-1.0 / (0.3 * sampleRate)));
    gainCoeff = (float) (1.0 - std::exp (-1.0 / (0.2 * sampleRate)));
    reset();
    lastAmount = -1.0f;
    updateCoefficients (0.0f);
}

void DriveStage::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        for (Biquad* s : { &preEmphasis[c], &deEmphasis[c], &lowPass[c] })
            s->clearState();

        dcBlock[c].state = 0.0f;
        previousInput[c] = 0.0;
        previousIntegral[c] = logCosh (bias);
    }

    powerIn = powerOut = 0.0f;
    autoGain = 1.0f;
}

void DriveStage::updateCoefficients (float d)
{
    if (d == lastAmount)
        return;

    lastAmount = d;
    inputGain = (float) std::pow (10.0, 1.5 * std::pow ((double) d, 0.75));

    const double b = 0.2 * (double) d;
    if (std::abs (b - bias) > 1.0e-12)
    {
        // Keep the antiderivative continuous across the bias move.
        for (int c = 0; c < 2; ++c)
            previousIntegral[c] = logCosh (previousInput[c] + b);
        bias = b;
    }

    dcOffset = (float) std::tanh (bias);
    mix = std::min (d / 0.1f, 1.0f);

    for (int c = 0; c < 2; ++c)
    {
        designLowShelf (preEmphasis[c], sampleRate, 150.0, -8.0 * d);
        designLowShelf (deEmphasis[c], sampleRate, 150.0, 4.0 * d);
        designLowPass (lowPass[c], sampleRate, 20000.0 * std::pow (0.45, (double) d), 0.6);
    }

    // A sine of peak 0.12 leaves the shaper with the RMS it came in with.
    double sum = 0.0;
    for (int i = 0; i < 64; ++i)
    {
        const double x = 0.12 * (double) inputGain * std::sin (twoPi * (i + 0.5) / 64.0);
        const double y = std::tanh (x + bias) - (double) dcOffset;
        sum += y * y;
    }
    const double meanSquare = sum / 64.0;
    normalise = (float) ((0.12 / std::sqrt (2.0)) / std::sqrt (meanSquare + 1.0e-20));
}

void DriveStage::process (float* const* channels, int numChannels, int numSamples)
{
    if (amount.remaining <= 0 && amount.value == 0.0f)
    {
        if (active)
        {
            reset();
            active = false;
        }
        return;
    }

    if (! active)
    {
        reset();
        active = true;
    }

    const int channelCount = std::min (numChannels, 2);

    // Each 32-sample slice runs stage by stage: the shaper's antiderivative needs only each
    // sample's own input, so its logarithms and divisions for the slice are independent of one
    // another; the filters, the DC blockers and the level match stay sample by sample.
    constexpr int slice = 32;
    double shaperIn[2][slice];
    double integral[2][slice];
    float shaped[2][slice];

    for (int start = 0; start < numSamples; start += slice)
    {
        const int count = std::min (slice, numSamples - start);
        amount.stepBlock (count);
        updateCoefficients (amount.value);

        for (int c = 0; c < channelCount; ++c)
        {
            const float* x = channels[c] + start;
            Biquad& pre = preEmphasis[c];
            for (int i = 0; i < count; ++i)
                shaperIn[c][i] = (double) pre.process (x[i]) * (double) inputGain;

            for (int i = 0; i < count; ++i)
                integral[c][i] = logCosh (shaperIn[c][i] + bias);

            double previousG = previousInput[c];
            double previousF = previousIntegral[c];
            float* y = shaped[c];
            for (int i = 0; i < count; ++i)
            {
                const double g = shaperIn[c][i];
                const double F = integral[c][i];
                const double delta = g - previousG;
                const double t = std::abs (delta) > 1.0e-5 ? (F - previousF) / delta
                                                           : std::tanh ((previousG + g) * 0.5 + bias);
                previousG = g;
                previousF = F;
                y[i] = (float) ((t - (double) dcOffset) * (double) normalise);
            }
            previousInput[c] = previousG;
            previousIntegral[c] = previousF;

            Biquad& de = deEmphasis[c];
            Biquad& lp = lowPass[c];
            OnePole& dc = dcBlock[c];
            for (int i = 0; i < count; ++i)
            {
                const float w = lp.process (de.process (y[i]));
                dc.state += (w - dc.state) * dc.coefficient;
                y[i] = w - dc.state;
            }
        }

        for (int i = 0; i < count; ++i)
        {
            float sumIn = 0.0f;
            float sumOut = 0.0f;
            for (int c = 0; c < channelCount; ++c)
            {
                const float x = channels[c][start + i];
                sumIn += x * x;
                sumOut += shaped[c][i] * shaped[c][i];
            }

            powerIn += (sumIn - powerIn) * powerCoeff;
            powerOut += (sumOut - powerOut) * powerCoeff;
            if (powerIn > 1.0e-8f)
            {
                const float r = std::clamp (std::sqrt (powerIn / (powerOut + 1.0e-12f)), 0.25f, 4.0f);
                autoGain += (r - autoGain) * gainCoeff;
            }

            for (int c = 0; c < channelCount; ++c)
            {
                float& x = channels[c][start + i];
                x = x + (shaped[c][i] * autoGain - x) * mix;
            }
        }
    }
}
