#pragma once

#include "plugins/korvalen/engine/DelayLine.h"
#include "plugins/korvalen/engine/ModuleBase.h"
#include "plugins/korvalen/engine/ModuleContext.h"
#include "plugins/korvalen/processor/SoundSettings.h"

namespace krvn::dsp
{

class TapeModule : public ModuleBase
{
public:
    // 10 ms, at least 4 samples: the fixed delay of the wet and dry paths, reported as latency.
    static int computeBaseDelay (double sampleRate) noexcept;

    // Audio thread (the host's prepare call): the only call that allocates.
    void prepare (double newSampleRate);
    void reset();
    // count 1..32 samples in place.
    void process (float* left, float* right, int count, const ModuleContext& context,
                  const SoundSettings& settings, float weightStart, float weightEnd);

    int getBaseDelay() const noexcept { return baseDelay; }

private:
    DelayLine lineLeft, lineRight;
    int baseDelay = 480;
};

} // namespace krvn::dsp
