#pragma once

#include <cmath>
#include <cstdint>

namespace krvn::dsp
{

// Integer hash in wrapping 32-bit arithmetic; 0..1 (never 1).
inline float hash01 (std::uint32_t n) noexcept
{
    const std::uint32_t x = n ^ (n << 13);
    const std::uint32_t h = x * (x * x * 15731u + 789221u) - 771171059u;
    return static_cast<float> (static_cast<double> (h & 0x7FFFFFFFu) * (1.0 / 2147483648.0));
}

// value x golden-ratio constant, xor seed, xor salt: the key of every per-event or per-beat draw.
inline std::uint32_t makeKey (std::int64_t value, int seed, std::uint32_t salt) noexcept
{
    return (static_cast<std::uint32_t> (value) * 0x9E3779B1u) ^ static_cast<std::uint32_t> (seed) ^ salt;
}

// Smoothly interpolated lattice noise, -1..1.
inline float valueNoise (double x, std::uint32_t key) noexcept
{
    const double cell = std::floor (x);
    const auto i = static_cast<std::uint32_t> (static_cast<std::int64_t> (cell));
    const float a = hash01 ((i * 0x9E3779B1u) ^ key);
    const float b = hash01 (((i + 1u) * 0x9E3779B1u) ^ key);
    float t = static_cast<float> (x - cell);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return (a + (b - a) * t * t * (3.0f - 2.0f * t)) * 2.0f - 1.0f;
}

struct Xorshift
{
    std::uint32_t state = 0x1234567u;

    // -1..1
    float next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float> (state & 0xFFFFFFu) * (1.0f / 8388608.0f) - 1.0f;
    }
};

} // namespace krvn::dsp
