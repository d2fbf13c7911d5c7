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

    for (int start = 0; start < numSamples; start += 32)
    {
        const int count = std::min (32, numSamples - start);
        amount.stepBlock (count);
        updateCoefficients (amount.value);

        for (int i = start; i < start + count; ++i)
        {
            float shaped[2] = { 0.0f, 0.0f };
            float sumIn = 0.0f;
            float sumOut = 0.0f;

            for (int c = 0; c < channelCount; ++c)
            {
                const float x = channels[c][i];
                const float u = preEmphasis[c].process (x);
                const double g = (double) u * (double) inputGain;
                const double F = logCosh (g + bias);
                const double delta = g - previousInput[c];
                const double t = std::abs (delta) > 1.0e-5 ? (F - previousIntegral[c]) / delta
                                                           : std::tanh ((previousInput[c] + g) * 0.5 + bias);
                previousInput[c] = g;
                previousIntegral[c] = F;

                float w = (float) ((t - (double) dcOffset) * (double) normalise);
                w = lowPass[c].process (deEmphasis[c].process (w));
                OnePole& dc = dcBlock[c];
                dc.state += (w - dc.state) * dc.coefficient;
                shaped[c] = w - dc.state;

                sumIn += x * x;
                sumOut += shaped[c] * shaped[c];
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
                float& x = channels[c][i];
                x = x + (shaped[c] * autoGain - x) * mix;
            }
        }
    }
}
