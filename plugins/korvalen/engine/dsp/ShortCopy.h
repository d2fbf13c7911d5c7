#pragma once

#include <xmmintrin.h>

namespace krvn::dsp
{

// A sub-block's run (a few dozen floats) copied inline, four at a time. The library's copy is a
// call that weighs its length first, which for runs this short costs more than the copy itself;
// the lines of a reverb take a dozen such runs per sub-block.
inline void copyShortRun (const float* from, int count, float* to) noexcept
{
    int j = 0;
    for (; j + 4 <= count; j += 4)
        _mm_storeu_ps (to + j, _mm_loadu_ps (from + j));
    for (; j < count; ++j)
        to[j] = from[j];
}

} // namespace krvn::dsp
