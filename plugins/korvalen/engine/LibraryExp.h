#pragma once

#include <bit>
#include <cstdint>
#include <emmintrin.h>

namespace krvn::dsp::libraryExp
{

// e^x for a float x in -150 .. 0 the way the C library's expf works it out, so that the float
// it rounds to is the library's: x / ln 2 = (k + r) / 32 with |r| <= 1/2, e^x = 2^(k/32) 2^(r/32),
// 2^(j/32) from a table of doubles whose exponents are lowered by j/32 so that k's bits can be
// added in whole, 2^(r/32) by a cubic. Every float from 0 down to -20 was checked against the
// library to the bit; further down a few differ by one in their last place (down to -104 only
// where e^x is so small that a tanh worked from it rounds to one anyway).
inline constexpr std::uint64_t table[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51,
    0x3fef72b83c7d517b, 0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1,
    0x3fef06fe0a31b715, 0x3feef1a7373aa9cb, 0x3feedea64c123422, 0x3feece086061892d,
    0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429, 0x3feea47eb03a5585,
    0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d,
    0x3feee89f995ad3ad, 0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069,
    0x3fef5818dcfba487, 0x3fef7c97337b9b5f, 0x3fefa4afa2a490da, 0x3fefd0765b6e4540
};
inline constexpr double thirtyTwoOverLn2 = 0x1.71547652b82fep0 * 32.0;
inline constexpr double shifter = 0x1.8p52; // adding it leaves the rounded integer in the low bits
inline constexpr double c0 = 0x1.c6af84b912394p-5 / 32.0 / 32.0 / 32.0;
inline constexpr double c1 = 0x1.ebfce50fac4f3p-3 / 32.0 / 32.0;
inline constexpr double c2 = 0x1.62e42ff0c52d6p-1 / 32.0;
inline constexpr float lowest = -150.0f; // e^x rounds to 0 from well above here
// From here up to 0 every float's exponential is the library's to the bit.
inline constexpr float exactFrom = -20.0f;

inline float of (float x) noexcept
{
    const double z = thirtyTwoOverLn2 * static_cast<double> (x);
    const double shifted = z + shifter;
    const auto k = std::bit_cast<std::uint64_t> (shifted);
    const double r = z - (shifted - shifter);
    const double scale = std::bit_cast<double> (table[k % 32] + (k << 47));
    const double p = c0 * r + c1;
    const double r2 = r * r;
    double y = c2 * r + 1.0;
    y = p * r2 + y;
    return static_cast<float> (y * scale);
}

// of for two lanes of doubles (floats widened), each lane the scalar's operations in order: the
// table's two entries come in through one move each.
inline __m128d lanes (__m128d x) noexcept
{
    const __m128d z = _mm_mul_pd (_mm_set1_pd (thirtyTwoOverLn2), x);
    const __m128d shift = _mm_set1_pd (shifter);
    const __m128d shifted = _mm_add_pd (z, shift);
    const __m128i k = _mm_castpd_si128 (shifted);
    const __m128d r = _mm_sub_pd (z, _mm_sub_pd (shifted, shift));
    const auto entry = [] (__m128i bits) { return _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (table + (_mm_cvtsi128_si64 (bits) & 31))); };
    const __m128i entries = _mm_unpacklo_epi64 (entry (k), entry (_mm_unpackhi_epi64 (k, k)));
    const __m128d scale = _mm_castsi128_pd (_mm_add_epi64 (entries, _mm_slli_epi64 (k, 47)));
    const __m128d p = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (c0), r), _mm_set1_pd (c1));
    const __m128d r2 = _mm_mul_pd (r, r);
    __m128d y = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (c2), r), _mm_set1_pd (1.0));
    y = _mm_add_pd (_mm_mul_pd (p, r2), y);
    return _mm_mul_pd (y, scale);
}

// of (-2 a) for a in 0 .. 75 in lane 0, in registers throughout: doubling is exact, so
// folding the -2 into the first product gives the same z one multiply sooner.
inline __m128 ofMinusTwice (__m128 a) noexcept
{
    const __m128d z = _mm_mul_sd (_mm_cvtss_sd (_mm_setzero_pd(), a), _mm_set_sd (-2.0 * thirtyTwoOverLn2));
    const __m128d shift = _mm_set_sd (shifter);
    const __m128d shifted = _mm_add_sd (z, shift);
    const auto k = static_cast<std::uint64_t> (_mm_cvtsi128_si64 (_mm_castpd_si128 (shifted)));
    const __m128d r = _mm_sub_sd (z, _mm_sub_sd (shifted, shift));
    const __m128d scale = _mm_castsi128_pd (_mm_cvtsi64_si128 (static_cast<long long> (table[k % 32] + (k << 47))));
    const __m128d p = _mm_add_sd (_mm_mul_sd (_mm_set_sd (c0), r), _mm_set_sd (c1));
    const __m128d r2 = _mm_mul_sd (r, r);
    __m128d y = _mm_add_sd (_mm_mul_sd (_mm_set_sd (c2), r), _mm_set_sd (1.0));
    y = _mm_add_sd (_mm_mul_sd (p, r2), y);
    return _mm_cvtsd_ss (_mm_setzero_ps(), _mm_mul_sd (y, scale));
}

// of for four floats.
inline __m128 ofFour (__m128 x) noexcept
{
    const __m128 low = _mm_cvtpd_ps (lanes (_mm_cvtps_pd (x)));
    const __m128 high = _mm_cvtpd_ps (lanes (_mm_cvtps_pd (_mm_movehl_ps (x, x))));
    return _mm_movelh_ps (low, high);
}

} // namespace krvn::dsp::libraryExp
