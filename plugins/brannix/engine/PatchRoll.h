#pragma once

#include "plugins/brannix/engine/BrannixPatch.h"

#include <juce_core/juce_core.h>

// Rolls and mutations of a patch. The order of the generator's draws is part of the behaviour:
// the same generator state and inputs always give the same patch. Any thread; the processor
// calls them under its patch lock.
namespace brannix
{

// A new patch from the effect library's roll plan: 3..6 slots, then hue and spread from the
// plan's last two draws. orderId 0, applyImmediately false.
BrannixPatch planRoll (juce::Random& random, int rollId, float heat);

// One mutation step: every value moves by up to ±amount, the colours drift, and above 0.15 two
// neighbouring slots may swap (orderId then goes up by one).
void mutatePatch (BrannixPatch& patch, juce::Random& random, float amount);

} // namespace brannix
