#include "plugins/orlenby/engine/DriveStage.h"
#include "plugins/orlenby/engine/EngineMath.h"
#include "shared/effects/LogCoshTable.h"
#include "shared/tape/TapeMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

using orlenby_math::twoPi;

namespace
{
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
        _mm_storeu_pd (out + i, tolvane::logcosh::fromSeries (_mm_loadu_pd (v + i)));
    if (i < n)
        out[i] = _mm_cvtsd_f64 (tolvane::logcosh::fromSeries (_mm_set_sd (v[i])));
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
    // another. Both channels run side by side as two lanes of a vector through every stage, so
    // each sample's pair is one load and one store between stages, and a sample's quotient
    // takes the one before it from the row above. A mono call runs its idle lane on silence.
    // With the amount at rest the next slice's pre-emphasis runs in the loop of this slice's
    // de-emphasis and low-pass, so the two recursions fill each other's waits.
    using Float4 = tape_math::Float4;
    constexpr int slice = 32;
    struct Rows
    {
        alignas (16) double shaperIn[slice + 1][2]; // row 0: the sample before the slice
        alignas (16) double integral[slice + 1][2];
        alignas (16) double tolerances[slice + 1][2];
    };
    Rows rowsOf[2];
    alignas (16) float shaped[slice][2];
    alignas (16) float matches[slice];
    alignas (16) float powersIn[slice];
    alignas (16) float powersInAt[slice];
    alignas (16) float powersOutAt[slice];
    alignas (16) float wetOut[2][slice];

    struct Lanes
    {
        Float4 b0, b1, b2, a1, a2;
        Float4 z1, z2;

        Float4 process (Float4 x)
        {
            const Float4 y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    const auto lanesOf = [stereo] (const Biquad* pair)
    {
        const Biquad& q = pair[0];
        const auto both = [] (float v) { return Float4 {} + v; };
        return Lanes { both (q.b0), both (q.b1), both (q.b2), both (q.a1), both (q.a2),
                       Float4 { pair[0].z1, stereo ? pair[1].z1 : 0.0f, 0.0f, 0.0f },
                       Float4 { pair[0].z2, stereo ? pair[1].z2 : 0.0f, 0.0f, 0.0f } };
    };
    const auto keepLanes = [stereo] (Biquad* pair, const Lanes& l)
    {
        pair[0].z1 = l.z1[0];
        pair[0].z2 = l.z2[0];
        if (stereo)
        {
            pair[1].z1 = l.z1[1]; // a mono call leaves the second channel as it was
            pair[1].z2 = l.z2[1];
        }
    };
    const auto pairOf = [] (const float* p) { return (Float4) _mm_castpd_ps (_mm_load_sd ((const double*) p)); };

    float* const left = channels[0];
    float* const right = stereo ? channels[1] : nullptr;
    const int wanted = stereo ? 3 : 1; // the lanes whose quotients must be sure
    const Float4 kept = (Float4) _mm_castsi128_ps (_mm_set_epi32 (0, 0, stereo ? -1 : 0, -1));
    const auto splat = [] (double v) { return Double2 {} + v; };
    const auto magnitudeOf = [] (Double2 v) { return (Double2) _mm_andnot_pd (_mm_set1_pd (-0.0), (__m128d) v); };
    const auto toleranceOf = [magnitudeOf] (Double2 v) { return tolvane::logcosh::relativeTolerance * (magnitudeOf (v) + 1.0); };

    // The slice's first row from the shaper's state, then the pre-emphasis of one sample.
    const auto firstRow = [&] (Rows& rows)
    {
        const Double2 firstG { previousInput[0], stereo ? previousInput[1] : 0.0 };
        _mm_store_pd (rows.shaperIn[0], (__m128d) firstG);
        _mm_store_pd (rows.integral[0], _mm_set_pd (stereo ? previousIntegral[1] : 0.0, previousIntegral[0]));
        _mm_store_pd (rows.tolerances[0], (__m128d) toleranceOf (firstG + splat (bias)));
    };
    const auto preStep = [&] (Rows& rows, Lanes& pre, const float* x0, const float* x1, int i)
    {
        const Float4 x { x0[i], stereo ? x1[i] : 0.0f, 0.0f, 0.0f };
        const Double2 g = (Double2) _mm_cvtps_pd ((__m128) pre.process (x)) * splat ((double) inputGain);
        const Double2 v = g + splat (bias);
        _mm_store_pd (rows.shaperIn[i + 1], (__m128d) g);
        _mm_store_pd (rows.integral[i + 1], (__m128d) v); // the antiderivative's argument until the shaper's pass
        _mm_store_pd (rows.tolerances[i + 1], (__m128d) toleranceOf (v));
    };

    // The shaper over a slice's rows, into `shaped`.
    const auto shape = [&] (Rows& rows, int count)
    {
        // Apart from the filter's recursion, so the logarithms' long chains overlap.
        for (int i = 1; i <= count; ++i)
            _mm_store_pd (rows.integral[i], tolvane::logcosh::fromSeries (_mm_load_pd (rows.integral[i])));

        // The lanes' log cosh values lie within their tolerance of the library's, so the
        // library's quotient lies within reach of this one; where everything in that reach
        // gives one float it is the library's float, elsewhere the library decides.
        const Double2 offset = splat ((double) dcOffset);
        const Double2 scale = splat ((double) normalise);
        for (int i = 0; i < count; ++i)
        {
            const Double2 before = (Double2) _mm_load_pd (rows.shaperIn[i]);
            const Double2 now = (Double2) _mm_load_pd (rows.shaperIn[i + 1]);
            const Double2 delta = now - before;
            const Double2 t = ((Double2) _mm_load_pd (rows.integral[i + 1]) - (Double2) _mm_load_pd (rows.integral[i])) / delta;
            const Double2 distance = magnitudeOf (delta);
            const Double2 reach = ((Double2) _mm_load_pd (rows.tolerances[i + 1]) + (Double2) _mm_load_pd (rows.tolerances[i])) / distance
                                  + magnitudeOf (t) * 0x1p-50;
            const Double2 low = (t - reach - offset) * scale;
            const Double2 high = (t + reach - offset) * scale;
            const __m128 lowFloats = _mm_cvtpd_ps ((__m128d) low);
            const int sure = _mm_movemask_ps (_mm_cmpeq_ps (lowFloats, _mm_cvtpd_ps ((__m128d) high)))
                             & _mm_movemask_pd ((__m128d) (distance > 1.0e-5));
            _mm_storel_pi ((__m64*) shaped[i], _mm_and_ps (lowFloats, (__m128) kept));
            if ((sure & wanted) == wanted) [[likely]]
                continue;

            for (int k = 0; k < channelCount; ++k)
            {
                if ((sure >> k) & 1)
                    continue;
                const double gj = now[k];
                const double gp = before[k];
                if (distance[k] > 1.0e-5)
                    shaped[i][k] = (float) (((logCosh (gj + bias) - logCosh (gp + bias)) / delta[k] - offset[k]) * scale[k]);
                else
                    shaped[i][k] = (float) ((std::tanh ((gp + gj) * 0.5 + bias) - offset[k]) * scale[k]);
            }
        }
        previousInput[0] = rows.shaperIn[count][0];
        previousIntegral[0] = rows.integral[count][0];
        if (stereo)
        {
            previousInput[1] = rows.shaperIn[count][1];
            previousIntegral[1] = rows.integral[count][1];
        }
    };

    // A rest amount keeps every coefficient through the call.
    const bool resting = amount.remaining <= 0 && amount.value == lastAmount;
    int nextCount = std::min (slice, numSamples);
    if (resting)
    {
        firstRow (rowsOf[0]);
        Lanes pre = lanesOf (preEmphasis);
        for (int i = 0; i < nextCount; ++i)
            preStep (rowsOf[0], pre, left, right, i);
        keepLanes (preEmphasis, pre);
    }

    for (int start = 0, parity = 0; start < numSamples; start += slice, parity ^= 1)
    {
        const int count = nextCount;
        nextCount = std::max (0, std::min (slice, numSamples - start - slice));
        float* const x0 = left + start;
        float* const x1 = stereo ? right + start : nullptr;
        Rows& rows = rowsOf[resting ? parity : 0];
        if (! resting)
        {
            amount.stepBlock (count);
            updateCoefficients (amount.value);
            firstRow (rows);
            Lanes pre = lanesOf (preEmphasis);
            for (int i = 0; i < count; ++i)
                preStep (rows, pre, x0, x1, i);
            keepLanes (preEmphasis, pre);
        }
        shape (rows, count);

        // The next slice's pre-emphasis, where it runs in this loop, starts from the shaper's
        // state this slice leaves.
        const int ahead = resting ? nextCount : 0;
        Rows& nextRows = rowsOf[parity ^ 1];
        if (ahead > 0)
            firstRow (nextRows);
        Lanes pre = lanesOf (preEmphasis);
        const float* const next0 = ahead > 0 ? x0 + slice : x0;
        const float* const next1 = ahead > 0 && stereo ? x1 + slice : nullptr;

        // The de-emphasis and the low-pass run as a wavefront: lanes 0 and 1 the de-emphasis of
        // sample j, lanes 2 and 3 the low-pass of sample j - 1, each lane its section's arithmetic
        // in the order of the section alone.
        const Biquad& de = deEmphasis[0];
        const Biquad& lp = lowPass[0];
        const auto pairs = [] (float d, float l) { return Float4 { d, d, l, l }; };
        Lanes chain { pairs (de.b0, lp.b0), pairs (de.b1, lp.b1), pairs (de.b2, lp.b2), pairs (de.a1, lp.a1), pairs (de.a2, lp.a2),
                      Float4 { deEmphasis[0].z1, stereo ? deEmphasis[1].z1 : 0.0f, lowPass[0].z1, stereo ? lowPass[1].z1 : 0.0f },
                      Float4 { deEmphasis[0].z2, stereo ? deEmphasis[1].z2 : 0.0f, lowPass[0].z2, stereo ? lowPass[1].z2 : 0.0f } };
        Float4 chainOut {};
        // A step with no sample for one of the sections leaves that section's state alone.
        const auto chainStep = [&] (int j, bool edge)
        {
            const Float4 fresh = j < count ? pairOf (shaped[j]) : Float4 {};
            const Float4 x = __builtin_shuffle (fresh, chainOut, tape_math::Int4 { 0, 1, 4, 5 });
            const Float4 y = chain.b0 * x + chain.z1;
            const Float4 nextZ1 = chain.b1 * x - chain.a1 * y + chain.z2;
            const Float4 nextZ2 = chain.b2 * x - chain.a2 * y;
            if (edge)
            {
                const std::int32_t on0 = j < count ? -1 : 0, on1 = j > 0 ? -1 : 0;
                const tape_math::Int4 on { on0, on0, on1, on1 };
                chain.z1 = on ? nextZ1 : chain.z1;
                chain.z2 = on ? nextZ2 : chain.z2;
            }
            else
            {
                chain.z1 = nextZ1;
                chain.z2 = nextZ2;
            }
            chainOut = y;
        };
        const Float4 dcCoefficients { dcBlock[0].coefficient, dcBlock[1].coefficient, 0.0f, 0.0f };
        Float4 dc { dcBlock[0].state, stereo ? dcBlock[1].state : 0.0f, 0.0f, 0.0f };
        // The powers and the match follow sample by sample, in locals: the channels' stores
        // could alias the members.
        float inPower = powerIn, outPower = powerOut, match = autoGain;
        // The ratios hang off the power followers rather than feed them, so their divisions
        // and roots run four samples at a time after the filters' loop; only the gain's own
        // recursion stays serial. The clamps' operand order keeps a bare comparison's choice.
        const auto matchQuad = [&] (int k)
        {
            __m128 r = _mm_sqrt_ps (_mm_div_ps (_mm_load_ps (powersInAt + k), _mm_add_ps (_mm_load_ps (powersOutAt + k), _mm_set1_ps (1.0e-12f))));
            r = _mm_max_ps (_mm_set1_ps (0.25f), r);
            r = _mm_min_ps (_mm_set1_ps (4.0f), r);
            _mm_store_ps (matches + k, r);
            for (int q = k; q < k + 4; ++q)
            {
                if (powersInAt[q] > 1.0e-8f)
                    match += (matches[q] - match) * gainCoeff;
                matches[q] = match;
            }
        };
        // The input's power reads the slice before the mix overwrites it, four samples at a
        // time; a mono call's sum lacks only the idle lane's exact 0.
        if (stereo)
            for (int k = 0; k < count; ++k)
                powersIn[k] = x0[k] * x0[k] + x1[k] * x1[k];
        else
            for (int k = 0; k < count; ++k)
                powersIn[k] = x0[k] * x0[k];
        const auto finishStep = [&] (int i) // sample i, whose low-pass output the last step left
        {
            const Float4 w = __builtin_shuffle (chainOut, tape_math::Int4 { 2, 3, 2, 3 });
            dc += (w - dc) * dcCoefficients;
            const Float4 out = w - dc;
            const Float4 square = out * out;
            wetOut[0][i] = out[0];
            wetOut[1][i] = out[1];

            inPower += (powersIn[i] - inPower) * powerCoeff;
            outPower += (square[0] + square[1] - outPower) * powerCoeff;
            powersInAt[i] = inPower;
            powersOutAt[i] = outPower;
        };
        chainStep (0, true);
        int i = 1;
        for (; i <= ahead; ++i)
        {
            preStep (nextRows, pre, next0, next1, i - 1);
            if (i == count)
                break;
            chainStep (i, false);
            finishStep (i - 1);
        }
        for (; i < count; ++i)
        {
            chainStep (i, false);
            finishStep (i - 1);
        }
        chainStep (count, true);
        finishStep (count - 1);
        if (ahead > 0)
            keepLanes (preEmphasis, pre);
        deEmphasis[0].z1 = chain.z1[0];
        deEmphasis[0].z2 = chain.z2[0];
        lowPass[0].z1 = chain.z1[2];
        lowPass[0].z2 = chain.z2[2];
        if (stereo)
        {
            deEmphasis[1].z1 = chain.z1[1];
            deEmphasis[1].z2 = chain.z2[1];
            lowPass[1].z1 = chain.z1[3];
            lowPass[1].z2 = chain.z2[3];
        }
        dcBlock[0].state = dc[0];
        if (stereo)
            dcBlock[1].state = dc[1];
        powerIn = inPower;
        powerOut = outPower;

        // A slice that ends inside a group of four finishes its gains on idle followers.
        for (int k = count; k < ((count + 3) & ~3); ++k)
            powersInAt[k] = powersOutAt[k] = 0.0f;
        for (int k = 0; k < count; k += 4)
            matchQuad (k);
        autoGain = match;

        const float wet = mix;
        for (int c = 0; c < channelCount; ++c)
        {
            float* const x = c == 0 ? x0 : x1;
            const float* const y = wetOut[c];
            for (int k = 0; k < count; ++k)
                x[k] = x[k] + (y[k] * matches[k] - x[k]) * wet;
        }
    }
}
