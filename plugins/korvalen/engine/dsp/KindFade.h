/*
 * Moves smoothly between three kinds: KindFade slews one weight per kind toward the current
 * selection, its first update jumping there instead, and kindLookup blends a table at a fractional
 * kind.
 */
#pragma once

#include <algorithm>

namespace krvn::dsp
{

inline float slew (float current, float target, float step) noexcept
{
    // step must not be negative: std::clamp needs its lower bound no greater than its upper.
    return current + std::clamp (target - current, -step, step);
}

// Per-kind tables hold three values; k glides between them.
inline float kindLookup (const float (&table)[3], float k) noexcept
{
    k = std::clamp (k, 0.0f, 2.0f);
    // The index stops at 1, so k = 2 gives table[1] plus the whole gap to table[2], still in
    // bounds.
    const int i = k >= 1.0f ? 1 : 0;
    return table[i] + (table[i + 1] - table[i]) * (k - static_cast<float> (i));
}

// Three weights (kinds 0, 1, 2) that each move toward 1 when selected, 0 otherwise.
struct KindFade
{
    float x = -1.0f, y = 0.0f, z = 0.0f; // x < 0: unset

    bool isUnset() const noexcept { return x < 0.0f; }
    void setUnset() noexcept { x = -1.0f; y = z = 0.0f; }

    void jumpTo (int kind) noexcept
    {
        x = kind == 0 ? 1.0f : 0.0f;
        y = kind == 1 ? 1.0f : 0.0f;
        z = kind == 2 ? 1.0f : 0.0f;
    }

    void update (int kind, float step) noexcept
    {
        if (isUnset())
        {
            jumpTo (kind);
            return;
        }
        x = slew (x, kind == 0 ? 1.0f : 0.0f, step);
        y = slew (y, kind == 1 ? 1.0f : 0.0f, step);
        z = slew (z, kind == 2 ? 1.0f : 0.0f, step);
    }

    float weight (int kind) const noexcept { return kind == 0 ? x : (kind == 1 ? y : z); }
};

} // namespace krvn::dsp
