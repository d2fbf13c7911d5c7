#pragma once

// The C library's float exp, 10^y and log10, four at a time, giving the very floats the library
// gives, so renders that once called the library stay the same to the bit. Our own working in
// double comes within 7e-12 of the true value. The library gives the nearest float wherever the
// true value lies further than 2^-32.7 (relative) from halfway between two floats: of every float
// checked, the furthest it rounded the other way lay 2^-33.2 off for exp, 2^-32.8 for 10^y. So
// wherever every double within 2^-32 of ours rounds to one float, that float is the library's.
// Elsewhere (two lanes in a thousand), and outside the ranges where results are normal floats,
// the library is asked.

#include "shared/effects/LogCoshLanes.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>

namespace tolvane
{
namespace libraryFloats
{
namespace detail
{
// 2^(j / 128) for j = 0 .. 127 as the bits of doubles, less j << 45: adding the bits of a whole
// number k = 128 e + j there, shifted by 45, then gives 2^(k / 128) in one integer sum.
template <int size>
struct PowerTable
{
    std::uint64_t bits[size];
};

// The table's bits sit `shift` places up, log2 size below the exponent's 52.
template <int size, int shift>
inline constexpr PowerTable<size> makePowerTable() noexcept
{
    PowerTable<size> t {};
    for (int j = 0; j < size; ++j)
    {
        const double power = static_cast<double> (logcosh::exponentialLong (j * logcosh::ln2Long / size));
        t.bits[j] = std::bit_cast<std::uint64_t> (power) - (static_cast<std::uint64_t> (j) << shift);
    }
    return t;
}

inline constexpr PowerTable<128> powerTable = makePowerTable<128, 45>();

// (ln 2 / size)^n / n!, the series of 2^(r / size) = e^(r ln 2 / size) in r.
template <int size>
inline constexpr double powerTerm (int n) noexcept
{
    long double term = 1.0L;
    for (int i = 1; i <= n; ++i)
        term *= logcosh::ln2Long / size / i;
    return static_cast<double> (term);
}

inline constexpr double shifter = 0x1.8p52; // adding it rounds to a whole number, kept in the low bits
inline constexpr double log2OfE128 = static_cast<double> (128.0L / logcosh::ln2Long);
inline constexpr double log2OfE1024 = static_cast<double> (1024.0L / logcosh::ln2Long);
// 128 log2 10 = 128 ln 10 / ln 2, from ln 10 = ln 2 + ln 5 = 3 ln 2 + ln 1.25.
inline constexpr double log2Of10128 = static_cast<double> (128.0L * (3.0L + logcosh::logarithmLong (1.25L) / logcosh::ln2Long));

// 2^(z / 128) for two doubles |z| < 2^16, within 3e-12 (relative): z = k + r with k whole and
// |r| <= 1/2, 2^(k / 128) from the table, 2^(r / 128) by its series to r^3 (the first term left
// out is below 2.2e-12, the roundings about 1e-15). Estrin's order keeps the chain short for
// callers whose next sample waits on this one.
inline __m128d powersOf2 (__m128d z) noexcept
{
    const __m128d shift = _mm_set1_pd (shifter);
    const __m128d shifted = _mm_add_pd (z, shift);
    const __m128d r = _mm_sub_pd (z, _mm_sub_pd (shifted, shift));
    const __m128i k = _mm_castpd_si128 (shifted);
    const __m128i j = _mm_and_si128 (k, _mm_set1_epi64x (127));
    const __m128i entries = _mm_unpacklo_epi64 (
        _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (&powerTable.bits[_mm_cvtsi128_si32 (j)])),
        _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (&powerTable.bits[_mm_cvtsi128_si32 (_mm_unpackhi_epi64 (j, j))])));
    const __m128d scale = _mm_castsi128_pd (_mm_add_epi64 (entries, _mm_slli_epi64 (k, 45)));
    const __m128d r2 = _mm_mul_pd (r, r);
    const __m128d head = _mm_add_pd (_mm_set1_pd (1.0), _mm_mul_pd (_mm_set1_pd (powerTerm<128> (1)), r));
    const __m128d tail = _mm_add_pd (_mm_set1_pd (powerTerm<128> (2)), _mm_mul_pd (_mm_set1_pd (powerTerm<128> (3)), r));
    return _mm_mul_pd (_mm_add_pd (head, _mm_mul_pd (r2, tail)), scale);
}

// 2^(j / 1024) for j = 0 .. 1023 the same way, less j << 42, for the single-lane form: a finer
// table lets its series stop at r^2, one step shorter for a chain that waits on each result.
inline constexpr PowerTable<1024> fineTable = makePowerTable<1024, 42>();

// 2^(z / 1024) in lane 0, |z| < 2^20, within 7e-12: as powersOf2 but from the finer table, the
// series to r^2 (the first term left out is below 6.5e-12). Only the table's index goes through
// the integer unit; the entry loads straight into a vector register and meets k's shifted bits
// there, before the series is done.
inline __m128d finePowerOf2 (__m128d z) noexcept
{
    const __m128d shift = _mm_set_sd (shifter);
    const __m128d shifted = _mm_add_sd (z, shift);
    const __m128d r = _mm_sub_sd (z, _mm_sub_sd (shifted, shift));
    const __m128i k = _mm_castpd_si128 (shifted);
    const __m128i entry = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (&fineTable.bits[_mm_cvtsi128_si32 (k) & 1023]));
    const __m128d scale = _mm_castsi128_pd (_mm_add_epi64 (entry, _mm_slli_epi64 (k, 42)));
    const __m128d head = _mm_add_sd (_mm_set_sd (1.0), _mm_mul_sd (_mm_set_sd (powerTerm<1024> (1)), r));
    const __m128d p = _mm_add_sd (head, _mm_mul_sd (_mm_mul_sd (r, r), _mm_set_sd (powerTerm<1024> (2))));
    return _mm_mul_sd (p, scale);
}

// finePowerOf2 in both lanes, each with the very working of the single lane.
inline __m128d finePowersOf2 (__m128d z) noexcept
{
    const __m128d shift = _mm_set1_pd (shifter);
    const __m128d shifted = _mm_add_pd (z, shift);
    const __m128d r = _mm_sub_pd (z, _mm_sub_pd (shifted, shift));
    const __m128i k = _mm_castpd_si128 (shifted);
    const __m128i entries = _mm_unpacklo_epi64 (
        _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (&fineTable.bits[_mm_cvtsi128_si32 (k) & 1023])),
        _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (&fineTable.bits[_mm_cvtsi128_si32 (_mm_unpackhi_epi64 (k, k)) & 1023])));
    const __m128d scale = _mm_castsi128_pd (_mm_add_epi64 (entries, _mm_slli_epi64 (k, 42)));
    const __m128d head = _mm_add_pd (_mm_set1_pd (1.0), _mm_mul_pd (_mm_set1_pd (powerTerm<1024> (1)), r));
    const __m128d p = _mm_add_pd (head, _mm_mul_pd (_mm_mul_pd (r, r), _mm_set1_pd (powerTerm<1024> (2))));
    return _mm_mul_pd (p, scale);
}

} // namespace detail

// 2^(z / 1024) of two doubles, |z| < 2^20, within 7e-12 (relative), each lane the working of
// expOfMinusTwice's: for a chain that waits on each result and folds the 1024 and the logarithm's
// base into its own factors.
inline __m128d powersOf2By1024ths (__m128d z) noexcept
{
    return detail::finePowersOf2 (z);
}

namespace detail
{
// Whether a double (normal as a float) lies near its float rounding edge: a double loses 29 bits
// to a float and rounds there at 2^28; within 2^21 units of the double (2^-32 of the value or
// more) of that edge, the library's float could be either neighbour.
inline bool nearEdge (__m128d value) noexcept
{
    const auto lost = static_cast<std::uint32_t> (_mm_cvtsi128_si32 (_mm_castpd_si128 (value))) & ((1u << 29) - 1);
    return ((lost + (1u << 21) - (1u << 28)) >> 22) == 0;
}

// Four floats from the two halves' doubles, and which of them need the library: those near an
// edge and those whose argument lies beyond `reach` in size (a NaN among them). One bound for
// both signs costs one compare; the few arguments between it and the far end of the normal
// results ask the library too.
inline __m128 rounded (__m128d low, __m128d high, __m128 x, float reach, int& unsure) noexcept
{
    const __m128 beyond = _mm_cmpnle_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), x), _mm_set1_ps (reach));
    const __m128 lost = _mm_and_ps (_mm_shuffle_ps (_mm_castpd_ps (low), _mm_castpd_ps (high), _MM_SHUFFLE (2, 0, 2, 0)),
                                    _mm_castsi128_ps (_mm_set1_epi32 ((1 << 29) - 1)));
    const __m128i near = _mm_srli_epi32 (_mm_add_epi32 (_mm_castps_si128 (lost), _mm_set1_epi32 ((1 << 21) - (1 << 28))), 22);
    unsure = _mm_movemask_ps (_mm_or_ps (beyond, _mm_castsi128_ps (_mm_cmpeq_epi32 (near, _mm_setzero_si128()))));
    return _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));
}

template <typename Library>
[[gnu::cold, gnu::noinline]] inline __m128 askLibrary (__m128 value, __m128 x, int unsure, Library library) noexcept
{
    alignas (16) float v[4], a[4];
    _mm_store_ps (v, value);
    _mm_store_ps (a, x);
    for (int lane = 0; lane < 4; ++lane)
        if ((unsure >> lane & 1) != 0)
            v[lane] = library (a[lane]);
    return _mm_load_ps (v);
}

inline float libraryExp (float x) noexcept { return std::exp (x); }
inline float libraryPowerOf10 (float y) noexcept { return std::pow (10.0f, y); }

// Sizes of arguments whose results are normal floats, with a little room: the edge test above
// holds only there.
inline constexpr float expReach = 87.33f, powerReach = 37.92f;

template <typename Four>
inline void inPlace (float* x, int n, float padding, Four four) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (x + i, four (_mm_loadu_ps (x + i)));
    if (i < n)
    {
        alignas (16) float tail[4] = { padding, padding, padding, padding };
        for (int j = i; j < n; ++j)
            tail[j - i] = x[j];
        _mm_store_ps (tail, four (_mm_load_ps (tail)));
        for (int j = i; j < n; ++j)
            x[j] = tail[j - i];
    }
}

// The library's float of 2^(x scale / 128) for four floats, x within reach: each half worked in
// double, rounded where every value that close gives one float, the library asked elsewhere.
template <typename Library>
inline __m128 libraryPowersOf2 (__m128 x, double scale, float reach, Library library) noexcept
{
    const __m128d s = _mm_set1_pd (scale);
    const __m128d low = powersOf2 (_mm_mul_pd (_mm_cvtps_pd (x), s));
    const __m128d high = powersOf2 (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (x, x)), s));
    int unsure = 0;
    const __m128 value = rounded (low, high, x, reach, unsure);
    if (unsure != 0) [[unlikely]]
        return askLibrary (value, x, unsure, library);
    return value;
}
} // namespace detail

// e^x of two doubles, |x| below about 700, within 3e-12 (relative): x 128 / ln 2 rounds with at
// most 2^-53 of its size, 1e-14 of the result at 700.
inline __m128d exponentials (__m128d x) noexcept
{
    return detail::powersOf2 (_mm_mul_pd (x, _mm_set1_pd (detail::log2OfE128)));
}

// std::exp of four floats, to the bit.
inline __m128 exps (__m128 x) noexcept
{
    return detail::libraryPowersOf2 (x, detail::log2OfE128, detail::expReach, detail::libraryExp);
}

// std::pow (10.0f, y) of four floats, to the bit. y 128 log2 10 is one rounding of at most 2^-53
// of its size, under 2^13 while 10^y is a normal float: 1e-14 of the result.
inline __m128 powersOf10 (__m128 y) noexcept
{
    return detail::libraryPowersOf2 (y, detail::log2Of10128, detail::powerReach, detail::libraryPowerOf10);
}

// std::log10 of four floats, to the bit. The library's float log10 lies up to two units in the
// last place from the true value, at no pattern an evaluation of our own could follow, so no
// closer working tells its float: each lane asks it.
inline __m128 log10s (__m128 x) noexcept
{
    alignas (16) float v[4];
    _mm_store_ps (v, x);
    for (float& lane : v)
        lane = std::log10 (lane);
    return _mm_load_ps (v);
}

// std::exp (-2 a) in lane 0, to the bit, for one lane of a chain that waits on it: the common
// path is the double working alone, the edge test and the range beside it feeding only a branch
// the processor predicts. -2 a is exact, so the -2 folds into the first product.
inline __m128 expOfMinusTwice (__m128 a) noexcept
{
    const __m128d value = detail::finePowerOf2 (_mm_mul_sd (_mm_cvtss_sd (_mm_setzero_pd(), a), _mm_set_sd (-2.0 * detail::log2OfE1024)));
    const float size = _mm_cvtss_f32 (a);
    if (! (std::abs (size) <= 0.5f * detail::expReach) || detail::nearEdge (value)) [[unlikely]]
        return _mm_set_ss (std::exp (-2.0f * size));
    return _mm_cvtsd_ss (_mm_setzero_ps(), value);
}

// expOfMinusTwice of lanes 0 and 1 at once, each the very float it gives alone (lanes 2 and 3
// give 0): for two chains that wait on their results side by side.
inline __m128 expOfMinusTwiceInTwoLanes (__m128 a) noexcept
{
    const __m128d value = detail::finePowersOf2 (_mm_mul_pd (_mm_cvtps_pd (a), _mm_set1_pd (-2.0 * detail::log2OfE1024)));
    const __m128 result = _mm_cvtpd_ps (value);
    const float size0 = _mm_cvtss_f32 (a), size1 = _mm_cvtss_f32 (_mm_shuffle_ps (a, a, 1));
    const bool ask0 = ! (std::abs (size0) <= 0.5f * detail::expReach) || detail::nearEdge (value);
    const bool ask1 = ! (std::abs (size1) <= 0.5f * detail::expReach) || detail::nearEdge (_mm_unpackhi_pd (value, value));
    if (ask0 || ask1) [[unlikely]]
        return _mm_setr_ps (ask0 ? std::exp (-2.0f * size0) : _mm_cvtss_f32 (result),
                            ask1 ? std::exp (-2.0f * size1) : _mm_cvtss_f32 (_mm_shuffle_ps (result, result, 1)), 0.0f, 0.0f);
    return result;
}

// x[0 .. n) replaced by their std::log10, to the bit.
inline void log10sInPlace (float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] = std::log10 (x[i]);
}

// x[0 .. n) replaced by std::pow (10.0f, x[i]), to the bit, any n.
inline void powersOf10InPlace (float* x, int n) noexcept
{
    detail::inPlace (x, n, 0.0f, powersOf10);
}

} // namespace libraryFloats
} // namespace tolvane
