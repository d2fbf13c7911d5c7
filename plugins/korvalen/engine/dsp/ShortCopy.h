#pragma once

#include <immintrin.h>

namespace krvn::dsp
{

namespace detail
{
// An empty statement the vector passes through: without it the compiler sees a plain copy loop
// and calls the library's copy after all.
template <typename Vector>
inline Vector opaque (Vector v) noexcept
{
    __asm__ ("" : "+x"(v));
    return v;
}
} // namespace detail

// A sub-block's run (a few dozen floats) copied inline. The library's copy is a call that weighs
// its length first, which for runs this short costs about as much as the copy itself; the lines
// of a reverb take a dozen such runs per sub-block. A copy is exact in any width, so the wide
// copy of the engine moves eight floats at a time. The runs must not overlap.
inline void copyShortRun (const float* from, int count, float* to) noexcept
{
    int j = 0;
#if defined(__AVX__)
    for (; j + 8 <= count; j += 8)
        _mm256_storeu_ps (to + j, detail::opaque (_mm256_loadu_ps (from + j)));
#endif
    for (; j + 4 <= count; j += 4)
        _mm_storeu_ps (to + j, detail::opaque (_mm_loadu_ps (from + j)));
    if (j < count && count >= 4)
    {
        // The last four again, overlapping what went before, rather than one at a time.
        _mm_storeu_ps (to + count - 4, detail::opaque (_mm_loadu_ps (from + count - 4)));
        return;
    }
    for (; j < count; ++j)
        to[j] = detail::opaque (_mm_set_ss (from[j]))[0];
}

} // namespace krvn::dsp
