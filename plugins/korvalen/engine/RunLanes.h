#pragma once

#include <emmintrin.h>

namespace krvn::dsp
{

// Helpers for the modules' stateless passes over a run, four samples at a time; a run's last
// four may be fewer.

// Four samples from `at`, of which `available` (at least 1) exist; the missing ones read as 0.
inline __m128 loadFour (const float* at, int available) noexcept
{
    if (available >= 4)
        return _mm_loadu_ps (at);
    alignas (16) float f[4] {};
    for (int q = 0; q < available; ++q)
        f[q] = at[q];
    return _mm_load_ps (f);
}

// The first `available` lanes of v to `at`.
inline void storeFour (float* at, __m128 v, int available) noexcept
{
    if (available >= 4)
    {
        _mm_storeu_ps (at, v);
        return;
    }
    alignas (16) float f[4];
    _mm_store_ps (f, v);
    for (int q = 0; q < available; ++q)
        at[q] = f[q];
}

// The sample numbers first .. first + 3 as floats.
inline __m128 fourIndices (int first) noexcept
{
    return _mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 (first), _mm_setr_epi32 (0, 1, 2, 3)));
}

} // namespace krvn::dsp
