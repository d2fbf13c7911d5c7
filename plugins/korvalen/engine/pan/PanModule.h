#pragma once

#include "plugins/korvalen/engine/dsp/ModuleBase.h"
#include "plugins/korvalen/engine/dsp/ModuleContext.h"
#include "plugins/korvalen/engine/SoundSettings.h"

#include <cstdint>
#include <limits>

namespace krvn::dsp
{

// Tempo-locked auto-pan: constant-power pan of the mid, the side narrowed as the position
// leaves the centre.
class PanModule : public ModuleBase
{
public:
    // Audio thread (the host's prepare call).
    void prepare (double newSampleRate);
    void reset();
    // count 1..32 samples in place.
    void process (float* left, float* right, int count, const ModuleContext& context,
                  const SoundSettings& settings, float weightStart, float weightEnd);

    float getPosition() const noexcept { return position; }

private:
    float position = 0.0f;
    float halfBeatValue = 0.0f;
    std::int64_t halfBeat = -1;
    float quarterCycleValue = 0.0f;
    std::int64_t quarterCycle = std::numeric_limits<std::int64_t>::min();
};

} // namespace krvn::dsp
