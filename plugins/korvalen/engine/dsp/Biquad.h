#pragma once

#include <xmmintrin.h>

namespace krvn::dsp
{

// Transposed direct form II; a0 is normalised away by the design functions (FilterDesign.h).
template <typename Sample>
struct BiquadOf
{
    Sample b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    Sample s1 = 0, s2 = 0;

    Sample process (Sample x) noexcept
    {
        const Sample y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void clear() noexcept { s1 = s2 = 0; }
};

using Biquad = BiquadOf<float>;
// In double, for poles so close to one that a float's rounding would be heard.
using PreciseBiquad = BiquadOf<double>;

// A left and a right Biquad as lanes 0 and 1 (see OnePolePair).
struct BiquadPair
{
    __m128 b0, b1, b2, a1, a2, s1, s2;

    BiquadPair (const Biquad& l, const Biquad& r) noexcept
        : b0 (_mm_setr_ps (l.b0, r.b0, 0.0f, 0.0f)), b1 (_mm_setr_ps (l.b1, r.b1, 0.0f, 0.0f)),
          b2 (_mm_setr_ps (l.b2, r.b2, 0.0f, 0.0f)), a1 (_mm_setr_ps (l.a1, r.a1, 0.0f, 0.0f)),
          a2 (_mm_setr_ps (l.a2, r.a2, 0.0f, 0.0f)), s1 (_mm_setr_ps (l.s1, r.s1, 0.0f, 0.0f)),
          s2 (_mm_setr_ps (l.s2, r.s2, 0.0f, 0.0f))
    {
    }

    __m128 process (__m128 x) noexcept
    {
        const __m128 y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void storeTo (Biquad& l, Biquad& r) const noexcept
    {
        l.s1 = _mm_cvtss_f32 (s1);
        r.s1 = _mm_cvtss_f32 (_mm_shuffle_ps (s1, s1, 1));
        l.s2 = _mm_cvtss_f32 (s2);
        r.s2 = _mm_cvtss_f32 (_mm_shuffle_ps (s2, s2, 1));
    }
};

} // namespace krvn::dsp
