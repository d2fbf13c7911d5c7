#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <limits>

namespace krvn::dsp
{

// First-order antiderivative tanh, in double: the difference quotient of log cosh stays
// accurate only with the extra precision.
struct AntiAliasedTanh
{
    double x1 = 0.0;
    double logCoshX1 = logCosh (0.0); // kept from the previous sample: one log cosh per call

    static double logCosh (double u) noexcept
    {
        const double a = std::abs (u);
        return a + std::log1p (std::exp (-2.0 * a)) - 0.6931471805599453;
    }

    float process (float input) noexcept
    {
        const double x = input;
        const double diff = x - x1;
        const double logCoshX = logCosh (x);
        double y;
        if (std::abs (diff) < 1.0e-5)
            y = std::tanh ((x + x1) * 0.5);
        else
            y = (logCoshX - logCoshX1) / diff;
        x1 = x;
        logCoshX1 = logCoshX;
        return static_cast<float> (y);
    }

    void clear() noexcept
    {
        x1 = 0.0;
        logCoshX1 = logCosh (0.0);
    }
};

namespace logcosh
{
// Every constant as a pair in one table, read through a pointer the optimiser cannot see
// through: it then takes each pair as a memory operand instead of building it from one double.
struct alignas (16) Constants
{
    enum : int
    {
        magnitude, minusTwo, twenty, log2e, ln2Hi, ln2Lo,
        exponentSeries, // 1 / n! for n = 0..13
        one = exponentSeries + 14, two, half, upperStart,
        atanhSeries, // 1 / (2 i + 3) for i = 0..10
        ln2 = atanhSeries + 11, tolerance, differenceRounding, quotientRounding, steadyStep,
        count
    };
    double pairs[count][2];
};

inline constexpr Constants makeConstants() noexcept
{
    Constants c {};
    auto set = [&c] (int i, double v) { c.pairs[i][0] = c.pairs[i][1] = v; };
    set (Constants::magnitude, -0.0);
    set (Constants::minusTwo, -2.0);
    set (Constants::twenty, 20.0);
    set (Constants::log2e, 1.4426950408889634);
    set (Constants::ln2Hi, 0.6931471806019545); // 32 significant bits
    set (Constants::ln2Lo, -4.2009150726810846e-11);
    double factorial = 1.0;
    for (int n = 0; n <= 13; ++n)
    {
        factorial *= n > 0 ? n : 1;
        set (Constants::exponentSeries + n, 1.0 / factorial);
    }
    set (Constants::one, 1.0);
    set (Constants::two, 2.0);
    set (Constants::half, 0.5);
    set (Constants::upperStart, 0.41421356237309503);
    for (int i = 0; i <= 10; ++i)
        set (Constants::atanhSeries + i, 1.0 / (2 * i + 3));
    set (Constants::ln2, 0.6931471805599453);
    // |lanes (u) - AntiAliasedTanh::logCosh (u)| <= tolerance (|u| + 1): both forms are within
    // about 2.6 (|u| + 1) units of 2^-52 of the true value, so 8 units leave room to spare.
    set (Constants::tolerance, 8.0 * 0x1p-52);
    set (Constants::differenceRounding, 0x1p-51);
    set (Constants::quotientRounding, 0x1p-50);
    set (Constants::steadyStep, 1.0e-5);
    return c;
}

inline constexpr Constants constants = makeConstants();

inline const double* opaqueConstants() noexcept
{
    const double* table = &constants.pairs[0][0];
    asm ("" : "+r" (table));
    return table;
}

// log cosh for two lanes in SSE2 double, worked as the library form above is (|u|, then
// log1p (exp (-2 |u|)), then the sum) but without the library calls. Each of its steps is within
// about one and a half units in the last place, so against AntiAliasedTanh::logCosh it stays
// within Constants::tolerance (|u| + 1); the tests measure how close it really is.
inline __m128d lanes (__m128d u) noexcept
{
    const double* table = opaqueConstants();
    const auto c = [table] (int i) { return _mm_load_pd (table + 2 * i); };

    const __m128d a = _mm_andnot_pd (c (Constants::magnitude), u);

    // e^z for z = -2 min (a, 20): past a = 20 the term is far below half a unit of a, in the
    // library form too, so it leaves the sum alone either way. z = k ln 2 + r, |r| <= ln 2 / 2,
    // ln 2 in two parts so k ln2Hi is exact; e^r by its series to r^13 (the first term left out
    // is below 4e-18).
    const __m128d z = c (Constants::minusTwo) * _mm_min_pd (a, c (Constants::twenty));
    const __m128i k = _mm_cvtpd_epi32 (z * c (Constants::log2e));
    const __m128d kd = _mm_cvtepi32_pd (k);
    const __m128d r = (z - kd * c (Constants::ln2Hi)) - kd * c (Constants::ln2Lo);
    // 1 + (r + r^2 Q (r)), Q in Estrin's order: short chains the processor overlaps.
    const auto e = [&c] (int n) { return c (Constants::exponentSeries + n); };
    const __m128d r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const __m128d q01 = (e (2) + e (3) * r) + (e (4) + e (5) * r) * r2;
    const __m128d q23 = (e (6) + e (7) * r) + (e (8) + e (9) * r) * r2;
    const __m128d q45 = (e (10) + e (11) * r) + (e (12) + e (13) * r) * r2;
    const __m128d q = (q01 + q23 * r4) + q45 * r8;
    const __m128d p = c (Constants::one) + (r + r2 * q);
    // 2^k for k in -58..0 straight into the exponent bits.
    const __m128i biased = _mm_add_epi32 (k, _mm_set1_epi32 (1023));
    const __m128d scale = _mm_castsi128_pd (_mm_slli_epi64 (_mm_unpacklo_epi32 (biased, _mm_setzero_si128()), 52));
    const __m128d t = p * scale; // in (e^-40, 1]

    // log1p t = 2 atanh (f / (2 + f)) with f = t up to sqrt 2 - 1; above it, with 1 + t = 2 m,
    // ln 2 + 2 atanh (f / (2 + f)) for f = m - 1 (exact), plus the part of t that 1 + t rounded
    // away, over 1 + t. |f / (2 + f)| <= 0.1716, so the odd series to s^23 leaves out less than
    // 1e-18.
    const __m128d one = c (Constants::one);
    const __m128d u1 = one + t;
    const __m128d upper = _mm_cmpgt_pd (t, c (Constants::upperStart));
    const __m128d lost = t - (u1 - one);
    const __m128d fUpper = u1 * c (Constants::half) - one;
    const __m128d f = _mm_or_pd (_mm_and_pd (upper, fUpper), _mm_andnot_pd (upper, t));
    const __m128d s = f / (c (Constants::two) + f);
    const __m128d s2 = s * s;
    const auto o = [&c] (int i) { return c (Constants::atanhSeries + i); };
    const __m128d z2 = s2 * s2, z4 = z2 * z2, z8 = z4 * z4;
    const __m128d a03 = (o (0) + o (1) * s2) + (o (2) + o (3) * s2) * z2;
    const __m128d a47 = (o (4) + o (5) * s2) + (o (6) + o (7) * s2) * z2;
    const __m128d a810 = (o (8) + o (9) * s2) + o (10) * z2;
    const __m128d series = (a03 + a47 * z4) + a810 * z8;
    const __m128d twoS = s + s;
    const __m128d logM = twoS + twoS * (series * s2);
    const __m128d tail = _mm_and_pd (upper, lost / u1 + c (Constants::ln2Lo));
    const __m128d head = _mm_and_pd (upper, c (Constants::ln2Hi));
    const __m128d l = head + (logM + tail);

    return (a + l) - c (Constants::ln2);
}

} // namespace logcosh

// Two AntiAliasedTanh side by side (a stereo pair) giving the same floats to the bit, with both
// log cosh values worked in lanes instead of through the library. The quotient of the lanes' values
// lies within a known distance of the library quotient; where every value in that reach rounds to
// one float, that float is the library's result, and where it does not (rarely for loud
// signals, a few samples in a hundred around -60 dBFS) the library form is worked for that lane.
struct AntiAliasedTanhPair
{
    double x1[2] { 0.0, 0.0 };
    double logCoshX1[2] { logCoshOfZero(), logCoshOfZero() };
    // The last tanh worked for a near-steady input (a held value repeats it every sample).
    double tanhArgument[2] { unset, unset };
    double tanhValue[2] { 0.0, 0.0 };
    // The last input whose log cosh the library form worked out: quiet passages, where the lanes
    // cannot settle the rounding, take the library form sample after sample and so reuse each
    // value once as the previous sample's.
    double libraryX[2] { unset, unset };
    double libraryLogCosh[2] { 0.0, 0.0 };

    void process (float& first, float& second) noexcept
    {
        const __m128 out = process (_mm_unpacklo_ps (_mm_set_ss (first), _mm_set_ss (second)));
        first = _mm_cvtss_f32 (out);
        second = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, 1));
    }

    // A run of pairs in place: no sample's log cosh waits for the one before, so the processor
    // works on several at once where a loop that filters each result at once could not.
    void process (__m128* values, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            values[i] = process (values[i]);
    }

    // The pair in lanes 0 and 1 of a float vector; lanes 2 and 3 of the result are 0.
    __m128 process (__m128 input) noexcept
    {
        using logcosh::Constants;
        const double* table = logcosh::opaqueConstants();
        const auto c = [table] (int i) { return _mm_load_pd (table + 2 * i); };

        const __m128d x = _mm_cvtps_pd (input);
        const __m128d previous = _mm_loadu_pd (x1);
        const __m128d logCoshX = logcosh::lanes (x);
        const __m128d diff = x - previous;
        const __m128d magnitude = c (Constants::magnitude);
        const __m128d absDiff = _mm_andnot_pd (magnitude, diff);
        const __m128d difference = logCoshX - _mm_loadu_pd (logCoshX1);
        const __m128d y = difference / diff;

        // How far the library quotient can lie from y: each log cosh's reach, the rounding of their
        // difference, over |diff|, and the rounding of the quotient, with room.
        const __m128d sizes = (c (Constants::one) + _mm_andnot_pd (magnitude, x)) + (c (Constants::one) + _mm_andnot_pd (magnitude, previous));
        const __m128d reach = c (Constants::tolerance) * sizes + c (Constants::differenceRounding) * _mm_andnot_pd (magnitude, difference);
        const __m128d spread = reach / absDiff + c (Constants::quotientRounding) * _mm_andnot_pd (magnitude, y);
        const __m128i low = _mm_castps_si128 (_mm_cvtpd_ps (y - spread));
        const __m128i high = _mm_castps_si128 (_mm_cvtpd_ps (y + spread));
        const __m128i same = _mm_cmpeq_epi32 (low, high);
        const __m128d settled = _mm_and_pd (_mm_cmpord_pd (spread, spread), _mm_cmpge_pd (absDiff, c (Constants::steadyStep)));
        const int fast = (_mm_movemask_ps (_mm_castsi128_ps (same)) & 3)
                         & (_mm_movemask_pd (settled));

        __m128 out = _mm_castsi128_ps (low);
        if (fast != 3)
        {
            alignas (16) float lanes[4];
            alignas (16) double xs[2], diffs[2];
            _mm_store_ps (lanes, out);
            _mm_store_pd (xs, x);
            _mm_store_pd (diffs, diff);
            for (int lane = 0; lane < 2; ++lane)
                if ((fast & (1 << lane)) == 0)
                    lanes[lane] = slowLane (lane, xs[lane], diffs[lane]);
            out = _mm_load_ps (lanes);
        }
        _mm_storeu_pd (x1, x);
        _mm_storeu_pd (logCoshX1, logCoshX);
        return out;
    }

    void clear() noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            x1[c] = 0.0;
            logCoshX1[c] = logCoshOfZero();
            tanhArgument[c] = unset;
            tanhValue[c] = 0.0;
            libraryX[c] = unset;
            libraryLogCosh[c] = 0.0;
        }
    }

private:
    static constexpr double unset = std::numeric_limits<double>::quiet_NaN();
    static double logCoshOfZero() noexcept { return AntiAliasedTanh::logCosh (0.0); }

    float slowLane (int c, double x, double diff) noexcept
    {
        if (std::abs (diff) < 1.0e-5)
        {
            const double argument = (x + x1[c]) * 0.5;
            // Compared bit for bit, so a -0 keeps its own sign.
            if (std::bit_cast<std::uint64_t> (argument) != std::bit_cast<std::uint64_t> (tanhArgument[c]))
            {
                tanhArgument[c] = argument;
                tanhValue[c] = std::tanh (argument);
            }
            return static_cast<float> (tanhValue[c]);
        }
        const double previous = std::bit_cast<std::uint64_t> (x1[c]) == std::bit_cast<std::uint64_t> (libraryX[c])
                                    ? libraryLogCosh[c]
                                    : AntiAliasedTanh::logCosh (x1[c]);
        libraryX[c] = x;
        libraryLogCosh[c] = AntiAliasedTanh::logCosh (x);
        return static_cast<float> ((libraryLogCosh[c] - previous) / diff);
    }
};

} // namespace krvn::dsp
