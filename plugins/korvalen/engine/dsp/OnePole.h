#pragma once

#include <xmmintrin.h>

namespace krvn::dsp
{

// y += (x - y) c; the high-passed signal is x - y.
struct OnePole
{
    float coefficient = 1.0f;
    float state = 0.0f;

    float process (float x) noexcept
    {
        state += (x - state) * coefficient;
        return state;
    }

    float highPass (float x) noexcept { return x - process (x); }
    void clear() noexcept { state = 0.0f; }
};

// A left and a right OnePole as lanes 0 and 1, the same operations on each: a stereo loop keeps
// one in registers through a block and hands the states back after it.
struct OnePolePair
{
    __m128 coefficient, state;

    OnePolePair (const OnePole& l, const OnePole& r) noexcept
        : coefficient (_mm_unpacklo_ps (_mm_set_ss (l.coefficient), _mm_set_ss (r.coefficient))),
          state (_mm_unpacklo_ps (_mm_set_ss (l.state), _mm_set_ss (r.state)))
    {
    }

    __m128 process (__m128 x) noexcept
    {
        state += (x - state) * coefficient;
        return state;
    }

    __m128 highPass (__m128 x) noexcept { return x - process (x); }

    void storeTo (OnePole& l, OnePole& r) const noexcept
    {
        l.state = _mm_cvtss_f32 (state);
        r.state = _mm_cvtss_f32 (_mm_shuffle_ps (state, state, 1));
    }
};

} // namespace krvn::dsp
