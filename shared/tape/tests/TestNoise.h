#pragma once

#include <vector>

namespace tape_test
{
// The same white noise for every test of the decks, so a fault found in one reproduces in another.
inline std::vector<float> noise (int n, unsigned seed)
{
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
    {
        seed = seed * 1664525u + 1013904223u;
        x = (float) (seed >> 8) / 16777216.0f - 0.5f;
    }
    return v;
}
} // namespace tape_test
