#pragma once

#include "plugins/korvalen/engine/dsp/ModuleBase.h"
#include "plugins/korvalen/engine/dsp/ModuleContext.h"
#include "plugins/korvalen/engine/rotor/RotorCabinet.h"
#include "plugins/korvalen/engine/rotor/RotorSettings.h"
#include "plugins/korvalen/engine/SoundSettings.h"

namespace krvn::dsp
{

// Rotating-speaker cabinet as a chain module. Its 4-sample delay sits in wet and dry alike and
// keeps running while asleep, so the chain's latency never depends on the switch.
class RotorModule : public ModuleBase
{
public:
    static constexpr int latencySamples = 4;

    static RotorSettings makeSettings (const SoundSettings& sound, const ModuleContext& context) noexcept;

    // Audio thread (the host's prepare call): the only call that allocates.
    void prepare (double newSampleRate);
    void reset();
    // reset() whose cabinet lines `clearing` zeroes, when its chain falls asleep.
    void resetSpread();
    // count 1..32 samples in place.
    void process (float* left, float* right, int count, const ModuleContext& context,
                  const SoundSettings& settings, float weightStart, float weightEnd);

    const RotorCabinet& getCabinet() const noexcept { return cabinet; }

private:
    RotorSettings settings;
    float dryRingLeft[16] {}, dryRingRight[16] {};
    int ringIndex = 0;
    float scratchLeft[32] {}, scratchRight[32] {};
    RotorCabinet cabinet;
};

} // namespace krvn::dsp
