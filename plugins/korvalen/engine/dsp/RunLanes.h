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

// Mixes a run of a module's wet output into the chain at left/right + start, as the per-sample
// step does: the module's weight glides from weightStart to weightEnd over the n samples of the
// sub-block, and the wet output's gain from previousGain to gain.
inline void blendWetRun (float* left, float* right, int start, int length, int n, const float* dryL,
                         const float* dryR, const float* wetL, const float* wetR, float weightStart,
                         float weightEnd, float previousGain, float gain) noexcept
{
    const float invN = 1.0f / static_cast<float> (n);
    for (int j = 0; j < length; j += 4)
    {
        const __m128 i = fourIndices (start + j);
        const __m128 w = weightStart + (weightEnd - weightStart) * i / static_cast<float> (n);
        const __m128 g = previousGain + (gain - previousGain) * (i * invN);
        const __m128 dl = loadFour (dryL + j, length - j), dr = loadFour (dryR + j, length - j);
        const __m128 mixedL = dl + w * (_mm_load_ps (wetL + j) * g - dl);
        const __m128 mixedR = dr + w * (_mm_load_ps (wetR + j) * g - dr);
        storeFour (left + start + j, mixedL, length - j);
        storeFour (right + start + j, mixedR, length - j);
    }
}

} // namespace krvn::dsp
