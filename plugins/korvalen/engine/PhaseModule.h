#pragma once

#include "plugins/korvalen/engine/ModuleBase.h"
#include "plugins/korvalen/engine/ModuleContext.h"
#include "plugins/korvalen/processor/SoundSettings.h"

namespace krvn::dsp
{

class PhaseModule : public ModuleBase
{
public:
    // Audio thread (the host's prepare call): the only call that allocates.
    void prepare (double newSampleRate);
    void reset();
    // count 1..32 samples in place.
    void process (float* left, float* right, int count, const ModuleContext& context,
                  const SoundSettings& settings, float weightStart, float weightEnd);
};

} // namespace krvn::dsp
