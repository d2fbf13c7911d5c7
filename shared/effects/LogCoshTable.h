#pragma once

// log cosh in SSE2 double lanes from a table of short Taylor series, for shapers that take
// difference quotients of it and hold them to the library form (see LogCoshLanes.h): the same
// guarantee, |result - (|u| + log1p (exp (-2 |u|)) - ln 2)| <= logcosh::relativeTolerance (|u| + 1),
// for about half the work of the exponential and logarithm worked in turn.

#include "shared/effects/LogCoshLanes.h"

#include <cstdint>
#include <emmintrin.h>
#if defined(__AVX__)
    #include <immintrin.h>
#endif

namespace tolvane
{
namespace logcosh
{
// f (a) = log1p (e^-2a) about a_i = i / 64 for i = 0 .. 1280 (a up to 20, past which f no longer
// moves the sum): f (a_i + d) = sum of c_n d^n for n = 0 .. 7 with |d| <= 1/128. f is analytic
// within pi / 2 of the real line, so c_n d^n falls by 1/200 a term and the first left out is
// below 1e-18.
struct alignas (64) SeriesTable
{
    static constexpr int steps = 64, entries = 20 * steps + 1, terms = 8;
    double c[entries][terms];
};

inline constexpr SeriesTable makeSeriesTable() noexcept
{
    SeriesTable table {};
    // e^(-1/32) by its series, then e^(-2 a_i) as its powers: each entry's t to about 1e-19 of
    // itself times i, far below what the sum can hold.
    const long double step = exponentialLong (-1.0L / 32.0L);
    long double t = 1.0L;
    for (int i = 0; i < SeriesTable::entries; ++i)
    {
        // sigma = t / (1 + t) = (1 - tanh a) / 2: f' = -2 sigma and sigma' = -2 sigma (1 - sigma),
        // so every derivative of f is a polynomial in sigma, built up one derivative at a time.
        const long double sigma = t / (1.0L + t);
        long double poly[SeriesTable::terms + 1] {}; // coefficients of the current derivative of sigma
        poly[1] = 1.0L;                              // sigma itself
        long double factorial = 1.0L;
        table.c[i][0] = static_cast<double> (logarithmLong (1.0L + t));
        for (int n = 1; n < SeriesTable::terms; ++n)
        {
            long double value = 0.0L, power = 1.0L;
            for (int k = 0; k <= SeriesTable::terms; ++k)
            {
                value += poly[k] * power;
                power *= sigma;
            }
            factorial *= n;
            table.c[i][n] = static_cast<double> (-2.0L * value / factorial);
            // d/da of P (sigma) = P' (sigma) (-2 sigma + 2 sigma^2)
            long double next[SeriesTable::terms + 1] {};
            for (int k = 1; k <= SeriesTable::terms; ++k)
            {
                const long double derivative = k * poly[k]; // coefficient of sigma^(k - 1) in P'
                if (k < SeriesTable::terms)
                    next[k] += -2.0L * derivative;
                if (k + 1 <= SeriesTable::terms)
                    next[k + 1] += 2.0L * derivative;
            }
            for (int k = 0; k <= SeriesTable::terms; ++k)
                poly[k] = next[k];
        }
        t *= step;
    }
    return table;
}

inline constexpr SeriesTable seriesTable = makeSeriesTable();

// f (a_i + d) from an entry's coefficients in lanes, highest power first: one working for both
// register widths, so that their lanes give the same bits.
template <typename Lanes>
inline Lanes seriesAt (const Lanes (&c)[SeriesTable::terms], Lanes d) noexcept
{
    Lanes f = c[7] * d + c[6];
    f = f * d + c[5];
    f = f * d + c[4];
    f = f * d + c[3];
    f = f * d + c[2];
    f = f * d + c[1];
    return f * d + c[0];
}

// log cosh for two lanes, |u| + f (|u|) - ln 2 with f from the table.
inline __m128d fromSeries (__m128d u) noexcept
{
    const double* table = opaqueConstants();
    const auto c = [table] (int i) { return _mm_load_pd (table + 2 * i); };

    const __m128d a = _mm_andnot_pd (c (Constants::magnitude), u);
    const __m128d clamped = _mm_min_pd (a, c (Constants::twenty));
    // The nearest a_i, and d = a - a_i exactly (i / 64 is exact and lies within a factor of two
    // of a unless i is 0, where d is a itself).
    const __m128i i = _mm_cvtpd_epi32 (clamped * _mm_set1_pd (64.0));
    const __m128d d = clamped - _mm_cvtepi32_pd (i) * _mm_set1_pd (1.0 / 64.0);
    const __m128i offsets = _mm_slli_epi32 (i, 6); // 64 bytes an entry
    const auto row = [] (std::uint32_t offset) {
        return reinterpret_cast<const double*> (reinterpret_cast<const char*> (&seriesTable.c[0][0]) + offset);
    };
    const double* first = row (static_cast<std::uint32_t> (_mm_cvtsi128_si32 (offsets)));
    const double* second = row (static_cast<std::uint32_t> (_mm_cvtsi128_si32 (_mm_shuffle_epi32 (offsets, 1))));
    const auto pair = [first, second] (int n, __m128d& even, __m128d& odd) {
        const __m128d x = _mm_load_pd (first + n), y = _mm_load_pd (second + n);
        even = _mm_unpacklo_pd (x, y);
        odd = _mm_unpackhi_pd (x, y);
    };
    __m128d series[SeriesTable::terms];
    for (int n = 0; n < SeriesTable::terms; n += 2)
        pair (n, series[n], series[n + 1]);
    return (a + seriesAt (series, d)) - c (Constants::ln2);
}

#if defined(__AVX__)
// The same for four lanes where the registers hold four doubles: each lane does the two-lane
// form's very operations in the same order, so it gives the same bits.
inline __m256d fromSeries (__m256d u) noexcept
{
    const double* table = opaqueConstants();
    const auto c = [table] (int i) { return _mm256_broadcast_sd (table + 2 * i); };

    const __m256d a = _mm256_andnot_pd (c (Constants::magnitude), u);
    const __m256d clamped = _mm256_min_pd (a, c (Constants::twenty));
    const __m128i i = _mm256_cvtpd_epi32 (clamped * _mm256_set1_pd (64.0));
    const __m256d d = clamped - _mm256_cvtepi32_pd (i) * _mm256_set1_pd (1.0 / 64.0);
    const __m128i offsets = _mm_slli_epi32 (i, 6); // 64 bytes an entry
    const auto row = [] (int offset) {
        return reinterpret_cast<const double*> (reinterpret_cast<const char*> (&seriesTable.c[0][0])
                                                + static_cast<std::uint32_t> (offset));
    };
    const double* rows[4] { row (_mm_cvtsi128_si32 (offsets)), row (_mm_extract_epi32 (offsets, 1)),
                            row (_mm_extract_epi32 (offsets, 2)), row (_mm_extract_epi32 (offsets, 3)) };
    // Lanes 0 and 2 share one register and 1 and 3 the other, so one in-lane unpack sorts each
    // coefficient pair into lane order without a shuffle across the register's halves.
    const auto pair = [&rows] (int n, __m256d& even, __m256d& odd) {
        const __m256d x = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_load_pd (rows[0] + n)), _mm_load_pd (rows[2] + n), 1);
        const __m256d y = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_load_pd (rows[1] + n)), _mm_load_pd (rows[3] + n), 1);
        even = _mm256_unpacklo_pd (x, y);
        odd = _mm256_unpackhi_pd (x, y);
    };
    __m256d series[SeriesTable::terms];
    for (int n = 0; n < SeriesTable::terms; n += 2)
        pair (n, series[n], series[n + 1]);
    return (a + seriesAt (series, d)) - c (Constants::ln2);
}
#endif

} // namespace logcosh
} // namespace tolvane
