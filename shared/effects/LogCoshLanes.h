#pragma once

// log cosh in SSE2 double lanes, for shapers that take difference quotients of it (antiderivative
// tanh). It stays within a stated distance of the library form, so a caller can tell where the
// library would round to the same float and call the library only where it might not.

#include <cstdint>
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
        magnitude, minusTwo, twenty, sixtyFourOverLn2, ln2Hi, ln2Lo,
        exponentSeries, // 1 / n! for n = 2..5
        one = exponentSeries + 4, ln2,
        logSeries, // (-1)^(n + 1) / n for n = 2..6
        tolerance = logSeries + 5, two, roundings, steadyStep,
        count
    };
    double pairs[count][2];
};

// e^z reads 2^(j / 64) from `powers`, as a double and the part it rounded away; ln w reads 1 / m
// and ln m from `logs` for the m = 1 + i / 128 nearest w.
struct alignas (16) Tables
{
    double powers[64][2];
    double logs[129][2];
};

inline constexpr long double ln2Long = 0.693147180559945309417232121458176568L;

// The tables' values from series in long double, so each entry rounds to double from about 64
// good bits.
inline constexpr long double exponentialLong (long double x) noexcept
{
    long double term = 1.0L, sum = 1.0L;
    for (int n = 1; n < 30; ++n)
    {
        term *= x / n;
        sum += term;
    }
    return sum;
}

inline constexpr long double logarithmLong (long double m) noexcept
{
    const long double s = (m - 1.0L) / (m + 1.0L), s2 = s * s;
    long double power = s, sum = 0.0L;
    for (int i = 0; i < 40; ++i)
    {
        sum += power / (2 * i + 1);
        power *= s2;
    }
    return 2.0L * sum;
}

inline constexpr Constants makeConstants() noexcept
{
    Constants c {};
    auto set = [&c] (int i, double v) { c.pairs[i][0] = c.pairs[i][1] = v; };
    set (Constants::magnitude, -0.0);
    set (Constants::minusTwo, -2.0);
    set (Constants::twenty, 20.0);
    set (Constants::sixtyFourOverLn2, static_cast<double> (64.0L / ln2Long));
    // ln 2 / 64 in two parts: the head has 32 significant bits, so k times it is exact for every
    // k the exponent meets.
    set (Constants::ln2Hi, 0.6931471806019545 / 64.0);
    set (Constants::ln2Lo, -4.2009150726810846e-11 / 64.0);
    double factorial = 1.0;
    for (int n = 2; n <= 5; ++n)
    {
        factorial *= n;
        set (Constants::exponentSeries + n - 2, 1.0 / factorial);
    }
    set (Constants::one, 1.0);
    set (Constants::ln2, 0.6931471805599453);
    for (int n = 2; n <= 6; ++n)
        set (Constants::logSeries + n - 2, (n % 2 == 0 ? -1.0 : 1.0) / n);
    // |lanes (u) - (|u| + log1p (exp (-2 |u|)) - ln 2)| <= tolerance (|u| + 1): both forms are within
    // about 2.6 (|u| + 1) units of 2^-52 of the true value, so 8 units leave room to spare.
    set (Constants::tolerance, relativeTolerance);
    set (Constants::two, 2.0);
    // A quotient of two log cosh values against the library's, in proportion to the quotient:
    // their difference's rounding (2^-51 of it, counting both sides) and the quotient's (2^-50),
    // with room for the difference over |diff| lying a rounding off the quotient.
    set (Constants::roundings, 0x1p-49);
    set (Constants::steadyStep, 1.0e-5);
    return c;
}

inline constexpr Tables makeTables() noexcept
{
    Tables t {};
    for (int j = 0; j < 64; ++j)
    {
        const long double power = exponentialLong (j * ln2Long / 64);
        t.powers[j][0] = static_cast<double> (power);
        t.powers[j][1] = static_cast<double> (power - static_cast<long double> (t.powers[j][0]));
    }
    for (int i = 0; i <= 128; ++i)
    {
        const double m = 1.0 + i / 128.0;
        t.logs[i][0] = 1.0 / m;
        t.logs[i][1] = static_cast<double> (logarithmLong (m));
    }
    return t;
}

inline constexpr Constants constants = makeConstants();
inline constexpr Tables tables = makeTables();

// ln 2 from the table is the constant the result subtracts, so log cosh 0 comes out 0.
static_assert (tables.logs[128][1] == 0.6931471805599453);

inline const double* opaqueConstants() noexcept
{
    const double* table = &constants.pairs[0][0];
    asm ("" : "+r" (table));
    return table;
}

// log cosh for two lanes in SSE2 double, worked as the library form above is (|u|, then
// log1p (exp (-2 |u|)), then the sum) but without the library calls: table-driven, so both
// series are short and no lane divides. Against the library form
// |u| + log1p (exp (-2 |u|)) - ln 2 it stays within Constants::tolerance (|u| + 1); the tests
// measure how close it really is.
inline __m128d lanes (__m128d u) noexcept
{
    const double* table = opaqueConstants();
    const auto c = [table] (int i) { return _mm_load_pd (table + 2 * i); };

    const __m128d a = _mm_andnot_pd (c (Constants::magnitude), u);

    // t = e^z for z = -2 min (a, 20): past a = 20 the term is far below half a unit of a, in the
    // library form too, so it leaves the sum alone either way. z = (64 e + j) ln 2 / 64 + r with
    // |r| <= ln 2 / 128, and e^r - 1 by its series to r^5 (the first term left out is below
    // 4e-17 of it).
    const __m128d z = c (Constants::minusTwo) * _mm_min_pd (a, c (Constants::twenty));
    const __m128i k = _mm_cvtpd_epi32 (z * c (Constants::sixtyFourOverLn2));
    const __m128d kd = _mm_cvtepi32_pd (k);
    const __m128d r = (z - kd * c (Constants::ln2Hi)) - kd * c (Constants::ln2Lo);
    // Entries are 16 bytes: the lanes work out byte offsets, so each load takes one straight off
    // a register.
    const auto entry = [] (const double (*rows)[2], std::uint32_t offset) {
        return _mm_load_pd (reinterpret_cast<const double*> (reinterpret_cast<const char*> (rows) + offset));
    };
    const __m128i j = _mm_slli_epi32 (_mm_and_si128 (k, _mm_set1_epi32 (63)), 4);
    const __m128d power0 = entry (tables.powers, static_cast<std::uint32_t> (_mm_cvtsi128_si32 (j)));
    const __m128d power1 = entry (tables.powers, static_cast<std::uint32_t> (_mm_cvtsi128_si32 (_mm_shuffle_epi32 (j, 1))));
    const __m128d power = _mm_unpacklo_pd (power0, power1), powerLow = _mm_unpackhi_pd (power0, power1);
    const auto e = [&c] (int n) { return c (Constants::exponentSeries + n - 2); };
    const __m128d r2 = r * r;
    const __m128d q = (e (2) + e (3) * r) + r2 * (e (4) + e (5) * r);
    const __m128d p = r + r2 * q;
    // 2^e for e in -58..0 straight into the exponent bits.
    const __m128i biased = _mm_add_epi32 (_mm_srai_epi32 (k, 6), _mm_set1_epi32 (1023));
    const __m128d scale = _mm_castsi128_pd (_mm_slli_epi64 (_mm_unpacklo_epi32 (biased, _mm_setzero_si128()), 52));
    const __m128d t = (power + (powerLow + power * p)) * scale; // in (e^-40, 1]

    // log1p t = ln w for w = 1 + t, exactly: the part of t that 1 + t rounded away rides along.
    // With m = 1 + i / 128 nearest w (|w - m| <= 1/256, exact), ln w = ln m + log1p (x) for
    // x = (w - m) / m, |x| <= 1/256, and log1p x by its series to x^6 (the first term left out is
    // below 3e-18).
    const __m128d one = c (Constants::one);
    const __m128d w = one + t;
    const __m128d lost = t - (w - one);
    const __m128i rounded = _mm_add_epi64 (_mm_castpd_si128 (w), _mm_set1_epi64x (std::int64_t { 1 } << 44));
    const __m128d m = _mm_castsi128_pd (_mm_and_si128 (rounded, _mm_set1_epi64x (-(std::int64_t { 1 } << 45))));
    const __m128i i = _mm_sub_epi64 (_mm_and_si128 (_mm_srli_epi64 (rounded, 45 - 4), _mm_set1_epi64x (~std::int64_t { 15 })),
                                     _mm_set1_epi64x (std::int64_t { 1023 * 128 } << 4));
    const __m128d log0 = entry (tables.logs, static_cast<std::uint32_t> (_mm_cvtsi128_si32 (i)));
    const __m128d log1 = entry (tables.logs, static_cast<std::uint32_t> (_mm_cvtsi128_si32 (_mm_unpackhi_epi64 (i, i))));
    const __m128d inverse = _mm_unpacklo_pd (log0, log1), logM = _mm_unpackhi_pd (log0, log1);
    const __m128d x = ((w - m) + lost) * inverse;
    const auto g = [&c] (int n) { return c (Constants::logSeries + n - 2); };
    const __m128d x2 = x * x;
    const __m128d h = ((g (2) + g (3) * x) + x2 * (g (4) + g (5) * x)) + (x2 * x2) * g (6);
    const __m128d l = logM + (x + x2 * h);

    return (a + l) - c (Constants::ln2);
}

} // namespace logcosh

} // namespace tolvane
