#pragma once

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

namespace krvn::dsp
{

// Topology-preserving state-variable filter.
struct StateVariableFilter
{
    float k = 1.0f, a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
    float ic1 = 0.0f, ic2 = 0.0f;
    float low = 0.0f, band = 0.0f;

    void process (float x) noexcept
    {
        const float d = x - ic2;
        band = a1 * ic1 + a2 * d;
        low = ic2 + a2 * ic1 + a3 * d;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
    }

    float high (float x) const noexcept { return x - k * band - low; }
    void clear() noexcept { ic1 = ic2 = low = band = 0.0f; }
};

// A left and a right StateVariableFilter as lanes 0 and 1 (see OnePolePair in OnePole.h).
struct StateVariableFilterPair
{
    __m128 a1, a2, a3, ic1, ic2, low, band;
    __m128 twiceA1, twiceA2, twiceA3;

    StateVariableFilterPair (const StateVariableFilter& l, const StateVariableFilter& r) noexcept
        : a1 (_mm_setr_ps (l.a1, r.a1, 0.0f, 0.0f)), a2 (_mm_setr_ps (l.a2, r.a2, 0.0f, 0.0f)),
          a3 (_mm_setr_ps (l.a3, r.a3, 0.0f, 0.0f)), ic1 (_mm_setr_ps (l.ic1, r.ic1, 0.0f, 0.0f)),
          ic2 (_mm_setr_ps (l.ic2, r.ic2, 0.0f, 0.0f)), low (_mm_setr_ps (l.low, r.low, 0.0f, 0.0f)),
          band (_mm_setr_ps (l.band, r.band, 0.0f, 0.0f)), twiceA1 (a1 + a1), twiceA2 (a2 + a2), twiceA3 (a3 + a3)
    {
    }

    // Two stereo filters, the second in lanes 2 and 3.
    StateVariableFilterPair (const StateVariableFilter& l, const StateVariableFilter& r, const StateVariableFilter& l2,
                             const StateVariableFilter& r2) noexcept
        : a1 (_mm_setr_ps (l.a1, r.a1, l2.a1, r2.a1)), a2 (_mm_setr_ps (l.a2, r.a2, l2.a2, r2.a2)),
          a3 (_mm_setr_ps (l.a3, r.a3, l2.a3, r2.a3)), ic1 (_mm_setr_ps (l.ic1, r.ic1, l2.ic1, r2.ic1)),
          ic2 (_mm_setr_ps (l.ic2, r.ic2, l2.ic2, r2.ic2)), low (_mm_setr_ps (l.low, r.low, l2.low, r2.low)),
          band (_mm_setr_ps (l.band, r.band, l2.band, r2.band)), twiceA1 (a1 + a1), twiceA2 (a2 + a2), twiceA3 (a3 + a3)
    {
    }

    // The states wait on the last sample's through d, so the steps from d to them set the pace.
    // Doubling is exact and rounds along with whatever it scales (short of underflow), so 2 band
    // and 2 low are the sums of the doubled products, (2 a1) ic1 + (2 a2) d and
    // (ic2 + ic2 + (2 a2) ic1) + (2 a3) d: the very floats of StateVariableFilter::process, one
    // product shorter after d.
    void process (__m128 x) noexcept
    {
        const __m128 d = x - ic2;
        band = a1 * ic1 + a2 * d;
        low = ic2 + a2 * ic1 + a3 * d;
        const __m128 nextIc1 = (twiceA1 * ic1 + twiceA2 * d) - ic1;
        ic2 = ((ic2 + ic2) + twiceA2 * ic1 + twiceA3 * d) - ic2;
        ic1 = nextIc1;
    }

    void storeTo (StateVariableFilter& l, StateVariableFilter& r) const noexcept
    {
        const auto lane1 = [] (__m128 v) { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 1)); };
        l.ic1 = _mm_cvtss_f32 (ic1);
        r.ic1 = lane1 (ic1);
        l.ic2 = _mm_cvtss_f32 (ic2);
        r.ic2 = lane1 (ic2);
        l.low = _mm_cvtss_f32 (low);
        r.low = lane1 (low);
        l.band = _mm_cvtss_f32 (band);
        r.band = lane1 (band);
    }

    void storeTo (StateVariableFilter& l, StateVariableFilter& r, StateVariableFilter& l2, StateVariableFilter& r2) const noexcept
    {
        storeTo (l, r);
        const auto high = [] (__m128 v) { return _mm_movehl_ps (v, v); };
        StateVariableFilterPair upper = *this;
        upper.ic1 = high (ic1);
        upper.ic2 = high (ic2);
        upper.low = high (low);
        upper.band = high (band);
        upper.storeTo (l2, r2);
    }
};

inline void setSvf (StateVariableFilter& state, double sampleRate, double frequency, double q)
{
    const double f = std::clamp (frequency, 20.0, 0.45 * sampleRate);
    const double g = std::tan (3.141592653589793 * f / sampleRate);
    const double k = 1.0 / q;
    const double a1 = 1.0 / (1.0 + g * (g + k));
    state.k = static_cast<float> (k);
    state.a1 = static_cast<float> (a1);
    state.a2 = static_cast<float> (g * a1);
    state.a3 = static_cast<float> (g * g * a1);
}

} // namespace krvn::dsp
