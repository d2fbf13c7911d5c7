#pragma once

#include "plugins/brannix/engine/BrannixPatch.h"

#include <juce_data_structures/juce_data_structures.h>

// The "Patch" element of the host state.
namespace brannix
{

// "numSlots", "hue", "spread", "heat", "rollId", "orderId", "seed", then one "Slot" child per
// slot in chain order with "type", "variant" and "u0".."u3".
juce::ValueTree writePatch (const BrannixPatch& patch);

// Fills target only from a "Patch" with at least one child (the first six count, whatever their
// type). Missing or unreadable numbers take their defaults; types, variants, values and heat are
// clamped into range. rollId reads 1 (a state load gives it a new one), applyImmediately false.
bool readPatch (const juce::ValueTree& element, BrannixPatch& target);

} // namespace brannix
