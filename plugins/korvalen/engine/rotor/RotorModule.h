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

    // process for a sub-block of 1..32 samples that the module runs awake (weights not both 0),
    // in two halves around the cabinet's preamp, so that two modules' preamps can run side by side
    // (runPreamps) between them; process is the halves with the module's own preamp between.
    // The input must stay as it is until the second half, which writes the output in its place.
    static bool sleepsThrough (float weightStart, float weightEnd) noexcept { return weightStart <= 0.0f && weightEnd <= 0.0f; }
    void processToPreamp (const float* left, const float* right, int count, const ModuleContext& context, const SoundSettings& sound);
    static void runPreamps (RotorModule& a, RotorModule& b) noexcept { RotorCabinet::runPreamps (a.cabinet, b.cabinet); }
    void processFromPreamp (float* left, float* right, int count, float weightStart, float weightEnd);

    const RotorCabinet& getCabinet() const noexcept { return cabinet; }

private:
    // The input four samples late into dryLeft and dryRight, through the rings.
    void delayDry (const float* left, const float* right, int count, float* dryLeft, float* dryRight) noexcept;

    RotorSettings settings;
    float dryRingLeft[16] {}, dryRingRight[16] {};
    int ringIndex = 0;
    float scratchLeft[32] {}, scratchRight[32] {};
    RotorCabinet cabinet;
};

} // namespace krvn::dsp
