#pragma once

#include "shared/tape/TapeMath.h"

#include <cstdint>

// xorshift32 (13, 17, 5) shared by every random source of the tape decks, so a prepared deck
// always replays the same modulation from its seed.
namespace tape_random
{
constexpr std::uint32_t fallbackSeed = 0x9E3779B9u;

inline std::uint32_t nonZero (std::uint32_t seed) noexcept
{
    return seed == 0 ? fallbackSeed : seed;
}

inline std::uint32_t step (std::uint32_t& state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// The value a state word stands for: -1 (inclusive) to 1 (exclusive).
inline float valueOf (std::uint32_t word) noexcept
{
    return static_cast<float> (word >> 8) * (1.0f / 8388608.0f) - 1.0f;
}

inline float draw (std::uint32_t& state) noexcept
{
    return valueOf (step (state));
}

// step and valueOf on four words side by side, lane for lane the same.
inline tape_math::Bits4 step (tape_math::Bits4 x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

inline tape_math::Float4 valueOf (tape_math::Bits4 word) noexcept
{
    return __builtin_convertvector ((tape_math::Int4) (word >> 8), tape_math::Float4) * (1.0f / 8388608.0f) - 1.0f;
}
} // namespace tape_random
