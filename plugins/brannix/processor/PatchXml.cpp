/*
 * Turns a patch into a "Patch" tree and back, so that whatever the host hands over still yields
 * values in range. Writing bounds the slot count and stores floats as doubles. Reading goes
 * through the small number readers, which swap bad numbers for defaults, then clamps, then drops
 * slots the types cannot play. The work is done on a local patch that is copied out at the end, so
 * a rejected tree leaves the caller's patch as it was.
 */
#include "plugins/brannix/processor/PatchXml.h"

#include "shared/effects/EffectSpec.h"

#include <algorithm>
#include <cmath>

namespace brannix
{

namespace
{
// A number that is missing, or that is not finite once read, takes the fallback.
double readNumber (const juce::ValueTree& tree, const juce::Identifier& id, double fallback)
{
    if (! tree.hasProperty (id))
        return fallback;
    const double v = (double) tree.getProperty (id);
    return std::isfinite (v) ? v : fallback;
}

// The same as a float: a number too large for a float cannot be read either.
float readFloat (const juce::ValueTree& tree, const juce::Identifier& id, float fallback)
{
    const auto v = (float) readNumber (tree, id, fallback);
    return std::isfinite (v) ? v : fallback;
}

int readInt (const juce::ValueTree& tree, const juce::Identifier& id, int fallback)
{
    const double v = readNumber (tree, id, fallback);
    // The range is tested before the cast because converting a double outside int's range is
    // undefined. A stored 3000000000 gives the fallback, while 2.9 passes and is cut to 2.
    if (v < -2147483648.0 || v > 2147483647.0)
        return fallback;
    return (int) v;
}

const juce::Identifier valueIds[4] = { "u0", "u1", "u2", "u3" };
} // namespace

juce::ValueTree writePatch (const BrannixPatch& patch)
{
    juce::ValueTree element ("Patch");
    // The same clamped count goes into "numSlots" and drives the loop, so the property matches the
    // number of children and no index leaves the slot array.
    const int count = std::clamp (patch.numSlots, 0, maxPatchSlots);
    element.setProperty ("numSlots", count, nullptr);
    element.setProperty ("hue", (double) patch.hue, nullptr);
    element.setProperty ("spread", (double) patch.spread, nullptr);
    element.setProperty ("heat", (double) patch.heat, nullptr);
    element.setProperty ("rollId", patch.rollId, nullptr);
    element.setProperty ("orderId", patch.orderId, nullptr);
    element.setProperty ("seed", patch.seed, nullptr);

    for (int i = 0; i < count; ++i)
    {
        const auto& slot = patch.slots[i];
        juce::ValueTree child ("Slot");
        child.setProperty ("type", slot.type, nullptr);
        child.setProperty ("variant", slot.variant, nullptr);
        for (int k = 0; k < 4; ++k)
            child.setProperty (valueIds[k], (double) slot.values[k], nullptr);
        element.appendChild (child, nullptr);
    }
    return element;
}

bool readPatch (const juce::ValueTree& element, BrannixPatch& target)
{
    if (! element.isValid() || element.getType().toString() != "Patch" || element.getNumChildren() < 1)
        return false;

    BrannixPatch patch;
    // The children decide the count and "numSlots" is not read, so a tree without that property
    // still loads.
    patch.numSlots = std::min (element.getNumChildren(), maxPatchSlots);
    patch.hue = readFloat (element, "hue", 30.0f);
    patch.spread = readFloat (element, "spread", 90.0f);
    patch.heat = std::clamp (readFloat (element, "heat", 0.0f), 0.0f, 1.0f);
    patch.rollId = readInt (element, "rollId", 1);
    patch.orderId = readInt (element, "orderId", 0);
    patch.seed = readInt (element, "seed", 0);
    patch.applyImmediately = false;

    for (int i = 0; i < patch.numSlots; ++i)
    {
        const auto child = element.getChild (i);
        auto& slot = patch.slots[i];
        // The type has to be in range before the next line, which uses it to look up how many
        // variants exist.
        slot.type = std::clamp (readInt (child, "type", 6), 0, brnx::numEffectTypes - 1);
        slot.variant = std::clamp (readInt (child, "variant", 0), 0, brnx::getEffectSpec (slot.type).variantCount - 1);
        for (int k = 0; k < 4; ++k)
            slot.values[k] = std::clamp (readFloat (child, valueIds[k], 0.5f), 0.0f, 1.0f);
    }
    // Runs on clamped types, and its result becomes the slot count, which can therefore end up
    // below the number of children.
    patch.numSlots = brnx::keepSlotsEachTypeCanPlay (patch.slots, patch.numSlots, [] (const PatchSlot& s) { return s.type; });

    target = patch;
    return true;
}

} // namespace brannix
