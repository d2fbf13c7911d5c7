#pragma once

#include <cstdint>
#include <cstring>
#include <xmmintrin.h>

// Sine and tanh for the per-sample paths of the tape decks. Accurate to a few units in the last
// place of a float (checked against the standard library in the tests) and several times faster
// than the library calls, which dominate a deck's cost otherwise.
namespace tape_math
{
// sin (2 pi turns), for |turns| well below 2^31.
inline float sinTurns (float turns) noexcept
{
    float x = turns - static_cast<float> (static_cast<std::int32_t> (turns)); // (-1, 1)
    if (x > 0.5f)
        x -= 1.0f;
    else if (x < -0.5f)
        x += 1.0f;
    if (x > 0.25f)
        x = 0.5f - x;
    else if (x < -0.25f)
        x = -0.5f - x;
    const float t = x * 6.28318530718f; // |t| <= pi / 2
    const float t2 = t * t;
    const float t4 = t2 * t2;
    const float low = (1.0f - t2 * 1.6666667e-1f) + t4 * (8.3333333e-3f - t2 * 1.9841270e-4f);
    const float high = 2.7557319e-6f - t2 * 2.5052108e-8f;
    return t * (low + (t4 * t4) * high);
}

// cos (2 pi turns)
inline float cosTurns (float turns) noexcept
{
    return sinTurns (turns + 0.25f);
}

inline float tanh (float x) noexcept
{
    const float a = x < 0.0f ? -x : x;
    if (a >= 9.0f)
        return x < 0.0f ? -1.0f : 1.0f;

    // e^(2a) - 1 = 2^n (2^f - 1) + (2^n - 1), with 2^f - 1 as a series free of cancellation.
    const float y = a * 2.88539008f; // 2a / ln 2
    const auto n = static_cast<std::int32_t> (y + 0.5f);
    const float u = (y - static_cast<float> (n)) * 0.693147181f; // |u| <= ln 2 / 2
    // Estrin's scheme: shorter dependency chains than Horner's, the same series.
    const float u2 = u * u;
    const float u4 = u2 * u2;
    const float low = (1.0f + u * 0.5f) + u2 * (1.6666667e-1f + u * 4.1666668e-2f);
    const float high = (8.3333333e-3f + u * 1.3888889e-3f) + u2 * 1.9841270e-4f;
    const float q = u * (low + u4 * high);
    const std::uint32_t bits = static_cast<std::uint32_t> (n + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof scale);
    const float em1 = scale * q + (scale - 1.0f);
    const float t = em1 / (em1 + 2.0f);
    return x < 0.0f ? -t : t;
}

// Four floats side by side: the compiler's own vector type, so each operation is the same IEEE
// operation as the scalar code on every lane, whatever instruction set it lowers to.
using Float4 = float __attribute__ ((vector_size (16)));
using Int4 = std::int32_t __attribute__ ((vector_size (16)));
using Bits4 = std::uint32_t __attribute__ ((vector_size (16)));

inline Float4 reversed (Float4 v) noexcept
{
#if defined(__clang__)
    return __builtin_shufflevector (v, v, 3, 2, 1, 0);
#else
    return __builtin_shuffle (v, Int4 { 3, 2, 1, 0 });
#endif
}

// { carry[3], v[0], v[1], v[2] }: v moved one lane up with carry's last lane coming in.
inline Float4 shiftedIn (Float4 carry, Float4 v) noexcept
{
#if defined(__clang__)
    return __builtin_shufflevector (carry, v, 3, 4, 5, 6);
#else
    return __builtin_shuffle (carry, v, Int4 { 3, 4, 5, 6 });
#endif
}

// The sine of x turns for x within a quarter turn of 0.
inline Float4 sinOfQuarterTurns (Float4 x) noexcept
{
    const Float4 t = x * 6.28318530718f;
    const Float4 t2 = t * t;
    const Float4 t4 = t2 * t2;
    const Float4 low = (1.0f - t2 * 1.6666667e-1f) + t4 * (8.3333333e-3f - t2 * 1.9841270e-4f);
    const Float4 high = 2.7557319e-6f - t2 * 2.5052108e-8f;
    return t * (low + (t4 * t4) * high);
}

// sinTurns above on four values at once, lane for lane the scalar result.
inline Float4 sinTurns (Float4 turns) noexcept
{
    Float4 x = turns - __builtin_convertvector (__builtin_convertvector (turns, Int4), Float4);
    x = x > 0.5f ? x - 1.0f : (x < -0.5f ? x + 1.0f : x);
    x = x > 0.25f ? 0.5f - x : (x < -0.25f ? -0.5f - x : x);
    return sinOfQuarterTurns (x);
}

inline Float4 cosTurns (Float4 turns) noexcept
{
    return sinTurns (turns + 0.25f);
}

// How many of up to most further adds of step (0 or more) to phase (in [0, limit), limit at most
// 1) surely stay below limit: each rounded add below 1 gains at most step + 2^-25, and the count
// leaves one add of room besides. A run of that many steps may skip its wrap and turn tests.
inline int stepsSurelyBelow (float phase, float step, float limit, int most) noexcept
{
    const double room = static_cast<double> (limit) - static_cast<double> (phase);
    const double steps = room / (static_cast<double> (step) + 0x1p-24) - 1.0;
    return steps < 1.0 ? 0 : (steps >= static_cast<double> (most) ? most : static_cast<int> (steps));
}

// v limited to -1 to 1.
inline float clipToUnit (float v) noexcept
{
    return v < -1.0f ? -1.0f : (1.0f < v ? 1.0f : v);
}

// The same on four lanes, as the processor's max and min, which give the scalar form's value
// for every number (not for NaN).
inline Float4 clipToUnit (Float4 v) noexcept
{
    return (Float4) _mm_min_ps (_mm_max_ps ((__m128) v, _mm_set1_ps (-1.0f)), _mm_set1_ps (1.0f));
}

// sinTurns for turns in [0, 1), such as a wrapped phase: the same values, with the reduction to
// a quarter turn in one step. Past a quarter, 0.5 - turns is exact, and equals the full form's
// -0.5 - (turns - 1) up to three quarters; past three quarters turns - 1 is exact. The reduced
// value is the least of turns and 0.5 - turns, raised to turns - 1: each of the three is the
// one it picks exactly where the full form takes it (rounding keeps the others on their side),
// so min and max stand in for the two compares and selects.
inline Float4 sinTurnsOfPhase (Float4 turns) noexcept
{
    const __m128 nearer = _mm_min_ps ((__m128) turns, (__m128) (0.5f - turns));
    return sinOfQuarterTurns ((Float4) _mm_max_ps (nearer, (__m128) (turns - 1.0f)));
}

inline float sinTurnsOfPhase (float turns) noexcept
{
    return sinTurns (turns);
}

// tanh above on four values at once; each lane's result is bit for bit the scalar one, so a
// caller may move between the two without changing a sample.
inline Float4 tanh (Float4 x) noexcept
{
    // The sign goes back on at the end, but not for -0, whose scalar tanh is +0.
    const Bits4 sign = (Bits4) (x < 0.0f) & 0x80000000u;
    // The series below rounds to exactly 1 at 9, the scalar form's limit, so magnitudes from 9
    // up are worked as 9: the limit needs no select, and no conversion leaves its range.
    const Float4 a = (Float4) _mm_min_ps ((__m128) ((Bits4) x & 0x7fffffffu), _mm_set1_ps (9.0f));

    const Float4 y = a * 2.88539008f;
    const Int4 n = __builtin_convertvector (y + 0.5f, Int4);
    const Float4 u = (y - __builtin_convertvector (n, Float4)) * 0.693147181f;
    const Float4 u2 = u * u;
    const Float4 u4 = u2 * u2;
    const Float4 low = (1.0f + u * 0.5f) + u2 * (1.6666667e-1f + u * 4.1666668e-2f);
    const Float4 high = (8.3333333e-3f + u * 1.3888889e-3f) + u2 * 1.9841270e-4f;
    const Float4 q = u * (low + u4 * high);
    const Bits4 bits = (__builtin_convertvector (n, Bits4) + 127u) << 23;
    Float4 scale;
    std::memcpy (&scale, &bits, sizeof scale);
    const Float4 em1 = scale * q + (scale - 1.0f);
    const Float4 t = em1 / (em1 + 2.0f);
    return (Float4) ((Bits4) t ^ sign);
}
} // namespace tape_math
