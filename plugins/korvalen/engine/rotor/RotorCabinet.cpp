#include "plugins/korvalen/engine/rotor/RotorCabinet.h"

#include "plugins/korvalen/engine/dsp/FilterDesign.h"
#include "plugins/korvalen/engine/dsp/Float4.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>

namespace krvn::dsp
{
namespace
{
constexpr float hornRadius = 0.15f;
constexpr float drumRadius = 0.23f;

float distanceOf (float dx, float dy) noexcept { return std::sqrt (dx * dx + dy * dy); }

using Int4 = std::int32_t __attribute__ ((vector_size (16)));
using Double4 = double __attribute__ ((vector_size (32)));

inline Float4 splat (float v) noexcept { return Float4 { v, v, v, v }; }
inline Float4 sqrt4 (Float4 v) noexcept { return _mm_sqrt_ps (v); }
inline Float4 distance4 (Float4 dx, Float4 dy) noexcept { return sqrt4 (dx * dx + dy * dy); }

// An index vector's lanes by way of memory: one store and four loads cost fewer instructions than
// taking each lane out of the register.
struct Lanes
{
    alignas (16) std::int32_t at[4];
};

inline Lanes lanesOf (Int4 v) noexcept
{
    Lanes lanes;
    _mm_store_si128 (reinterpret_cast<__m128i*> (lanes.at), (__m128i) v);
    // Keeps the compiler from taking the lanes out of the register one by one after all.
    asm ("" : "+m" (lanes));
    return lanes;
}

// Where a directivity table of 257 entries is read at four cosines, clamped to -1 .. 1: the entry
// below each and how far past it.
struct TablePlaces4
{
    Int4 below;
    Float4 past;

    explicit TablePlaces4 (Float4 cosine) noexcept
    {
        // min and max give std::clamp's values for every number (a cosine is never NaN here).
        const Float4 c = _mm_max_ps (_mm_min_ps (cosine, splat (1.0f)), splat (-1.0f));
        // Halving and scaling by 256 are exact, so one product by 128 gives the same index.
        const Float4 x = (c + 1.0f) * 128.0f;
        // x lies in 0 .. 256, so each index fits the low half of its lane and a 16-bit minimum caps it.
        below = (Int4) _mm_min_epi16 ((__m128i) __builtin_convertvector (x, Int4), _mm_set1_epi32 (255));
        past = x - __builtin_convertvector (below, Float4);
    }
};

// A directivity table read at four cosines, interpolated between entries.
inline __attribute__ ((always_inline)) Float4 lookup4 (const float* table, Float4 cosine) noexcept
{
    const TablePlaces4 places (cosine);
    const Float4 f = places.past;
    // Each lane's two neighbouring entries in one load.
    const Lanes at = lanesOf (places.below);
    __m128 pairs01 = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (table + at.at[0]));
    pairs01 = _mm_loadh_pi (pairs01, reinterpret_cast<const __m64*> (table + at.at[1]));
    __m128 pairs23 = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (table + at.at[2]));
    pairs23 = _mm_loadh_pi (pairs23, reinterpret_cast<const __m64*> (table + at.at[3]));
    const Float4 lo = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (2, 0, 2, 0));
    const Float4 hi = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (3, 1, 3, 1));
    return lo + (hi - lo) * f;
}

// Two interleaved tables (DirectivityPair) read at four cosines as lookup4 reads each: one load
// gives a lane both neighbours in both.
inline __attribute__ ((always_inline)) void lookupPair4 (const float* pairs, Float4 cosine, Float4& first, Float4& second) noexcept
{
    const TablePlaces4 places (cosine);
    const Lanes at = lanesOf (places.below + places.below);
    __m128 r0 = _mm_loadu_ps (pairs + at.at[0]), r1 = _mm_loadu_ps (pairs + at.at[1]);
    __m128 r2 = _mm_loadu_ps (pairs + at.at[2]), r3 = _mm_loadu_ps (pairs + at.at[3]);
    // Lane by lane: the first table's entry below, the second's, then both entries above.
    _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
    first = (Float4) r0 + ((Float4) r2 - (Float4) r0) * places.past;
    second = (Float4) r1 + ((Float4) r3 - (Float4) r1) * places.past;
}

// The four neighbours of a Catmull-Rom read, from `first` on.
inline __m128 taps4 (const float* buffer, int mask, int first) noexcept
{
    if (first + 3 <= mask)
        return _mm_loadu_ps (buffer + first);
    return _mm_setr_ps (buffer[first], buffer[(first + 1) & mask], buffer[(first + 2) & mask], buffer[(first + 3) & mask]);
}

// The Catmull-Rom value of four neighbours at t past the second, in every lane at once.
template <typename Floats>
inline Floats catmullRom (Floats a, Floats b, Floats c, Floats d, Floats t) noexcept
{
    return ((a - 2.5f * b + 2.0f * c - 0.5f * d + (0.5f * (d - a) + 1.5f * (b - c)) * t) * t + 0.5f * (c - a)) * t + b;
}

// Whether a comparison holds in every lane.
inline bool allLanes (Int4 same) noexcept { return _mm_movemask_ps ((__m128) same) == 15; }
#if defined(__AVX__)
inline bool allLanes (std::int32_t __attribute__ ((vector_size (32))) same) noexcept { return _mm256_movemask_ps ((__m256) same) == 255; }
#endif

// Where DelayLine::readCubicFromNewestAt reads for each lane's delay and write position: the
// first of its four neighbours and how far past the second the reading sits.
template <typename Floats, typename Ints>
struct CubicReads
{
    static constexpr int width = static_cast<int> (sizeof (Ints) / sizeof (std::int32_t));
    Ints first;
    Floats t;

    CubicReads (int mask, Floats delay, Ints indexThen) noexcept
    {
        const auto hi = static_cast<float> (mask - 4);
        // _mm_min_ps's and _mm_max_ps's choices, lane by lane.
        delay = delay < hi ? delay : hi;
        delay = delay > 1.0f ? delay : 1.0f;
        const Ints whole = __builtin_convertvector (delay, Ints);
        const Floats fraction = delay - __builtin_convertvector (whole, Floats);
        // A whole delay reads its sample itself; otherwise the reading sits 1 - fraction past the
        // sample before.
        const Ints exact = fraction == 0.0f;
        t = exact ? Floats {} : 1.0f - fraction;
        first = (indexThen - whole - 3 - exact) & mask;
    }

    // Whether each lane reads one place on from the lane before, with no wrap among the reads:
    // one comparison across the lanes rather than a test of each.
    bool straight (int mask) const noexcept
    {
        Ints along;
        for (int i = 0; i < width; ++i)
            along[i] = i;
        const int first0 = first[0];
        return allLanes (first == first0 + along) && first0 + width + 2 <= mask;
    }
};

// Four lanes' reads from where CubicReads put them.
inline __attribute__ ((always_inline)) Float4 readCubicAt (const float* buffer, int mask, Int4 first, Float4 t) noexcept
{
    // Four samples in a row mostly read at the same whole delay, each one place on from the
    // last: then each of the four neighbours is one straight load across the lanes.
    const int first0 = _mm_cvtsi128_si32 ((__m128i) first);
    const Int4 straight = first == Int4 { first0, first0 + 1, first0 + 2, first0 + 3 };
    if (_mm_movemask_ps ((__m128) straight) == 15 && first0 + 6 <= mask)
    {
        const Float4 a = _mm_loadu_ps (buffer + first0), b = _mm_loadu_ps (buffer + first0 + 1);
        const Float4 c = _mm_loadu_ps (buffer + first0 + 2), d = _mm_loadu_ps (buffer + first0 + 3);
        return catmullRom (a, b, c, d, t);
    }
    __m128 pm1, p0, p1, p2;
    const Int4 wraps = first + 3 > mask;
    const Lanes at = lanesOf (first);
    if (_mm_movemask_ps ((__m128) wraps) == 0)
    {
        pm1 = _mm_loadu_ps (buffer + at.at[0]);
        p0 = _mm_loadu_ps (buffer + at.at[1]);
        p1 = _mm_loadu_ps (buffer + at.at[2]);
        p2 = _mm_loadu_ps (buffer + at.at[3]);
    }
    else
    {
        pm1 = taps4 (buffer, mask, at.at[0]);
        p0 = taps4 (buffer, mask, at.at[1]);
        p1 = taps4 (buffer, mask, at.at[2]);
        p2 = taps4 (buffer, mask, at.at[3]);
    }
    _MM_TRANSPOSE4_PS (pm1, p0, p1, p2);
    return catmullRom (pm1, p0, p1, p2, t);
}

// DelayLine::readCubicFromNewestAt for four delays and write positions at once, the same
// arithmetic in each lane.
inline __attribute__ ((always_inline)) Float4 readCubic4 (const float* buffer, int mask, Float4 delay, Int4 indexThen) noexcept
{
    const CubicReads<Float4, Int4> reads (mask, delay, indexThen);
    return readCubicAt (buffer, mask, reads.first, reads.t);
}

// The microphones' geometry goes eight samples at a time where the registers hold eight floats
// (the wide copy) and four elsewhere. Each lane does the same arithmetic at either width, so
// both copies give the same samples. The table lookups take four lanes at a time (gathering
// eight is slower here), and so do the line reads unless all eight read in a row.
#if defined(__AVX__)
constexpr int micWidth = 8;
#else
constexpr int micWidth = 4;
#endif
using MicFloats = float __attribute__ ((vector_size (4 * micWidth)));
using MicInts = std::int32_t __attribute__ ((vector_size (4 * micWidth)));

inline MicFloats loadMic (const float* p) noexcept
{
    MicFloats v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void storeMic (float* p, MicFloats v) noexcept { std::memcpy (p, &v, sizeof v); }

inline MicFloats splatMic (float value) noexcept
{
    MicFloats v;
    for (int i = 0; i < micWidth; ++i)
        v[i] = value;
    return v;
}

// 1, 2, .. micWidth: how far past a run's first write each lane's write position stands.
inline MicInts micSteps() noexcept
{
    MicInts v;
    for (int i = 0; i < micWidth; ++i)
        v[i] = i + 1;
    return v;
}

// _mm_min_ps's and _mm_max_ps's choices, lane by lane.
inline MicFloats minMic (MicFloats a, MicFloats b) noexcept { return a < b ? a : b; }
inline MicFloats maxMic (MicFloats a, MicFloats b) noexcept { return a > b ? a : b; }

// The drum's directivity, 0.4 + 0.6 u over u = (cosine + 1) / 2 from behind it to its front: a
// straight line, worked out rather than read from a table.
inline MicFloats drumDirectivity (MicFloats cosine) noexcept
{
    return 0.7f + 0.3f * maxMic (minMic (cosine, splatMic (1.0f)), splatMic (-1.0f));
}

#if defined(__AVX__)
inline MicFloats sqrtMic (MicFloats v) noexcept { return _mm256_sqrt_ps (v); }

inline Float4 lowHalf (MicFloats v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }
inline Float4 highHalf (MicFloats v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }
inline Int4 lowHalf (MicInts v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }
inline Int4 highHalf (MicInts v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }
inline MicFloats joined (Float4 low, Float4 high) noexcept { return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7); }

// Eight samples in a row mostly read at one whole delay too: then four straight loads serve all
// eight lanes; otherwise each half reads as four lanes do.
inline __attribute__ ((always_inline)) MicFloats readCubicMic (const float* buffer, int mask, MicFloats delay, MicInts indexThen) noexcept
{
    const CubicReads<MicFloats, MicInts> reads (mask, delay, indexThen);
    if (reads.straight (mask))
    {
        const int first0 = reads.first[0];
        return catmullRom (loadMic (buffer + first0), loadMic (buffer + first0 + 1), loadMic (buffer + first0 + 2),
                           loadMic (buffer + first0 + 3), reads.t);
    }
    return joined (readCubicAt (buffer, mask, lowHalf (reads.first), lowHalf (reads.t)),
                   readCubicAt (buffer, mask, highHalf (reads.first), highHalf (reads.t)));
}

// lookup4's and lookupPair4's reads for eight lanes: each half's the same, with their loads paired
// into whole registers.
struct TablePlaces8
{
    alignas (32) std::int32_t at[8];
    MicFloats past;

    TablePlaces8 (MicFloats cosine, int stride) noexcept
    {
        const MicFloats x = (maxMic (minMic (cosine, splatMic (1.0f)), splatMic (-1.0f)) + 1.0f) * 128.0f;
        MicInts below = __builtin_convertvector (x, MicInts);
        below = below < 255 ? below : 255;
        past = x - __builtin_convertvector (below, MicFloats);
        below *= stride;
        std::memcpy (at, &below, sizeof at);
        // Keeps the compiler from taking the lanes out of the register one by one after all.
        asm ("" : "+m" (at));
    }
};

inline __m256 halves (__m128 low, __m128 high) noexcept { return _mm256_insertf128_ps (_mm256_castps128_ps256 (low), high, 1); }

inline __attribute__ ((always_inline)) MicFloats lookupMic (const float* table, MicFloats cosine) noexcept
{
    const TablePlaces8 places (cosine, 1);
    const auto two = [&] (int a, int b) {
        return _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (table + places.at[a])),
                             reinterpret_cast<const __m64*> (table + places.at[b]));
    };
    const __m256 pairs0145 = halves (two (0, 1), two (4, 5)), pairs2367 = halves (two (2, 3), two (6, 7));
    const MicFloats lo = _mm256_shuffle_ps (pairs0145, pairs2367, _MM_SHUFFLE (2, 0, 2, 0));
    const MicFloats hi = _mm256_shuffle_ps (pairs0145, pairs2367, _MM_SHUFFLE (3, 1, 3, 1));
    return lo + (hi - lo) * places.past;
}

inline __attribute__ ((always_inline)) void lookupPairMic (const float* pairs, MicFloats cosine, MicFloats& first, MicFloats& second) noexcept
{
    const TablePlaces8 places (cosine, 2);
    const auto four = [&] (int a, int b) { return halves (_mm_loadu_ps (pairs + places.at[a]), _mm_loadu_ps (pairs + places.at[b])); };
    const __m256 r0 = four (0, 4), r1 = four (1, 5), r2 = four (2, 6), r3 = four (3, 7);
    // _MM_TRANSPOSE4_PS in each half.
    const __m256 t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpackhi_ps (r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps (r2, r3), t3 = _mm256_unpackhi_ps (r2, r3);
    const MicFloats firstLo = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0)), secondLo = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
    const MicFloats firstHi = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0)), secondHi = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
    first = firstLo + (firstHi - firstLo) * places.past;
    second = secondLo + (secondHi - secondLo) * places.past;
}
#else
inline MicFloats sqrtMic (MicFloats v) noexcept { return sqrt4 (v); }
inline __attribute__ ((always_inline)) MicFloats readCubicMic (const float* buffer, int mask, MicFloats delay, MicInts indexThen) noexcept
{
    return readCubic4 (buffer, mask, delay, indexThen);
}
inline __attribute__ ((always_inline)) MicFloats lookupMic (const float* table, MicFloats cosine) noexcept { return lookup4 (table, cosine); }
inline __attribute__ ((always_inline)) void lookupPairMic (const float* pairs, MicFloats cosine, MicFloats& first, MicFloats& second) noexcept
{
    lookupPair4 (pairs, cosine, first, second);
}
#endif

inline MicFloats distanceMic (MicFloats dx, MicFloats dy) noexcept { return sqrtMic (dx * dx + dy * dy); }

using Long4 = std::int64_t __attribute__ ((vector_size (32)));


// A biquad set's four lanes of doubles. The wide copy holds them in one register; the portable
// copy has no register of four doubles, and a vector of four would live in memory there, so it
// holds two halves of two, with the same operations on each lane.
#if defined(__AVX__)
using DoubleLanes = Double4;
using LaneMask = Long4;

inline DoubleLanes chosen (const LaneMask& active, const DoubleLanes& a, const DoubleLanes& b) noexcept { return active ? a : b; }
inline void storeLanes (Double4& to, const DoubleLanes& from) noexcept { to = from; }

// A set's inputs: its newest sample in lane 0, the lanes' last outputs y in the others, lane 1
// taking lane 0's and lanes 2 and 3 lanes 1's and 2's, or in a split lane 3 lane 0's.
template <bool split>
inline void setInputs (double newest, const DoubleLanes& y, DoubleLanes& in) noexcept
{
    const Double4 all = { newest, newest, newest, newest };
    if constexpr (split)
        in = __builtin_shufflevector (y, all, 4, 0, 1, 0);
    else
        in = __builtin_shufflevector (y, all, 4, 0, 1, 2);
}

// The inputs of a set fed by another, `lead`: its lane 3's output into lane 0, the rest as in
// setInputs.
template <bool split>
inline void chainedInputs (const DoubleLanes& lead, const DoubleLanes& y, DoubleLanes& in) noexcept
{
    if constexpr (split)
        in = __builtin_shufflevector (lead, y, 3, 4, 5, 4);
    else
        in = __builtin_shufflevector (lead, y, 3, 4, 5, 6);
}
#else
using Double2 = double __attribute__ ((vector_size (16)));
using Long2 = std::int64_t __attribute__ ((vector_size (16)));

struct DoubleLanes
{
    Double2 low, high;

    DoubleLanes() noexcept : low {}, high {} {}
    DoubleLanes (Double2 l, Double2 h) noexcept : low (l), high (h) {}
    DoubleLanes (const Double4& v) noexcept { std::memcpy (this, &v, sizeof v); }

    double operator[] (int lane) const noexcept { return lane < 2 ? low[lane] : high[lane - 2]; }
    friend DoubleLanes operator+ (const DoubleLanes& a, const DoubleLanes& b) noexcept { return { a.low + b.low, a.high + b.high }; }
    friend DoubleLanes operator- (const DoubleLanes& a, const DoubleLanes& b) noexcept { return { a.low - b.low, a.high - b.high }; }
    friend DoubleLanes operator* (const DoubleLanes& a, const DoubleLanes& b) noexcept { return { a.low * b.low, a.high * b.high }; }
};

struct LaneMask
{
    Long2 low, high;

    LaneMask (const Long4& m) noexcept { std::memcpy (this, &m, sizeof m); }
};

inline DoubleLanes chosen (const LaneMask& active, const DoubleLanes& a, const DoubleLanes& b) noexcept
{
    return { active.low ? a.low : b.low, active.high ? a.high : b.high };
}

inline void storeLanes (Double4& to, const DoubleLanes& from) noexcept { std::memcpy (&to, &from, sizeof to); }

template <bool split>
inline void setInputs (double newest, const DoubleLanes& y, DoubleLanes& in) noexcept
{
    const Double2 first = { newest, newest };
    in.low = __builtin_shufflevector (first, y.low, 0, 2);
    in.high = split ? __builtin_shufflevector (y.low, y.low, 1, 0) : __builtin_shufflevector (y.low, y.high, 1, 2);
}

template <bool split>
inline void chainedInputs (const DoubleLanes& lead, const DoubleLanes& y, DoubleLanes& in) noexcept
{
    in.low = __builtin_shufflevector (lead.high, y.low, 1, 2);
    in.high = split ? __builtin_shufflevector (y.low, y.low, 1, 0) : __builtin_shufflevector (y.low, y.high, 1, 2);
}
#endif

// Four biquads' coefficients and states held in registers while a run goes through them. The
// lanes go by reference here: passing four doubles by value would ask the portable copy for a
// calling convention of the wide one's.
struct RunningLanes
{
    DoubleLanes b0, b1, b2, a1, a2, s1, s2;

    explicit RunningLanes (const BiquadLanes& q) noexcept : b0 (q.b0), b1 (q.b1), b2 (q.b2), a1 (q.a1), a2 (q.a2), s1 (q.s1), s2 (q.s2) {}

    void storeTo (BiquadLanes& q) const noexcept
    {
        storeLanes (q.s1, s1);
        storeLanes (q.s2, s2);
    }

    // Each lane takes one step of its own biquad, with the scalar biquad's arithmetic.
    void step (const DoubleLanes& in, DoubleLanes& out) noexcept
    {
        out = b0 * in + s1;
        s1 = b1 * in - a1 * out + s2;
        s2 = b2 * in - a2 * out;
    }

    // Filling or draining a wavefront: only the lanes with a sample of the run move on; the
    // others filter nothing and keep their state.
    void stepLanes (const DoubleLanes& in, DoubleLanes& out, const LaneMask& active) noexcept
    {
        out = b0 * in + s1;
        const DoubleLanes t1 = b1 * in - a1 * out + s2;
        const DoubleLanes t2 = b2 * in - a2 * out;
        s1 = chosen (active, t1, s1);
        s2 = chosen (active, t2, s2);
    }
};

// Four biquads in series over a run of samples, one in each lane, as a wavefront: at step j
// lane L filters sample j - L, the output lane L gave a step earlier. Each lane does the scalar
// biquad's arithmetic in doubles, so the samples are the same as four passes one after the other
// with doubles between them. x and y may be the same.
template <typename In, typename Out>
inline void runCascade (BiquadLanes& q, const In* x, Out* y, int count) noexcept
{
    RunningLanes lanes (q);
    const Long4 lane = { 0, 1, 2, 3 };
    DoubleLanes out {}, in;
    const auto edge = [&] (int j) {
        setInputs<false> (j < count ? x[j] : 0.0, out, in);
        lanes.stepLanes (in, out, (lane <= j) & (lane > j - count));
        if (j >= 3)
            y[j - 3] = static_cast<Out> (out[3]);
    };
    int j = 0;
    for (; j < std::min (3, count); ++j)
        edge (j);
    for (; j < count; ++j)
    {
        setInputs<false> (x[j], out, in);
        lanes.step (in, out);
        y[j - 3] = static_cast<Out> (out[3]);
    }
    for (; j < count + 3; ++j)
        edge (j);
    lanes.storeTo (q);
}

// A biquad whose output feeds two pairs in series, the first biquad of the second pair in lane
// 3: lane 0 filters sample j, lanes 1 and 2 (the first pair) samples j - 1 and j - 2, lane 3
// sample j - 1, each taking the output of the lane before it in the chain a step earlier. The
// first pair's output goes to `first`, lane 3's to `second`, which may be x itself.
template <typename In, typename Second>
inline void runSplit (BiquadLanes& q, const In* x, float* first, Second* second, int count) noexcept
{
    RunningLanes lanes (q);
    const Long4 lag = { 0, 1, 2, 1 };
    DoubleLanes y {}, in;
    const auto edge = [&] (int j) {
        setInputs<true> (j < count ? x[j] : 0.0, y, in);
        lanes.stepLanes (in, y, (lag <= j) & (lag > j - count));
        if (j >= 1 && j <= count)
            second[j - 1] = static_cast<Second> (y[3]);
        if (j >= 2)
            first[j - 2] = static_cast<float> (y[2]);
    };
    int j = 0;
    for (; j < std::min (2, count); ++j)
        edge (j);
    for (; j < count; ++j)
    {
        setInputs<true> (x[j], y, in);
        lanes.step (in, y);
        second[j - 1] = static_cast<Second> (y[3]);
        first[j - 2] = static_cast<float> (y[2]);
    }
    for (; j < count + 2; ++j)
        edge (j);
    lanes.storeTo (q);
}

// Two sets of four lanes as one wavefront of eight stages, the second set fed by the first's
// last lane: the first's lanes filter samples j .. j - 3 at step j and the second's run four
// behind, so the two registers' steps do not wait on each other. In a split the second set is
// runSplit's: its lane 3 takes lane 0's output instead of lane 2's. Each lane does the scalar
// biquad's arithmetic, and the first set's last output reaches the second as the double it is, as
// it does when the sets run one after the other: the samples are the same.
template <bool split>
struct Wavefront8
{
    RunningLanes p, q;
    DoubleLanes yp {}, yq {};

    Wavefront8 (const BiquadLanes& first, const BiquadLanes& second) noexcept : p (first), q (second) {}

    void storeTo (BiquadLanes& first, BiquadLanes& second) const noexcept
    {
        p.storeTo (first);
        q.storeTo (second);
    }

    void step (float newest) noexcept
    {
        DoubleLanes firstIn, secondIn;
        chainedInputs<split> (yp, yq, secondIn);
        setInputs<false> (newest, yp, firstIn);
        p.step (firstIn, yp);
        q.step (secondIn, yq);
    }

    // Filling at step j of a run of eight or more, or draining k steps past its end: only the
    // lanes with a sample of the run move on. Which those are depends on j or k alone, so the
    // unrolled edges take their masks as constants.
    static constexpr Long4 firstLag = { 0, 1, 2, 3 };
    static constexpr Long4 secondLag = split ? Long4 { 4, 5, 6, 5 } : Long4 { 4, 5, 6, 7 };

    void fill (float newest, int j) noexcept { edge (newest, firstLag <= j, secondLag <= j); }
    void drain (int k) noexcept { edge (0.0f, firstLag > k, secondLag > k); }

    void edge (float newest, const Long4& firstActive, const Long4& secondActive) noexcept
    {
        DoubleLanes firstIn, secondIn;
        chainedInputs<split> (yp, yq, secondIn);
        setInputs<false> (newest, yp, firstIn);
        p.stepLanes (firstIn, yp, firstActive);
        q.stepLanes (secondIn, yq, secondActive);
    }

    // Lane 0 .. 7's last output.
    double output (int lane) const noexcept { return lane < 4 ? yp[lane] : yq[lane - 4]; }
};

// Eight biquads in series over a run of at least eight samples, in place; feed (j) readies x[j]
// just before the run reads it, so that a chain of steps of its own goes beside the biquads'.
template <typename Feed>
inline void runCascade8 (BiquadLanes& first, BiquadLanes& second, float* x, int count, Feed&& feed) noexcept
{
    Wavefront8<false> w (first, second);
    for (int j = 0; j < 7; ++j)
    {
        feed (j);
        w.fill (x[j], j);
    }
    for (int j = 7; j < count; ++j)
    {
        feed (j);
        w.step (x[j]);
        x[j - 7] = static_cast<float> (w.output (7));
    }
    for (int k = 0; k < 7; ++k)
    {
        w.drain (k);
        x[count + k - 7] = static_cast<float> (w.output (7));
    }
    w.storeTo (first, second);
}

// The horn's eight biquads on h in place beside the drum's four and its split over a run of at
// least eight samples: the drum band above the split goes to `drumAbove`, below it through
// `bassLast` back to d. hornDone (n) takes h[n] as soon as the horn's biquads have given it, so
// that a chain of steps of its own goes beside the biquads'.
template <typename HornDone>
inline void runBands (BiquadLanes& hornFirst, BiquadLanes& hornSecond, float* h, BiquadLanes& drumFirst,
                      BiquadLanes& drumSecond, PreciseBiquad& bassLast, float* d, float* drumAbove, int count, HornDone&& hornDone) noexcept
{
    Wavefront8<false> horn (hornFirst, hornSecond);
    Wavefront8<true> drum (drumFirst, drumSecond);
    PreciseBiquad bass = bassLast;
    const auto bassOut = [&bass, &drum] { return static_cast<float> (bass.process (drum.output (7))); };
    // The split's lane 3 runs five samples behind, its lane 2 six.
    for (int j = 0; j < 7; ++j)
    {
        horn.fill (h[j], j);
        drum.fill (d[j], j);
        if (j >= 5)
            d[j - 5] = bassOut();
        if (j >= 6)
            drumAbove[j - 6] = static_cast<float> (drum.output (6));
    }
    for (int j = 7; j < count; ++j)
    {
        horn.step (h[j]);
        drum.step (d[j]);
        h[j - 7] = static_cast<float> (horn.output (7));
        hornDone (j - 7);
        d[j - 5] = bassOut();
        drumAbove[j - 6] = static_cast<float> (drum.output (6));
    }
    for (int k = 0; k < 7; ++k)
    {
        horn.drain (k);
        drum.drain (k);
        h[count + k - 7] = static_cast<float> (horn.output (7));
        hornDone (count + k - 7);
        if (k <= 4)
            d[count + k - 5] = bassOut();
        if (k <= 5)
            drumAbove[count + k - 6] = static_cast<float> (drum.output (6));
    }
    horn.storeTo (hornFirst, hornSecond);
    drum.storeTo (drumFirst, drumSecond);
    bassLast.s1 = bass.s1;
    bassLast.s2 = bass.s2;
}

// A slice's array set to one value throughout, four at a time: the whole array costs fewer
// steps than a test of the slice's length before each four.
template <int length>
inline void fillAll (float (&values)[length], float value) noexcept
{
    static_assert (length % 4 == 0);
    for (int n = 0; n < length; n += 4)
        store4 (values + n, splat (value));
}

// One biquad over a run of samples, its state kept in registers meanwhile.
template <typename Sample, typename In>
inline void runBiquad (BiquadOf<Sample>& biquad, const In* x, float* y, int count) noexcept
{
    BiquadOf<Sample> local = biquad;
    for (int n = 0; n < count; ++n)
        y[n] = static_cast<float> (local.process (x[n]));
    biquad.s1 = local.s1;
    biquad.s2 = local.s2;
}
} // namespace

float RotorCabinet::speedForMode (int mode, float slow, float fast) noexcept
{
    return mode == 1 ? 0.0f : (mode == 2 ? fast : slow);
}

void RotorCabinet::prepare (double fs)
{
    sampleRate = fs;
    samplesPerMetre = static_cast<float> (fs / 343.0);

    makeCrossover (crossover, fs, 800.0);
    makePeaking (hornChain[0], fs, 2200.0, 0.9, 3.0);
    makeLowPass (hornChain[1], fs, 6500.0, 0.7);
    makePeaking (hornChain[2], fs, 260.0, 1.1, 9.0);
    makePeaking (hornChain[3], fs, 4500.0, 0.7, 2.0);
    makePeaking (hornChain[4], fs, 800.0, 1.0, 5.5);
    makePeaking (hornChain[5], fs, 1300.0, 1.0, -1.5);

    makePeaking (drumChain[0], fs, 90.0, 1.0, 2.5);
    makeHighPass (drumChain[1], fs, 45.0, 0.7);
    makePeaking (drumChain[2], fs, 820.0, 0.8, -10.0);

    makeHighPass (voicing[0], fs, 71.0, 1.6);
    makePeaking (voicing[1], fs, 220.0, 1.57, 7.6);
    makePeaking (voicing[2], fs, 368.0, 1.4, -4.6);
    makePeaking (voicing[3], fs, 722.0, 0.93, 8.4);
    makePeaking (voicing[4], fs, 1738.0, 2.5, 7.2);
    makePeaking (voicing[5], fs, 8014.0, 2.5, -7.4);
    makeLowPass (voicing[6], fs, 16000.0, 1.2);

    makeCrossover (bassCrossover, fs, 120.0);
    hornPower.coefficient = static_cast<float> (onePoleCoefficient (fs, 20.0));
    dcTracker.coefficient = static_cast<float> (onePoleCoefficient (fs, 18.0));

    makeShelfPair (emphasisBoost, fs, 600.0, 1.0, 0);
    makeShelfPair (emphasisCut, fs, 600.0, 1.0, 1);

    // The chains that run four biquads at a time, in the order the signal meets them.
    voicingLow.take (emphasisCut, voicing[0], voicing[1], voicing[2]);
    voicingHigh.take (voicing[3], voicing[4], voicing[5], voicing[6]);
    hornLow.take (crossover[2], crossover[3], hornChain[0], hornChain[1]);
    hornHigh.take (hornChain[2], hornChain[3], hornChain[4], hornChain[5]);
    drumBand.take (crossover[0], crossover[1], drumChain[0], drumChain[1]);
    drumSplit.take (drumChain[2], bassCrossover[2], bassCrossover[3], bassCrossover[0]);
    const Biquad& last = bassCrossover[1];
    bassLast = { last.b0, last.b1, last.b2, last.a1, last.a2 };

    preamp.prepare (fs);

    for (auto& r : reflectionLowPass)
        r.coefficient = static_cast<float> (onePoleCoefficient (fs, 3500.0));
    for (int i = 0; i <= 256; ++i)
    {
        const double u = i / 256.0;
        const double shaped = std::pow (u, 1.3);
        hornGain.table[i] = static_cast<float> (0.6 + 0.4 * shaped);
        hornBell.table[2 * i] = hornGain.table[i];
        hornBell.table[2 * i + 1] = static_cast<float> (onePoleCoefficient (fs, std::min (0.45 * fs, 11000.0 * std::pow (2.5, shaped))));
    }

    // A slice's writes run up to 31 samples ahead of its reads.
    const int lineLength = std::max (64, static_cast<int> (0.012 * fs) + 16 + maxSlice);
    hornLine.setMinimumLength (lineLength);
    drumLine.setMinimumLength (lineLength);
    bassLine.setMinimumLength (lineLength);
    room.prepare (fs);

    for (int g = 0; g < numGlides; ++g)
        glides[g].coefficient = static_cast<float> (timeCoefficient (fs, g <= drumMicAngleGlide ? 0.15 : 0.03));
    radiansPerRpmSample = static_cast<float> (2.0 * pi / (60.0 * fs));
    lastDrive = -1.0f;
    for (auto* memo : { &hornUpMemo, &hornDownMemo, &drumUpMemo, &drumDownMemo })
        memo->forget();
    update (settings);
    reset();
}

void RotorCabinet::reset()
{
    SpreadClear now;
    queueLineClears (now);
    now.finish();
    restart();
}

void RotorCabinet::queueLineClears (SpreadClear& later) noexcept
{
    hornLine.clear (later);
    drumLine.clear (later);
    bassLine.clear (later);
    room.queueLineClears (later);
}

void RotorCabinet::restart()
{
    for (auto* bq : { &crossover[0], &crossover[1], &crossover[2], &crossover[3], &emphasisBoost, &emphasisCut })
        bq->clear();
    for (auto& bq : hornChain)
        bq.clear();
    for (auto& bq : drumChain)
        bq.clear();
    for (auto& bq : voicing)
        bq.clear();
    for (auto& bq : bassCrossover)
        bq.clear();
    bassLast.clear();
    for (auto* lanes : { &voicingLow, &voicingHigh, &hornLow, &hornHigh, &drumBand, &drumSplit })
        lanes->clear();
    hornPower.clear();
    dcTracker.clear();
    preamp.reset();
    for (auto& ring : dryRing)
        std::fill (std::begin (ring), std::end (ring), 0.0f);
    dryIndex = 0;
    for (auto& mic : bellLowPass)
        mic[0] = mic[1] = 0.0f;
    for (auto& r : reflectionLowPass)
        r.clear();
    room.restart();
    roomTail = 0;

    horn.phase = 0.3 * pi;
    drum.phase = 0.7 * pi;
    horn.speed = settings.hornDirection * speedForMode (settings.speedMode, settings.hornSlowSpeed, settings.hornFastSpeed);
    drum.speed = settings.drumDirection * speedForMode (settings.speedMode, settings.drumSlowSpeed, settings.drumFastSpeed);
    for (auto& g : glides)
        g.current = g.target;
}

void RotorCabinet::update (const RotorSettings& newSettings)
{
    settings = newSettings;
    const auto rampCoefficient = [this] (float seconds) {
        return static_cast<float> (1.0 - std::exp (-3.0 / (std::max (seconds, 0.02f) * sampleRate))); // 95 % in `seconds`
    };
    const float hornUp = settings.hornRampTime, hornDown = 1.25f * settings.hornRampTime;
    const float drumUp = settings.drumRampTime, drumDown = 0.4f * settings.drumRampTime;
    horn.upCoefficient = hornUpMemo (hornUp, [&] { return rampCoefficient (hornUp); });
    horn.downCoefficient = hornDownMemo (hornDown, [&] { return rampCoefficient (hornDown); });
    drum.upCoefficient = drumUpMemo (drumUp, [&] { return rampCoefficient (drumUp); });
    drum.downCoefficient = drumDownMemo (drumDown, [&] { return rampCoefficient (drumDown); });

    if (settings.drive != lastDrive)
    {
        const auto curve = TubePreamp::computeCurve (settings.drive);
        glides[preampInputGainGlide].target = curve.inputGain;
        glides[preampOutputGainGlide].target = curve.outputGain;
        glides[preampMakeUpGlide].target = curve.makeUp;
        lastDrive = settings.drive;
    }
    const auto angle = [] (float value) {
        return static_cast<float> (std::pow (static_cast<double> (std::clamp (value, 0.0f, 1.0f)), 0.737) * 80.0 * pi / 180.0);
    };
    glides[hornMicDistanceGlide].target = 0.01f * settings.hornMicDistance + 0.3f;
    glides[drumMicDistanceGlide].target = 0.01f * settings.drumMicDistance + 0.3f;
    glides[hornMicAngleGlide].target = hornAngleMemo (settings.hornMicAngle, [&] { return angle (settings.hornMicAngle); });
    glides[drumMicAngleGlide].target = drumAngleMemo (settings.drumMicAngle, [&] { return angle (settings.drumMicAngle); });
    glides[hornLevelGlide].target = settings.hornOff ? 0.0f : std::min (1.0f - settings.balance, 1.0f);
    glides[drumLevelGlide].target = settings.drumOff ? 0.0f : std::min (1.0f + settings.balance, 1.0f);
    glides[mixGlide].target = std::clamp (settings.mix, 0.0f, 1.0f);
    glides[outputGainGlide].target = outputGainMemo (settings.outputGainDb, [&] {
        return static_cast<float> (std::pow (10.0, settings.outputGainDb / 20.0));
    });
    const float roomValue = std::clamp (settings.room, 0.0f, 1.0f);
    glides[roomGlide].target = 0.7f * roomValue;
    room.setDecay (0.22f + 0.2f * roomValue);
}

RotorCabinet::SpeedRamps::SpeedRamps (const Rotor& horn, const Rotor& drum, float hornTarget, float drumTarget, float perRpmSample) noexcept
    : target (_mm_setr_ps (hornTarget, drumTarget, 0.0f, 0.0f)),
      up (_mm_setr_ps (horn.upCoefficient, drum.upCoefficient, 0.0f, 0.0f)),
      down (_mm_setr_ps (horn.downCoefficient, drum.downCoefficient, 0.0f, 0.0f)),
      magnitude (_mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff))),
      targetSize (_mm_and_ps (target, magnitude)),
      perRpm (_mm_set1_ps (perRpmSample)),
      speed (_mm_setr_ps (horn.speed, drum.speed, 0.0f, 0.0f)),
      turn (_mm_setzero_pd())
{
}

void RotorCabinet::SpeedRamps::step (int n) noexcept
{
    // A rotor speeding up in its own direction takes the up ramp, any other move the down one.
    // Both ramps' next speeds are worked out beside the choice, which then waits on neither.
    const __m128 rampingUp = _mm_and_ps (_mm_cmpge_ps (_mm_mul_ps (target, speed), _mm_setzero_ps()),
                                         _mm_cmpgt_ps (targetSize, _mm_and_ps (speed, magnitude)));
    const __m128 gap = _mm_sub_ps (target, speed);
    const __m128 upSpeed = _mm_add_ps (speed, _mm_mul_ps (gap, up)), downSpeed = _mm_add_ps (speed, _mm_mul_ps (gap, down));
    speed = _mm_or_ps (_mm_and_ps (rampingUp, upSpeed), _mm_andnot_ps (rampingUp, downSpeed));
    turn = _mm_add_pd (turn, _mm_cvtps_pd (_mm_mul_ps (speed, perRpm)));
    _mm_storel_pd (turns.horn + n, turn);
    _mm_storeh_pd (turns.drum + n, turn);
}

void RotorCabinet::SpeedRamps::storeTo (Rotor& horn, Rotor& drum) const noexcept
{
    horn.speed = _mm_cvtss_f32 (speed);
    drum.speed = _mm_cvtss_f32 (_mm_shuffle_ps (speed, speed, 1));
}

void RotorCabinet::turnRotors (Turns& turns, Slice& s, int count) noexcept
{
    double* const hornTurn = turns.horn;
    double* const drumTurn = turns.drum;

    // Each sample's sine and cosine: the slice's first phase's, exactly, turned on by the angle
    // since. That angle stays below a quarter radian at any rate from 8 kHz (the fastest rotor,
    // 554 rpm, over 32 samples), where the series below, to its twelfth power, is exact to a
    // double's rounding; the floats the microphones take are the sine and cosine of the phase.
    const int countFour = (count + 3) & ~3;
    for (int n = count; n < countFour; ++n)
    {
        hornTurn[n] = hornTurn[count - 1];
        drumTurn[n] = drumTurn[count - 1];
    }
    const auto turnOn = [countFour] (Rotor& rotor, const double* turned, float* sines, float* cosines) {
        const double s0 = std::sin (rotor.phase), c0 = std::cos (rotor.phase);
        for (int n = 0; n < countFour; n += 4)
        {
            Double4 a;
            std::memcpy (&a, turned + n, sizeof a);
            const Double4 a2 = a * a;
            // The series' nested factors 1 - a2 / k x rest, from the innermost out.
            Double4 sine = { 1.0, 1.0, 1.0, 1.0 }, cosine = sine;
            for (const double k : { 110.0, 72.0, 42.0, 20.0, 6.0 })
                sine = 1.0 - a2 * (1.0 / k) * sine;
            sine *= a;
            for (const double k : { 132.0, 90.0, 56.0, 30.0, 12.0, 2.0 })
                cosine = 1.0 - a2 * (1.0 / k) * cosine;
            const Float4 turnedSine = __builtin_convertvector (s0 * cosine + c0 * sine, Float4);
            const Float4 turnedCosine = __builtin_convertvector (c0 * cosine - s0 * sine, Float4);
            store4 (sines + n, turnedSine);
            store4 (cosines + n, turnedCosine);
        }
        // Back into 0 .. 2 pi by one turn either way.
        double phase = rotor.phase + turned[countFour - 1];
        if (phase >= 2.0 * pi)
            phase -= 2.0 * pi;
        else if (phase < 0.0)
            phase += 2.0 * pi;
        rotor.phase = phase;
    };
    turnOn (horn, hornTurn, s.sp, s.cp);
    turnOn (drum, drumTurn, s.sq, s.cq);
}

float RotorCabinet::hornDirectDelay (int mic, int bell) const noexcept
{
    const float side = mic == 0 ? -1.0f : 1.0f;
    const float d = glides[hornMicDistanceGlide].current;
    const float a = glides[hornMicAngleGlide].current;
    const float mx = side * d * std::sin (a), my = d * std::cos (a);
    const float sign = bell == 0 ? 1.0f : -1.0f;
    const auto sp = static_cast<float> (std::sin (horn.phase)), cp = static_cast<float> (std::cos (horn.phase));
    const float o = distanceOf (mx - sign * hornRadius * sp, my - sign * hornRadius * cp);
    return (o - (d - hornRadius)) * samplesPerMetre + 4.0f;
}

void RotorCabinet::process (const float* left, const float* right, float* outLeft, float* outRight, int count) noexcept
{
    if (right == nullptr)
        right = left;
    // The sub-block's arrays hold 32 samples; longer calls run as slices.
    while (count > maxSlice)
    {
        process (left, right, outLeft, outRight, maxSlice);
        left += maxSlice;
        right += maxSlice;
        outLeft += maxSlice;
        if (outRight != nullptr)
            outRight += maxSlice;
        count -= maxSlice;
    }

    processToPreamp (left, right, count);
    runPreamp();
    processFromPreamp (outLeft, outRight);
}

void RotorCabinet::processToPreamp (const float* left, const float* right, int count) noexcept
{
    room.anchorModulation();

    Slice& s = slice;
    sliceCount = count;
    float* const inputGain = s.preampInputGain;
    float* const outputGain = s.preampOutputGain;
    float* const makeUp = s.makeUp;

    // Everything that glides, per sample; then the signal path a stage at a time, each stage
    // keeping its state in registers through the slice. The lines take the whole slice first;
    // the microphones then read each sample's view of them by its write position.
    // A glide whose step no longer moves it stays where it is; once all have arrived, the
    // slice's values are all the same.
    bool gliding = false;
    for (const auto& g : glides)
        gliding = gliding || g.current + (g.target - g.current) * g.coefficient != g.current;
    // Four samples old: the ring's last four, then the slice's own.
    for (int n = 0; n < std::min (count, 4); ++n)
    {
        s.dryL[n] = dryRing[0][(dryIndex + n - 4) & 63];
        s.dryR[n] = dryRing[1][(dryIndex + n - 4) & 63];
    }
    for (int n = 4; n < count; ++n)
    {
        s.dryL[n] = left[n - 4];
        s.dryR[n] = right[n - 4];
    }
    {
        // At most two straight pieces of the ring.
        const int beforeWrap = std::min (count, 64 - dryIndex);
        std::copy_n (left, beforeWrap, dryRing[0] + dryIndex);
        std::copy_n (right, beforeWrap, dryRing[1] + dryIndex);
        std::copy (left + beforeWrap, left + count, dryRing[0]);
        std::copy (right + beforeWrap, right + count, dryRing[1]);
    }
    dryIndex = (dryIndex + count) & 63;
    const auto takeAngles = [this] {
        const float hornA = glides[hornMicAngleGlide].current, drumA = glides[drumMicAngleGlide].current;
        if (hornA != cachedHornAngle)
        {
            cachedHornAngle = hornA;
            hornSinA = std::sin (hornA);
            hornCosA = std::cos (hornA);
        }
        if (drumA != cachedDrumAngle)
        {
            cachedDrumAngle = drumA;
            drumSinA = std::sin (drumA);
            drumCosA = std::cos (drumA);
        }
    };
    if (gliding)
    {
        for (int n = 0; n < count; ++n)
        {
            for (auto& g : glides)
                g.current += (g.target - g.current) * g.coefficient;

            inputGain[n] = glides[preampInputGainGlide].current;
            outputGain[n] = glides[preampOutputGainGlide].current;
            makeUp[n] = glides[preampMakeUpGlide].current;
            takeAngles();
            s.hornD[n] = glides[hornMicDistanceGlide].current;
            s.drumE[n] = glides[drumMicDistanceGlide].current;
            s.hornSinA[n] = hornSinA;
            s.hornCosA[n] = hornCosA;
            s.drumSinA[n] = drumSinA;
            s.drumCosA[n] = drumCosA;
            s.hornLevel[n] = glides[hornLevelGlide].current;
            s.drumLevel[n] = glides[drumLevelGlide].current;
            s.roomAmount[n] = glides[roomGlide].current;
            s.mix[n] = glides[mixGlide].current;
            s.outputGain[n] = glides[outputGainGlide].current;
        }
    }
    else
    {
        takeAngles();
        const auto hold = [] (auto& values, float value) { fillAll (values, value); };
        hold (s.preampInputGain, glides[preampInputGainGlide].current);
        hold (s.preampOutputGain, glides[preampOutputGainGlide].current);
        hold (s.makeUp, glides[preampMakeUpGlide].current);
        hold (s.hornD, glides[hornMicDistanceGlide].current);
        hold (s.drumE, glides[drumMicDistanceGlide].current);
        hold (s.hornSinA, hornSinA);
        hold (s.hornCosA, hornCosA);
        hold (s.drumSinA, drumSinA);
        hold (s.drumCosA, drumCosA);
        hold (s.hornLevel, glides[hornLevelGlide].current);
        hold (s.drumLevel, glides[drumLevelGlide].current);
        hold (s.roomAmount, glides[roomGlide].current);
        hold (s.mix, glides[mixGlide].current);
        hold (s.outputGain, glides[outputGainGlide].current);
    }

    float* const x = s.signal;
    for (int n = 0; n < count; ++n)
        x[n] = 0.5f * (left[n] + right[n]);
    runBiquad (emphasisBoost, x, x, count);
    sliceGliding = gliding;
}

void RotorCabinet::runPreamp() noexcept
{
    preamp.process (slice.signal, slice.signal, slice.preampInputGain, slice.preampOutputGain, sliceCount);
}

void RotorCabinet::runPreamps (RotorCabinet& a, RotorCabinet& b) noexcept
{
    if (a.sliceCount != b.sliceCount)
    {
        a.runPreamp();
        b.runPreamp();
        return;
    }
    TubePreamp::processPair (a.preamp, { a.slice.signal, a.slice.signal, a.slice.preampInputGain, a.slice.preampOutputGain }, b.preamp,
                             { b.slice.signal, b.slice.signal, b.slice.preampInputGain, b.slice.preampOutputGain }, a.sliceCount);
}

void RotorCabinet::processFromPreamp (float* outLeft, float* outRight) noexcept
{
    const float hornTargetSpeed = settings.hornDirection * speedForMode (settings.speedMode, settings.hornSlowSpeed, settings.hornFastSpeed);
    const float drumTargetSpeed = settings.drumDirection * speedForMode (settings.speedMode, settings.drumSlowSpeed, settings.drumFastSpeed);
    const float spm = samplesPerMetre;
    const float bassDelay = drumRadius * spm + 4.0f;
    const int hornFirst = hornLine.getWriteIndex(), drumFirst = drumLine.getWriteIndex(), bassFirst = bassLine.getWriteIndex();
    Slice& s = slice;
    const int count = sliceCount;
    const bool gliding = sliceGliding;
    const float* const makeUp = s.makeUp;
    float* const x = s.signal;
    // A set of four biquads hands the next its doubles: in a short run, through here.
    double between[maxSlice];
    // The DC tracker and the horn's power follower each wait on their own last step; they go
    // inside the biquads' runs, beside the biquads' waits, where a run is long enough.
    // The rotors' speed ramps wait on their own last steps too, so they go beside the biquads'
    // runs as well.
    OnePole tracker = dcTracker;
    SpeedRamps ramps (horn, drum, hornTargetSpeed, drumTargetSpeed, radiansPerRpmSample);
    const auto trackDc = [&tracker, &ramps, x, makeUp] (int n) {
        x[n] = tracker.highPass (x[n] * makeUp[n]);
        ramps.step (n);
    };
    if (count >= 8)
        runCascade8 (voicingLow, voicingHigh, x, count, trackDc);
    else
    {
        for (int n = 0; n < count; ++n)
            trackDc (n);
        runCascade (voicingLow, x, between, count);
        runCascade (voicingHigh, between, x, count);
    }
    dcTracker = tracker;
    ramps.storeTo (horn, drum);
    float* const h = s.hornBand;
    float* const d = s.drumBand;
    for (int n = 0; n < count; ++n)
    {
        x[n] *= 0.708f;
        h[n] = x[n];
        d[n] = x[n];
    }
    OnePole power = hornPower;
    const auto followPower = [&power, h] (int n) {
        const float hornSquare = h[n] * h[n];
        h[n] += 0.15f * (hornSquare - power.process (hornSquare));
    };
    // Above 120 Hz into the drum line, below into the bass line.
    if (count >= 8)
        runBands (hornLow, hornHigh, h, drumBand, drumSplit, bassLast, d, x, count, followPower);
    else
    {
        runCascade (hornLow, h, between, count);
        runCascade (hornHigh, between, h, count);
        for (int n = 0; n < count; ++n)
            followPower (n);
        runCascade (drumBand, d, between, count);
        double bass[maxSlice];
        runSplit (drumSplit, between, x, bass, count);
        runBiquad (bassLast, bass, d, count);
    }
    hornPower = power;
    hornLine.writeRun (h, count);
    drumLine.writeRun (x, count);
    bassLine.writeRun (d, count);

    turnRotors (ramps.turns, s, count);

    // The microphones work micWidth samples at a time; a slice's last lanes past its end repeat
    // its last sample and are not heard.
    const int countMic = (count + micWidth - 1) & ~(micWidth - 1);
    for (int n = count; n < countMic; ++n)
        for (float* a : { s.hornD, s.drumE, s.hornSinA, s.hornCosA, s.drumSinA, s.drumCosA, s.sp, s.cp, s.sq, s.cq,
                          s.hornLevel, s.drumLevel })
            a[n] = a[count - 1];

    // Where each line's write index stood just after sample n was written.
    const MicInts lane = micSteps();
    const int hornMask = hornLine.getMask(), drumMask = drumLine.getMask(), bassMask = bassLine.getMask();
    const float* const hornData = hornLine.data();
    const float* const drumData = drumLine.data();
    const float* const bassData = bassLine.data();

    for (int n = 0; n < countMic; n += micWidth)
    {
        storeMic (s.hornNearest + n, loadMic (s.hornD + n) - hornRadius);
        storeMic (s.drumNearest + n, loadMic (s.drumE + n) - drumRadius);
        const MicInts at = (bassFirst + n + lane) & bassMask;
        storeMic (s.bass + n, readCubicMic (bassData, bassMask, splatMic (bassDelay), at) * drumDirectivity (loadMic (s.cq + n)));
    }

    // Both microphones at once, so they share each sample's rotor and line positions. The bells'
    // reads, coefficients and gains and the reflections' sums come first, micWidth samples at a time;
    // the six low-passes that run through them (per microphone two bells and the reflections)
    // then go side by side, one sample at a time, rather than one after another.
    for (int n = 0; n < countMic; n += micWidth)
    {
        const MicInts at = (hornFirst + n + lane) & hornMask;
        const MicFloats hornD = loadMic (s.hornD + n), hornNearest = loadMic (s.hornNearest + n);
        const MicFloats sp = loadMic (s.sp + n), cp = loadMic (s.cp + n);
#pragma GCC unroll 2
        for (int m = 0; m < 2; ++m)
        {
            const float side = m == 0 ? -1.0f : 1.0f;
            const MicFloats mx = side * hornD * loadMic (s.hornSinA + n), my = hornD * loadMic (s.hornCosA + n);

            // Horn: two bells, then three image bells of bell 0 in the walls.
#pragma GCC unroll 2
            for (int b = 0; b < 2; ++b)
            {
                const float sign = b == 0 ? 1.0f : -1.0f;
                const float weight = b == 0 ? 1.0f : 0.7f;
                const MicFloats fx = sign * sp, fy = sign * cp;
                const MicFloats dx = mx - hornRadius * fx, dy = my - hornRadius * fy;
                const MicFloats o = distanceMic (dx, dy);
                const MicFloats perO = 1.0f / o;
                const MicFloats cosine = (fx * dx + fy * dy) * perO;
                const MicFloats delay = (o - hornNearest) * spm + 4.0f;
                storeMic (s.bellTaps[2 * m + b] + n, readCubicMic (hornData, hornMask, delay, at));
                MicFloats gain, coefficient;
                lookupPairMic (hornBell.table, cosine, gain, coefficient);
                storeMic (s.bellCoefficient[2 * m + b] + n, coefficient);
                storeMic (s.bellGain[2 * m + b] + n, weight * hornD * perO * gain);
            }
            MicFloats reflections = splatMic (0.0f);
#pragma GCC unroll 3
            for (int img = 0; img < 3; ++img)
            {
                const float weight = img == 2 ? 0.5f : 0.6f;
                MicFloats ix, iy, fx, fy;
                if (img == 0)
                {
                    ix = -hornRadius * sp - 1.0f;
                    iy = hornRadius * cp;
                    fx = -sp;
                    fy = cp;
                }
                else if (img == 1)
                {
                    ix = 1.0f - hornRadius * sp;
                    iy = hornRadius * cp;
                    fx = -sp;
                    fy = cp;
                }
                else
                {
                    ix = hornRadius * sp;
                    iy = -hornRadius * cp - 0.9f;
                    fx = sp;
                    fy = -cp;
                }
                const MicFloats dx = mx - ix, dy = my - iy;
                const MicFloats dist = distanceMic (dx, dy);
                const MicFloats perDist = 1.0f / dist;
                const MicFloats cosine = (fx * dx + fy * dy) * perDist;
                const MicFloats delay = (dist - hornNearest) * spm + 4.0f;
                const MicFloats attenuation = minMic (hornD * perDist, splatMic (1.0f));
                reflections = reflections + readCubicMic (hornData, hornMask, delay, at) * attenuation * lookupMic (hornGain.table, cosine) * weight;
            }
            storeMic (s.reflections[m] + n, reflections);
        }
    }
    {
        // The four bells' low-passes as the lanes of one register, the two reflection low-passes
        // as two lanes of another; each group of four samples is turned so that a register holds
        // one sample's four bells.
        Float4 bell = { bellLowPass[0][0], bellLowPass[0][1], bellLowPass[1][0], bellLowPass[1][1] };
        Float4 reflection = { reflectionLowPass[0].state, reflectionLowPass[1].state, 0.0f, 0.0f };
        const Float4 reflectionCoefficient = { reflectionLowPass[0].coefficient, reflectionLowPass[1].coefficient, 0.0f, 0.0f };
        const auto turned = [] (float (*rows)[maxSlice], int n, __m128* columns) {
            columns[0] = _mm_load_ps (rows[0] + n);
            columns[1] = _mm_load_ps (rows[1] + n);
            columns[2] = _mm_load_ps (rows[2] + n);
            columns[3] = _mm_load_ps (rows[3] + n);
            _MM_TRANSPOSE4_PS (columns[0], columns[1], columns[2], columns[3]);
        };
        for (int n = 0; n < count; n += 4)
        {
            __m128 taps[4], coefficients[4], gains[4];
            turned (s.bellTaps, n, taps);
            turned (s.bellCoefficient, n, coefficients);
            turned (s.bellGain, n, gains);
            const __m128 leftReflections = _mm_load_ps (s.reflections[0] + n), rightReflections = _mm_load_ps (s.reflections[1] + n);
            const __m128 early = _mm_unpacklo_ps (leftReflections, rightReflections), late = _mm_unpackhi_ps (leftReflections, rightReflections);
            const __m128 reflectionsIn[4] = { early, _mm_movehl_ps (early, early), late, _mm_movehl_ps (late, late) };
            for (int q = 0; q < std::min (4, count - n); ++q)
            {
                bell = bell + ((Float4) taps[q] - bell) * (Float4) coefficients[q];
                const Float4 heard = (Float4) gains[q] * bell;
                const Float4 firstBells = _mm_shuffle_ps (heard, heard, _MM_SHUFFLE (2, 2, 2, 0));
                const Float4 secondBells = _mm_shuffle_ps (heard, heard, _MM_SHUFFLE (3, 3, 3, 1));
                reflection = reflection + ((Float4) reflectionsIn[q] - reflection) * reflectionCoefficient;
                const Float4 both = (0.0f + firstBells + secondBells) + reflection;
                s.hornSignal[0][n + q] = both[0];
                s.hornSignal[1][n + q] = both[1];
            }
        }
        for (int m = 0; m < 2; ++m)
        {
            for (int n = count; n < countMic; ++n)
                s.hornSignal[m][n] = 0.0f;
            bellLowPass[m][0] = bell[2 * m];
            bellLowPass[m][1] = bell[2 * m + 1];
            reflectionLowPass[m].state = reflection[m];
        }
    }

    // Drum: one opening, the undelayed bass and one floor reflection.
    for (int n = 0; n < countMic; n += micWidth)
    {
        const MicFloats sq = loadMic (s.sq + n), cq = loadMic (s.cq + n), drumE = loadMic (s.drumE + n);
        const MicFloats drumNearest = loadMic (s.drumNearest + n);
        const MicInts at = (drumFirst + n + lane) & drumMask;
#pragma GCC unroll 2
        for (int m = 0; m < 2; ++m)
        {
            const float side = m == 0 ? -1.0f : 1.0f;
            const MicFloats ex = side * drumE * loadMic (s.drumSinA + n), ey = drumE * loadMic (s.drumCosA + n);
            const MicFloats dx = ex - drumRadius * sq, dy = ey - drumRadius * cq;
            const MicFloats dist = distanceMic (dx, dy);
            const MicFloats perDist = 1.0f / dist;
            const MicFloats cosine = (sq * dx + cq * dy) * perDist;
            const MicFloats delay = (dist - drumNearest) * spm + 4.0f;
            const MicFloats attenuation = sqrtMic (drumE * perDist);
            const MicFloats rx = ex - drumRadius * sq, ry = ey - (-0.5f - drumRadius * cq);
            const MicFloats u = distanceMic (rx, ry);
            const MicFloats perU = 1.0f / u;
            const MicFloats floorCosine = (sq * rx - cq * ry) * perU;
            const MicFloats floorDelay = (u - drumNearest) * spm + 4.0f;
            const MicFloats drumDirect = readCubicMic (drumData, drumMask, delay, at) * attenuation * drumDirectivity (cosine);
            const MicFloats drumReflection = readCubicMic (drumData, drumMask, floorDelay, at) * drumDirectivity (floorCosine)
                                          * 0.25f * drumE * perU;
            storeMic (s.microphone[m] + n, 1.25f * loadMic (s.drumLevel + n) * (drumDirect + loadMic (s.bass + n) + drumReflection)
                                             + 1.1f * loadMic (s.hornLevel + n) * loadMic (s.hornSignal[m] + n));
        }
    }

    // The room hears every sample of the slice while its amount stays up or its tail outlasts the
    // slice; it then runs the slice as one block. Otherwise it starts or stops inside the slice
    // and goes sample by sample.
    bool roomThroughout = roomTail >= count;
    if (! roomThroughout)
    {
        roomThroughout = true;
        for (int n = 0; n < count; ++n)
            roomThroughout = roomThroughout && s.roomAmount[n] > 1.0e-5f;
    }
    const int roomTailStart = static_cast<int> (2.0 * sampleRate);
    if (roomThroughout)
    {
        float* const input = s.roomInput;
        float* const roomLeft = s.roomLeft;
        float* const roomRight = s.roomRight;
        for (int n = 0; n < count; ++n)
            input[n] = 0.5f * (s.microphone[0][n] + s.microphone[1][n]);
        room.processBlock (input, roomLeft, roomRight, count);
        for (int n = 0; n < count; ++n)
        {
            const float roomAmount = s.roomAmount[n];
            s.microphone[0][n] = roomAmount * roomLeft[n] + (1.0f - 0.7f * roomAmount) * s.microphone[0][n];
            s.microphone[1][n] = roomAmount * roomRight[n] + (1.0f - 0.7f * roomAmount) * s.microphone[1][n];
        }
        // The tail starts afresh at each sample the room is up and counts down after the last.
        int lastUp = count - 1;
        while (lastUp >= 0 && ! (s.roomAmount[lastUp] > 1.0e-5f))
            --lastUp;
        roomTail = lastUp >= 0 ? roomTailStart - (count - 1 - lastUp) : roomTail - count;
    }
    else
    {
        for (int n = 0; n < count; ++n)
        {
            const float roomAmount = s.roomAmount[n];
            if (roomAmount > 1.0e-5f || roomTail > 0)
            {
                const auto r = room.process (0.5f * (s.microphone[0][n] + s.microphone[1][n]));
                s.microphone[0][n] = roomAmount * r.left + (1.0f - 0.7f * roomAmount) * s.microphone[0][n];
                s.microphone[1][n] = roomAmount * r.right + (1.0f - 0.7f * roomAmount) * s.microphone[1][n];
                roomTail = roomAmount > 1.0e-5f ? roomTailStart : roomTail - 1;
            }
        }
    }

    const auto takeMix = [this] (float mix) {
        const float mixAngle = mix * 1.5707964f;
        if (mixAngle != cachedMixAngle)
        {
            cachedMixAngle = mixAngle;
            mixCos = std::cos (mixAngle);
            mixSin = std::sin (mixAngle);
        }
    };
    float* const dryGain = s.dryGain;
    float* const wetGain = s.wetGain;
    if (gliding)
        for (int n = 0; n < count; ++n)
        {
            takeMix (s.mix[n]);
            const float g = s.outputGain[n];
            dryGain[n] = mixCos * g;
            wetGain[n] = 0.56f * mixSin * g;
        }
    else
    {
        takeMix (s.mix[0]);
        const float g = s.outputGain[0];
        fillAll (s.dryGain, mixCos * g);
        fillAll (s.wetGain, 0.56f * mixSin * g);
    }
    if (outRight != nullptr)
        for (int n = 0; n < count; ++n)
        {
            outLeft[n] = dryGain[n] * s.dryL[n] + wetGain[n] * s.microphone[0][n];
            outRight[n] = dryGain[n] * s.dryR[n] + wetGain[n] * s.microphone[1][n];
        }
    else
        for (int n = 0; n < count; ++n)
        {
            const float outL = dryGain[n] * s.dryL[n] + wetGain[n] * s.microphone[0][n];
            const float outR = dryGain[n] * s.dryR[n] + wetGain[n] * s.microphone[1][n];
            outLeft[n] = 0.5f * (outL + outR);
        }
}

} // namespace krvn::dsp
