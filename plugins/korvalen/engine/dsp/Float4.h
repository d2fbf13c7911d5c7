#pragma once

#include <cstring>

namespace krvn::dsp
{
// Four floats in one register, for the lanes the rotor's stages run side by side.
using Float4 = float __attribute__ ((vector_size (16)));

inline Float4 load4 (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void store4 (float* p, Float4 v) noexcept { std::memcpy (p, &v, sizeof v); }
} // namespace krvn::dsp
