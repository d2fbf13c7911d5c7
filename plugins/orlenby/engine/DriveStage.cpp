#include "plugins/orlenby/engine/DriveStage.h"
#include "shared/tape/TapeMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr double ln2 = 0.69314718055994530941723212145818;
using Double2 = double __attribute__ ((vector_size (16)));

// The level match's test sine, the same at every amount: worked out once as the library gives it.
const std::array<double, 64> matchSine = []
{
    std::array<double, 64> s {};
    for (int i = 0; i < 64; ++i)
        s[(size_t) i] = std::sin (twoPi * (i + 0.5) / 64.0);
    return s;
}();
} // namespace

double DriveStage::logCosh (double v)
{
    const double a = std::abs (v);
    return std::log1p (std::exp (-2.0 * a)) + a - ln2;
}

void DriveStage::logCoshes (const double* v, double* out, int n)
{
    int i = 0;
    for (; i + 2 <= n; i += 2)
        _mm_storeu_pd (out + i, tolvane::logcosh::lanes (_mm_loadu_pd (v + i)));
    if (i < n)
        out[i] = _mm_cvtsd_f64 (tolvane::logcosh::lanes (_mm_set_sd (v[i])));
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
        const double x = 0.12 * (double) inputGain * matchSine[(size_t) i];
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
    const bool stereo = channelCount > 1;

    // Each 32-sample slice runs stage by stage: the shaper's antiderivative needs only each
    // sample's own input, so its logarithms and divisions for the slice are independent of one
    // another. Both channels' filters share their coefficients and run side by side as two
    // lanes of a vector; the level match stays sample by sample.
    using Float4 = tape_math::Float4;
    constexpr int slice = 32;
    double shaperIn[2][slice];
    double integral[2][slice];
    double tolerances[2][slice];
    float shaped[2][slice];
    float powersIn[slice], ratios[slice] = {};

    const auto states = [stereo] (const Biquad* pair, float Biquad::*state)
    {
        return Float4 { pair[0].*state, stereo ? pair[1].*state : 0.0f, 0.0f, 0.0f };
    };
    const auto keep = [stereo] (Biquad* pair, float Biquad::*state, Float4 v)
    {
        pair[0].*state = v[0];
        if (stereo)
            pair[1].*state = v[1]; // a mono call leaves the second channel as it was
    };
    struct Lanes
    {
        float b0, b1, b2, a1, a2;
        Float4 z1, z2;

        Float4 process (Float4 x)
        {
            const Float4 y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    const auto lanesOf = [&] (Biquad* pair)
    {
        const Biquad& q = pair[0];
        return Lanes { q.b0, q.b1, q.b2, q.a1, q.a2, states (pair, &Biquad::z1), states (pair, &Biquad::z2) };
    };
    const auto keepLanes = [&] (Biquad* pair, const Lanes& l)
    {
        keep (pair, &Biquad::z1, l.z1);
        keep (pair, &Biquad::z2, l.z2);
    };

    float* const left = channels[0];
    float* const right = stereo ? channels[1] : nullptr;

    for (int start = 0; start < numSamples; start += slice)
    {
        const int count = std::min (slice, numSamples - start);
        amount.stepBlock (count);
        updateCoefficients (amount.value);

        Lanes pre = lanesOf (preEmphasis);
        const double gain = (double) inputGain;
        for (int i = 0; i < count; ++i)
        {
            const Float4 u = pre.process (Float4 { left[start + i], stereo ? right[start + i] : 0.0f, 0.0f, 0.0f });
            shaperIn[0][i] = (double) u[0] * gain;
            shaperIn[1][i] = (double) u[1] * gain;
        }
        keepLanes (preEmphasis, pre);

        const double offset = (double) dcOffset;
        const double scale = (double) normalise;
        for (int c = 0; c < channelCount; ++c)
        {
            double* shifted = integral[c];
            for (int i = 0; i < count; ++i)
            {
                shifted[i] = shaperIn[c][i] + bias;
                tolerances[c][i] = logCoshTolerance (shifted[i]);
            }
            logCoshes (shifted, integral[c], count);

            // The lanes' log cosh values lie within their tolerance of the library's, so the
            // library's quotient lies within reach of this one; where everything in that reach
            // gives one float it is the library's float, elsewhere the library decides. Two
            // samples at a time, each against the one before it.
            const double* g = shaperIn[c];
            const double* F = integral[c];
            const double* tolerance = tolerances[c];
            const double firstG = previousInput[c];
            const double firstF = previousIntegral[c];
            const double firstTolerance = logCoshTolerance (firstG + bias);
            float* y = shaped[c];
            for (int i = 0; i < count; i += 2)
            {
                const int next = std::min (i + 1, count - 1);
                const Double2 now { g[i], g[next] };
                const Double2 before { i == 0 ? firstG : g[i - 1], g[i] };
                const Double2 delta = now - before;
                const Double2 t = (Double2 { F[i], F[next] } - Double2 { i == 0 ? firstF : F[i - 1], F[i] }) / delta;
                const Double2 distance = delta < 0.0 ? -delta : delta;
                const Double2 magnitude = t < 0.0 ? -t : t;
                const Double2 reach = (Double2 { tolerance[i], tolerance[next] }
                                       + Double2 { i == 0 ? firstTolerance : tolerance[i - 1], tolerance[i] })
                                          / distance
                                      + magnitude * 0x1p-50;
                const Double2 low = (t - reach - offset) * scale;
                const Double2 high = (t + reach - offset) * scale;

                // Mostly both samples are settled here: store them together.
                const __m128 lowFloats = _mm_cvtpd_ps ((__m128d) low);
                const __m128 highFloats = _mm_cvtpd_ps ((__m128d) high);
                const int sure = _mm_movemask_ps (_mm_cmpeq_ps (lowFloats, highFloats))
                                 & _mm_movemask_pd ((__m128d) (distance > 1.0e-5));
                if (sure == 3 && i + 1 < count)
                {
                    _mm_storel_pi ((__m64*) (y + i), lowFloats);
                    continue;
                }

                for (int k = 0; k < 2 && i + k < count; ++k)
                {
                    const int j = i + k;
                    const double gj = now[k];
                    const double gp = before[k];
                    if (distance[k] > 1.0e-5)
                    {
                        const float lowFloat = (float) low[k];
                        if (lowFloat == (float) high[k])
                            y[j] = lowFloat;
                        else
                            y[j] = (float) (((logCosh (gj + bias) - logCosh (gp + bias)) / delta[k] - offset) * scale);
                    }
                    else
                    {
                        y[j] = (float) ((std::tanh ((gp + gj) * 0.5 + bias) - offset) * scale);
                    }
                }
            }
            previousInput[c] = g[count - 1];
            previousIntegral[c] = F[count - 1];
        }

        Lanes de = lanesOf (deEmphasis);
        Lanes lp = lanesOf (lowPass);
        const Float4 dcCoefficients { dcBlock[0].coefficient, dcBlock[1].coefficient, 0.0f, 0.0f };
        Float4 dc { dcBlock[0].state, stereo ? dcBlock[1].state : 0.0f, 0.0f, 0.0f };
        for (int i = 0; i < count; ++i)
        {
            const Float4 w = lp.process (de.process (Float4 { shaped[0][i], stereo ? shaped[1][i] : 0.0f, 0.0f, 0.0f }));
            dc += (w - dc) * dcCoefficients;
            const Float4 out = w - dc;
            shaped[0][i] = out[0];
            shaped[1][i] = out[1];
        }
        keepLanes (deEmphasis, de);
        keepLanes (lowPass, lp);
        dcBlock[0].state = dc[0];
        if (stereo)
            dcBlock[1].state = dc[1];

        // The powers follow sample by sample (in locals: the channels' stores could alias the
        // members); their ratios' roots come four at a time.
        float inPower = powerIn, outPower = powerOut;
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
            inPower += (sumIn - inPower) * powerCoeff;
            outPower += (sumOut - outPower) * powerCoeff;
            powersIn[i] = inPower;
            ratios[i] = inPower / (outPower + 1.0e-12f);
        }
        powerIn = inPower;
        powerOut = outPower;
        for (int i = 0; i < count; i += 4)
        {
            Float4 r;
            std::memcpy (&r, ratios + i, sizeof r); // the arrays have room for whole vectors
            r = (Float4) _mm_sqrt_ps ((__m128) r);
            r = r < 0.25f ? Float4 {} + 0.25f : r;
            r = 4.0f < r ? Float4 {} + 4.0f : r;
            std::memcpy (ratios + i, &r, sizeof r);
        }

        float match = autoGain;
        const float wet = mix;
        for (int i = 0; i < count; ++i)
        {
            if (powersIn[i] > 1.0e-8f)
                match += (ratios[i] - match) * gainCoeff;

            for (int c = 0; c < channelCount; ++c)
            {
                float& x = channels[c][start + i];
                x = x + (shaped[c][i] * match - x) * wet;
            }
        }
        autoGain = match;
    }
}
