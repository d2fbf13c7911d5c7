#pragma once

#include "shared/tape/Biquad.h"
#include "shared/tape/TapeMath.h"
#include "shared/tape/TapeSaturator.h"

#include <array>
#include <cstring>
#include <xmmintrin.h>

// Four-lane forms of the decks' per-sample steps. A lane may be a channel (decks side by side)
// or a sample (one channel a run of samples at a time); either way each lane goes through the
// very operations of the scalar step, in its order, so it gives the same float.
namespace tape_vectors
{
using tape_math::Bits4;
using tape_math::Float4;
using tape_math::Int4;

inline int laneBits (Int4 mask) noexcept
{
    return _mm_movemask_ps ((__m128) mask);
}

inline Float4 select (Int4 mask, Float4 yes, Float4 no) noexcept
{
    return mask ? yes : no;
}

inline Float4 load (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void store (float* p, Float4 v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

// Four Biquads side by side; the same operations as Biquad::process on each lane.
struct Biquad4
{
    Float4 b0, b1, b2, a1, a2, z1, z2;

    template <typename Get>
    void load (Get&& get) noexcept
    {
        for (int l = 0; l < 4; ++l)
        {
            const Biquad& q = get (l);
            b0[l] = q.b0;
            b1[l] = q.b1;
            b2[l] = q.b2;
            a1[l] = q.a1;
            a2[l] = q.a2;
            z1[l] = q.z1;
            z2[l] = q.z2;
        }
    }

    void storeState (Biquad& q, int l) const noexcept
    {
        q.z1 = z1[l];
        q.z2 = z2[l];
    }

    Float4 process (Float4 x) noexcept
    {
        const Float4 y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// TapeChannel::readHermite's clamp of the delay, on four lanes, as the processor's min and max.
// Only a delay of -0 comes out otherwise, as +0, which reads the same sample (and a NaN as 0).
inline Float4 clampDelay (Float4 delaySamples, Float4 longest) noexcept
{
    return (Float4) _mm_max_ps (_mm_min_ps ((__m128) longest, (__m128) delaySamples), _mm_setzero_ps());
}

// TapeChannel::readHermite's interpolation on four lanes, from each lane's samples 2 and 1
// older, the sample itself and the one newer, and its clamped delay d split into whole and f.
// A caller that knows every whole is at least 1 may say so and skip the test for the newest.
template <bool wholeAtLeastOne = false>
inline Float4 hermite (Float4 x2, Float4 x1, Float4 x0, Float4 newer, Int4 whole, Float4 f) noexcept
{
    const Float4 xm1 = wholeAtLeastOne ? newer : select (whole < 1, x0, newer);

    const Float4 c1 = 0.5f * (x1 - xm1);
    const Float4 c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const Float4 c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
    return select (f <= Float4 {}, x0, x0 + f * (c1 + f * (c2 + f * c3)));
}

// The same from each lane's neighbours as loaded: r[l] holds lane l's four, oldest first.
template <bool wholeAtLeastOne = false>
inline Float4 hermite (__m128 r[4], Int4 whole, Float4 f) noexcept
{
    _MM_TRANSPOSE4_PS (r[0], r[1], r[2], r[3]);
    return hermite<wholeAtLeastOne> ((Float4) r[0], (Float4) r[1], (Float4) r[2], (Float4) r[3], whole, f);
}

// Four reads of four delay lines: each lane is TapeChannel::readHermite on its own line and
// write position.
struct Lines4
{
    float* line[4];
    int writeIndex[4];
    int mask[4];
    Float4 longest; // mask - 4 of each line

    // TapeChannel::write on the first count lanes; the others only follow the positions.
    void write (const float* const* inputs, int i, int count) noexcept
    {
        for (int l = 0; l < 4; ++l)
            writeIndex[l] = (writeIndex[l] + 1) & mask[l];
        for (int l = 0; l < count; ++l)
            line[l][writeIndex[l]] = inputs[l][i];
    }

    Float4 readHermite (Float4 delaySamples) const noexcept
    {
        const Float4 d = clampDelay (delaySamples, longest);
        const Int4 whole = __builtin_convertvector (d, Int4);
        const Float4 f = d - __builtin_convertvector (whole, Float4);
        int back[4];
        std::memcpy (back, &whole, sizeof back);

        // Each lane's four neighbours, oldest first, as one load where they do not wrap.
        __m128 r[4];
        for (int l = 0; l < 4; ++l)
        {
            const float* samples = line[l];
            const int m = mask[l];
            const int slot = (writeIndex[l] - back[l]) & m;
            if (slot >= 2 && slot < m)
                r[l] = _mm_loadu_ps (samples + slot - 2);
            else
                r[l] = _mm_setr_ps (samples[(slot - 2) & m], samples[(slot - 1) & m], samples[slot], samples[(slot + 1) & m]);
        }
        return hermite (r, whole, f);
    }
};

// Four reads of one delay line at four write positions one sample apart, the first at
// writeIndex: lane l is TapeChannel::readHermite as it reads l samples after that one. A caller
// whose delays are all at least 1 (the line's longest is more) may say so.
struct Line4
{
    const float* line;
    int mask;
    Float4 longest; // mask - 4

    template <bool atLeastOne = false>
    Float4 readHermite (int writeIndex, Float4 delaySamples) const noexcept
    {
        const Float4 d = clampDelay (delaySamples, longest);
        const Int4 whole = __builtin_convertvector (d, Int4);
        const Float4 f = d - __builtin_convertvector (whole, Float4);
        const Int4 slots = ((Int4 { 0, 1, 2, 3 } + writeIndex) - whole) & mask;
        // A delay moving by less than a sample per sample mostly keeps its whole part through
        // the four reads; their neighbours then lie side by side in the line, as four loads.
        const int first = slots[0];
        if (laneBits (slots == Int4 { 0, 1, 2, 3 } + first) == 15 && first >= 2 && first + 4 <= mask)
            return hermite<atLeastOne> (load (line + first - 2), load (line + first - 1), load (line + first),
                                        load (line + first + 1), whole, f);
        int slot[4];
        std::memcpy (slot, &slots, sizeof slot);

        __m128 r[4];
        if (laneBits ((slots >= 2) & (slots < mask)) == 15)
        {
            for (int l = 0; l < 4; ++l)
                r[l] = _mm_loadu_ps (line + slot[l] - 2);
        }
        else
        {
            for (int l = 0; l < 4; ++l)
            {
                const int k = slot[l];
                r[l] = _mm_setr_ps (line[(k - 2) & mask], line[(k - 1) & mask], line[k], line[(k + 1) & mask]);
            }
        }
        return hermite<atLeastOne> (r, whole, f);
    }
};

// TapeSaturator::convolve on four lanes: lane-wise the same products and the same order of sums.
// at (k) gives the four lanes' values k samples back; c[k] is coefficient k, as a float or as
// four copies of it. Each partial sum starts as its first product, where the scalar form adds
// that to 0: the same value, and the adds are what the shaper waits on.
template <typename Taps, typename At>
[[gnu::always_inline]] inline Float4 halfBandSum (const Taps& c, At&& at) noexcept
{
    constexpr int taps = TapeSaturator::numTaps;
    Float4 sum[4];
    for (int l = 0; l < 4; ++l)
        sum[l] = c[(size_t) l] * (at (l) + at (taps - 1 - l));
    for (int j = 4; j < taps / 2; j += 4)
        for (int l = 0; l < 4; ++l)
            sum[l] += c[(size_t) (j + l)] * (at (j + l) + at (taps - 1 - j - l));
    return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

// Each window's loads are taken fresh: carried from one window to the next (the next one
// overlaps it) they would not fit in the registers and go through the stack instead.
[[gnu::always_inline]] inline const float* freshWindow (const float* p) noexcept
{
    asm ("" : "+r"(p));
    return p;
}
} // namespace tape_vectors

[[gnu::always_inline]] inline void TapeSaturator::Stages::shape (int n, const Constants& c) noexcept
{
    using tape_vectors::load;
    // Two groups of four a step: each group's sums, shaper and store wait on one another all the
    // way, and side by side the two fill each other's waits.
    const auto group = [&] (int t) {
        const float* now = tape_vectors::freshWindow (inputs + back + t);
        return 2.0f * tape_vectors::halfBandSum (c.taps, [&] (int k) { return load (now - k); });
    };
    const auto store = [&] (int t, Float4 h) {
        const Float4 shapedH = tape_math::tanh (h * c.gain + c.bias);
        const Float4 shapedA = tape_math::tanh (load (inputs + back + t - 11) * c.gain + c.bias);
        tape_vectors::store (halves + back + t, (shapedH - c.offset) * c.norm);
        tape_vectors::store (wholes + wholeBack + t, (shapedA - c.offset) * c.norm);
    };
    int t = 0;
    for (; t + 8 <= ((n + 3) & ~3); t += 8)
    {
        const Float4 h0 = group (t), h1 = group (t + 4);
        store (t, h0);
        store (t + 4, h1);
    }
    if (t < n)
        store (t, group (t));
}

[[gnu::always_inline]] inline tape_math::Float4 TapeSaturator::Stages::output (int t, const Constants& c) const noexcept
{
    using tape_vectors::load;
    const float* now = tape_vectors::freshWindow (halves + back + t);
    const Float4 sum = tape_vectors::halfBandSum (c.taps, [&] (int k) { return load (now - k); });
    return sum + 0.5f * load (wholes + t);
}
