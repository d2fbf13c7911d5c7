#pragma once

#include "shared/effects/ChainSpec.h"

namespace brannix
{

constexpr int maxPatchSlots = 6;

// One effect of a patch. Types are the effect library's numbers, values its 0..1 knob values.
struct PatchSlot
{
    int type = 6; // the reverb
    int variant = 0;
    float values[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
};

// The whole sound: a fixed-size value, copied between the processor, the audio thread and the
// mirror view. rollId tells the audio thread "new patch", orderId "same patch, new order".
struct BrannixPatch
{
    int numSlots = 0;
    PatchSlot slots[maxPatchSlots] = {};
    float hue = 30.0f;    // degrees; mutations move it without wrapping
    float spread = 90.0f; // degrees, kept in 20..260 by mutations
    float heat = 0.0f;
    int rollId = 0;
    int orderId = 0;
    int seed = 0;               // the roll's first draw; its lowest bit turns the mirror view
    bool applyImmediately = false; // load a new rollId without a cross-fade
};

// The engines' view of the patch: the slots in use, none bypassed.
brnx::ChainSpec toChainSpec (const BrannixPatch& patch);

} // namespace brannix
