#pragma once

#include "shared/effects/ChainSpec.h"
#include "shared/effects/Effect.h"

#include <memory>

namespace brnx
{

// One complete effect chain with its own input feed and output fade, so that a chain being
// replaced rings out while the next fades in. It owns two instances of every effect type, so a
// chain can hold any type twice. Audio thread only; allocates only when constructed and prepared.
class RackEngine
{
public:
    enum State
    {
        idle = 0,
        active = 1,
        releasing = 2,
        fadingOut = 3
    };

    RackEngine();

    void prepare (double newSampleRate);

    // Plays the chain: knobs jump to its values, the output fades in over fadeSeconds (at once
    // for 0).
    void load (const ChainSpec& chainSpec, float fadeSeconds);

    // New knob and bypass targets for the same structure; coefficient is the share of the way
    // covered per 32-sample step.
    void updateValues (const ChainSpec& chainSpec, float coefficient);

    // Adds this engine's output for n <= 32 samples into the sums.
    void processChain (const float* inL, const float* inR, float* sumL, float* sumR, int n,
                       const TransportInfo& transport);

    void stop();
    void fadeOut();
    void release (int newTailSamples, float fadeSeconds);

    int getState() const noexcept { return state; }
    float getFeedGain() const noexcept { return feedGain; }
    float getOutGain() const noexcept { return outGain; }
    int getSlotInstance (int slot) const noexcept { return slotInstance[slot]; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    std::unique_ptr<Effect> effects[2][16];
    int slotType[maxChainSlots] = {};
    int slotInstance[maxChainSlots] = {};
    int slotVariant[maxChainSlots] = {};
    float knobs[maxChainSlots][4] = {};
    float knobTargets[maxChainSlots][4] = {};
    float activeGain[maxChainSlots] = {};
    float activeTarget[maxChainSlots] = {};
    float bypassStep = 0.001f;
    int numSlots = 0;
    float knobCoefficient = 0.0f;
    double sampleRate = 48000.0;
    int state = idle;
    float feedGain = 0.0f, feedTarget = 0.0f;
    float outGain = 0.0f, outTarget = 0.0f;
    float fadeStep = 0.001f;
    int tailSamples = 0;
    float workL[32] = {};
    float workR[32] = {};
};

} // namespace brnx
