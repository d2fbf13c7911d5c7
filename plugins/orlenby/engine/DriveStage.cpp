#include "plugins/orlenby/engine/DriveStage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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

namespace
{
using Double2 = double __attribute__ ((vector_size (16)));
using Int64x2 = std::int64_t __attribute__ ((vector_size (16)));

// logCosh's steps for two values: e = e^(-2a), then log1p e, then the same sum. Each step is
// worked to a few units in the last place of a double.
inline Double2 logCoshLanes (Double2 v) noexcept
{
    const Double2 zero {};
    const Double2 a = v < 0.0 ? -v : v;

    // e^y = 2^k e^r, |r| <= ln 2 / 2, the series to r^13 (the first term left out is below 5e-18).
    // Far enough out e^y is below every double's share of a, so 0 gives the same sum.
    const Double2 y = -2.0 * a;
    const Int64x2 far = y < -700.0;
    const Double2 inRange = far ? zero : y;
    const double shifter = 6755399441055744.0; // 1.5 x 2^52: adding it rounds to a whole number
    const Double2 shifted = inRange * 1.4426950408889634074 + shifter;
    const Double2 k = shifted - shifter;
    const Double2 r = (inRange - k * 0.6931471803691238) - k * 1.9082149292705877e-10; // ln 2 in two parts
    const Double2 r2 = r * r;
    const Double2 r4 = r2 * r2;
    const Double2 r8 = r4 * r4;
    const Double2 p01 = 1.0 + r;
    const Double2 p23 = 0.5 + r * (1.0 / 6.0);
    const Double2 p45 = (1.0 / 24.0) + r * (1.0 / 120.0);
    const Double2 p67 = (1.0 / 720.0) + r * (1.0 / 5040.0);
    const Double2 p89 = (1.0 / 40320.0) + r * (1.0 / 362880.0);
    const Double2 p1011 = (1.0 / 3628800.0) + r * (1.0 / 39916800.0);
    const Double2 p1213 = (1.0 / 479001600.0) + r * (1.0 / 6227020800.0);
    const Double2 p = ((p01 + r2 * p23) + r4 * (p45 + r2 * p67)) + r8 * ((p89 + r2 * p1011) + r4 * p1213);
    Int64x2 kBits; // the shifted sum holds k in its low mantissa bits
    std::memcpy (&kBits, &shifted, sizeof kBits);
    const Int64x2 bits = (kBits + 1023) << 52;
    Double2 scale;
    std::memcpy (&scale, &bits, sizeof scale);
    const Double2 e = far ? zero : p * scale;

    // log1p e = 2 atanh (e / (2 + e)) up to sqrt 2 - 1; above, with 1 + e = 2m,
    // ln 2 + 2 atanh ((e - 1) / (e + 3)). Either way |s| <= 0.1716, and the atanh series runs to
    // s^21 (the first term left out is below 1e-18 of the result).
    const Int64x2 upper = e > 0.41421356237309504880;
    const Double2 s = (upper ? e - 1.0 : e) / (upper ? e + 3.0 : 2.0 + e);
    const Double2 s2 = s * s;
    const Double2 s4 = s2 * s2;
    const Double2 s8 = s4 * s4;
    const Double2 q01 = (1.0 / 3.0) + s2 * (1.0 / 5.0);
    const Double2 q23 = (1.0 / 7.0) + s2 * (1.0 / 9.0);
    const Double2 q45 = (1.0 / 11.0) + s2 * (1.0 / 13.0);
    const Double2 q67 = (1.0 / 15.0) + s2 * (1.0 / 17.0);
    const Double2 q89 = (1.0 / 19.0) + s2 * (1.0 / 21.0);
    const Double2 q = ((q01 + s4 * q23) + s8 * (q45 + s4 * q67)) + (s8 * s8) * q89;
    const Double2 twoS = 2.0 * s;
    const Double2 atanhs = twoS + twoS * (s2 * q);
    const Double2 log1pE = upper ? ln2 + atanhs : atanhs;

    return log1pE + a - ln2;
}
} // namespace

void DriveStage::logCoshes (const double* v, double* out, int n)
{
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        const Double2 f = logCoshLanes (Double2 { v[i], v[i + 1] });
        out[i] = f[0];
        out[i + 1] = f[1];
    }
    if (i < n)
        out[i] = logCoshLanes (Double2 { v[i], 0.0 })[0];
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

            double* shifted = integral[c];
            for (int i = 0; i < count; ++i)
                shifted[i] = shaperIn[c][i] + bias;
            logCoshes (shifted, integral[c], count);

            // The lanes' log cosh values lie within their tolerance of the library's, so the
            // library's quotient lies within reach of this one; where everything in that reach
            // gives one float it is the library's float, elsewhere the library decides.
            double previousG = previousInput[c];
            double previousF = previousIntegral[c];
            double previousTolerance = logCoshTolerance (previousG + bias);
            const double offset = (double) dcOffset;
            const double scale = (double) normalise;
            float* y = shaped[c];
            for (int i = 0; i < count; ++i)
            {
                const double g = shaperIn[c][i];
                const double F = integral[c][i];
                const double tolerance = logCoshTolerance (g + bias);
                const double delta = g - previousG;
                if (std::abs (delta) > 1.0e-5)
                {
                    const double t = (F - previousF) / delta;
                    const double reach = (tolerance + previousTolerance) / std::abs (delta) + std::abs (t) * 0x1p-50;
                    const float low = (float) ((t - reach - offset) * scale);
                    const float high = (float) ((t + reach - offset) * scale);
                    if (low == high)
                        y[i] = low;
                    else
                        y[i] = (float) (((logCosh (g + bias) - logCosh (previousG + bias)) / delta - offset) * scale);
                }
                else
                {
                    y[i] = (float) ((std::tanh ((previousG + g) * 0.5 + bias) - offset) * scale);
                }
                previousG = g;
                previousF = F;
                previousTolerance = tolerance;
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
