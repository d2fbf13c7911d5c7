#pragma once

#include "plugins/korvalen/engine/dsp/SpreadClear.h"

namespace krvn::dsp
{

// The common first members of every chain module. Modules are plain objects held by value in a
// Chain: no virtual functions, the chain switches on the module number.
struct ModuleBase
{
    double sampleRate = 48000.0;
    float moduleWeight = 0.0f; // moved by the chain; the module never reads it
    bool asleep = true;        // set at construction and by the chain's reset
    float displayValue = 0.0f; // copied into the engine's readout
    // The module's buffers still to be zeroed since it fell asleep: the chain works them off while
    // the module sleeps, and the module finishes them before it touches its buffers again.
    SpreadClear clearing;

    // Weight at sample i of a sub-block that ramps from weightStart to weightEnd.
    static float weightAt (float weightStart, float weightEnd, int i, int count) noexcept
    {
        return weightStart + (weightEnd - weightStart) * static_cast<float> (i) / static_cast<float> (count);
    }
};

} // namespace krvn::dsp
