/*
 * Runs a chain of effects in place on a faded copy of the input and adds the result to the
 * caller's sums. load sets up the slots and starts the sound, updateValues moves its targets, and
 * release or fadeOut brings it down to idle, where processChain returns at once. Gains and knobs
 * chase their targets inside processChain, so a fade advances only as blocks are processed.
 * prepare comes first, as the step sizes are taken from the sample rate.
 */
#include "shared/effects/RackEngine.h"

#include "shared/effects/EffectFactory.h"
#include "shared/effects/EffectSpec.h"

#include <algorithm>
#include <cmath>

namespace brnx
{

namespace
{
// Moves v one step towards target, never past it.
inline void approach (float& v, float target, float step) noexcept
{
    if (v < target)
        v = std::min (v + step, target);
    else if (v > target)
        v = std::max (v - step, target);
}
} // namespace

RackEngine::RackEngine()
{
    for (auto& set : effects)
        for (int type = 0; type < numEffectTypes; ++type)
            set[type] = makeEffect (type);
}

void RackEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto& set : effects)
        for (auto& fx : set)
            fx->prepare (sampleRate);
    fadeStep = (float) (1.0 / (0.03 * sampleRate));
    bypassStep = (float) (1.0 / (0.02 * sampleRate));
    state = idle;
    feedGain = feedTarget = outGain = outTarget = 0.0f;
}

void RackEngine::load (const ChainSpec& chainSpec, float fadeSeconds)
{
    numSlots = std::clamp (chainSpec.count, 0, maxChainSlots);
    int seen[numEffectTypes] = {};
    for (int i = 0; i < numSlots; ++i)
    {
        const auto& slot = chainSpec.slots[i];
        const int type = std::clamp (slot.type, 0, numEffectTypes - 1);
        slotType[i] = type;
        // A later slot of a type already playing takes the second instance.
        slotInstance[i] = seen[type]++ == 0 ? 0 : 1;
        slotVariant[i] = slot.variant;
        // Knobs and bypass start on their targets, so a new chain opens without a glide.
        for (int k = 0; k < 4; ++k)
            knobs[i][k] = knobTargets[i][k] = slot.values[k];
        activeGain[i] = activeTarget[i] = slot.bypassed ? 0.0f : 1.0f;
        effects[slotInstance[i]][type]->reset();
    }

    // The share of its remaining distance a knob covers in one processChain call: with calls of 32
    // samples, a time constant of half a second, about 0.00133 at 48 kHz.
    knobCoefficient = (float) (1.0 - std::exp (-32.0 / (0.5 * sampleRate)));
    state = active;
    feedGain = feedTarget = 1.0f;
    outTarget = 1.0f;
    outGain = fadeSeconds > 0.0f ? 0.0f : 1.0f;
    tailSamples = 0;
    fadeStep = (float) (1.0 / (std::max (fadeSeconds, 0.001f) * sampleRate));
}

void RackEngine::updateValues (const ChainSpec& chainSpec, float coefficient)
{
    knobCoefficient = coefficient;
    // Only values and bypass follow; types, variants and the slot count stay as loaded, and slots
    // beyond either count are left alone.
    const int n = std::min (numSlots, std::clamp (chainSpec.count, 0, maxChainSlots));
    for (int i = 0; i < n; ++i)
    {
        for (int k = 0; k < 4; ++k)
            knobTargets[i][k] = chainSpec.slots[i].values[k];
        activeTarget[i] = chainSpec.slots[i].bypassed ? 0.0f : 1.0f;
    }
}

void RackEngine::stop()
{
    state = idle;
    feedGain = feedTarget = outGain = outTarget = 0.0f;
}

void RackEngine::fadeOut()
{
    state = fadingOut;
    feedTarget = outTarget = 0.0f;
    fadeStep = (float) (1.0 / (0.03 * sampleRate));
}

// Only the input is faded here: outTarget stays, so the tails ring on until processChain has
// counted tailSamples down and calls fadeOut. With 96 samples and blocks of 32 that happens in the
// third call.
void RackEngine::release (int newTailSamples, float fadeSeconds)
{
    state = releasing;
    feedTarget = 0.0f;
    tailSamples = newTailSamples;
    fadeStep = (float) (1.0 / (std::max (fadeSeconds, 0.001f) * sampleRate));
}

void RackEngine::processChain (const float* inL, const float* inR, float* sumL, float* sumR, int n,
                               const TransportInfo& transport)
{
    if (state == idle)
        return;

    for (int i = 0; i < numSlots; ++i)
        for (int k = 0; k < 4; ++k)
            knobs[i][k] += (knobTargets[i][k] - knobs[i][k]) * knobCoefficient;

    for (int s = 0; s < n; ++s)
    {
        approach (feedGain, feedTarget, fadeStep);
        workL[s] = inL[s] * feedGain;
        workR[s] = inR[s] * feedGain;
    }

    float dryL[32], dryR[32];
    for (int i = 0; i < numSlots; ++i)
    {
        float values[4];
        for (int k = 0; k < 4; ++k)
            values[k] = mapKnobValue (slotType[i], k, knobs[i][k]);

        // A bypassed slot's effect keeps running, so its tail is still there when it returns.
        const bool fading = activeGain[i] < 1.0f || activeTarget[i] < 1.0f;
        // The effect works in place, so the dry signal is kept whenever the slot is not fully on;
        // at gain 0 the blend below gives it back unchanged. The size of these copies limits n to
        // 32.
        if (fading)
        {
            std::copy (workL, workL + n, dryL);
            std::copy (workR, workR + n, dryR);
        }

        effects[slotInstance[i]][slotType[i]]->process (workL, workR, n, values, knobs[i], slotVariant[i], transport);

        if (fading)
        {
            for (int s = 0; s < n; ++s)
            {
                approach (activeGain[i], activeTarget[i], bypassStep);
                workL[s] = dryL[s] + (workL[s] - dryL[s]) * activeGain[i];
                workR[s] = dryR[s] + (workR[s] - dryR[s]) * activeGain[i];
            }
        }
    }

    for (int s = 0; s < n; ++s)
    {
        approach (outGain, outTarget, fadeStep);
        sumL[s] += workL[s] * outGain;
        sumR[s] += workR[s] * outGain;
    }

    if (state == releasing)
    {
        tailSamples -= n;
        if (tailSamples <= 0)
            fadeOut();
    }
    // approach lands exactly on its target, so outGain does reach 0 and the chain goes idle.
    if (state == fadingOut && outGain <= 0.0f)
        stop();
}

} // namespace brnx
