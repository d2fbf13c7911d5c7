#pragma once

#include "plugins/korvalen/engine/ModuleBase.h"
#include "plugins/korvalen/engine/ModuleContext.h"
#include "plugins/korvalen/processor/SoundSettings.h"

namespace krvn::dsp
{

class RotorModule : public ModuleBase
{
public:
    // The fixed delay of the wet and dry paths, part of the reported latency.
    static constexpr int latencySamples = 4;

    // Audio thread (the host's prepare call): the only call that allocates.
    void prepare (double newSampleRate);
    void reset();
    // count 1..32 samples in place.
    void process (float* left, float* right, int count, const ModuleContext& context,
                  const SoundSettings& settings, float weightStart, float weightEnd);

private:
    float dryRingLeft[16] {}, dryRingRight[16] {};
    int ringIndex = 0;
};

} // namespace krvn::dsp
