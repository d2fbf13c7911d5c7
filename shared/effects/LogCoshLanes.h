#pragma once

// log cosh in SSE2 double lanes, for shapers that take difference quotients of it (antiderivative
// tanh). It stays within a stated distance of the library form, so a caller can tell where the
// library would round to the same float and call the library only where it might not.

#include <emmintrin.h>

namespace tolvane
{
namespace logcosh
{
// How far lanes (u) may lie from the library form, per unit of |u| + 1 (see Constants::tolerance).
inline constexpr double relativeTolerance = 8.0 * 0x1p-52;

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
    // |lanes (u) - (|u| + log1p (exp (-2 |u|)) - ln 2)| <= tolerance (|u| + 1): both forms are within
    // about 2.6 (|u| + 1) units of 2^-52 of the true value, so 8 units leave room to spare.
    set (Constants::tolerance, relativeTolerance);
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
// about one and a half units in the last place, so against the library form
// |u| + log1p (exp (-2 |u|)) - ln 2 it stays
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

} // namespace tolvane
