#pragma once

#include "plugins/korvalen/engine/SoundSettings.h"

namespace krvn::dsp
{

// One chain's share of a module step that two chains' modules take side by side: its sub-block
// in place, its sound's settings and its module weight's ramp.
struct ModuleRun
{
    float* left;
    float* right;
    const SoundSettings& settings;
    float weightStart, weightEnd;
};

} // namespace krvn::dsp
