#pragma once

#include "plugins/brannix/engine/BrannixPatch.h"
#include "shared/effects/RackEngineSet.h"

namespace brannix
{

// A patch plays on the effect library's engines: one chain per engine, none of its slots ever
// bypassed.
using PatchEngine = brnx::RackEngine;

// The processor's three cross-fading engines and the output stage, driven by patches. Knob
// values always glide with a 0.5 s time constant. Audio thread only; allocates only when made
// and prepared.
class PatchEngineSet
{
public:
    void prepare (double sampleRate) { set.prepare (sampleRate); }

    // Every engine to idle, then the first plays the patch at once.
    void setEnginesNow (const BrannixPatch& patch) { set.setEnginesNow (toChainSpec (patch)); }

    // The active engine releases (input fading over fadeSeconds, output ringing for tailSeconds)
    // while a free one fades the patch in.
    void crossFadeTo (const BrannixPatch& patch, float fadeSeconds, float tailSeconds)
    {
        set.crossFadeTo (toChainSpec (patch), fadeSeconds, tailSeconds);
    }

    // Same chain, new values: the active engine's knobs glide to them.
    void updateValues (const BrannixPatch& patch) { set.updateValues (toChainSpec (patch), knobGlideSeconds); }

    // One host block, in place when the outputs are the inputs.
    void processPatchEngines (const float* inL, const float* inR, float* outL, float* outR, int numSamples,
                              double bpm, double ppqPosition, bool playing)
    {
        set.processEngines (inL, inR, outL, outR, numSamples, bpm, ppqPosition, playing);
    }

    // Smoothed RMS of the output after the last block (linear).
    float getOutputLevel() const noexcept { return set.getOutputLevel(); }
    float getMatchGain() const noexcept { return set.getMatchGain(); }
    float getMatchTarget() const noexcept { return set.getMatchTarget(); }
    const PatchEngine& getEngine (int index) const noexcept { return set.getEngine (index); }

private:
    // The library's glide is three time constants long: 1.5 s gives the patch's fixed 0.5 s.
    static constexpr float knobGlideSeconds = 1.5f;

    brnx::RackEngineSet set;
};

} // namespace brannix
