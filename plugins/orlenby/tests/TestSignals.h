#pragma once

#include <cstdint>
#include <vector>

// The rate the engine's tests run at.
constexpr double rate = 48000.0;

// Reproducible white noise in -amplitude to amplitude.
inline std::vector<float> makeNoise (int n, float amplitude, std::uint32_t seed = 12345u)
{
    std::vector<float> v ((size_t) n);
    std::uint32_t s = seed;
    for (auto& x : v)
    {
        s = s * 1664525u + 1013904223u;
        x = ((float) (s >> 8) / 8388608.0f - 1.0f) * amplitude;
    }
    return v;
}
