#pragma once

#include "plugins/brannix_morvel/engine/RackState.h"
#include "plugins/brannix_morvel/engine/Settings.h"

#include <juce_core/juce_core.h>

// Rolling and mutating a rack. Pure functions of their inputs and the generator's state; the
// order of draws is part of the behaviour.
namespace morvel
{

// New values for the slot's unlocked knobs (knobLocks may be null: none locked).
void randomiseKnobs (RackSlot& slot, juce::Random& random, float heat, const bool* knobLocks);

// A new rack from a roll plan, keeping what the settings say to keep. `current` is not changed;
// new slots take their serials from nextSerial.
RackState rollRack (const RackState& current, juce::Random& random, float heat, const Settings& settings,
                    int& nextSerial);

// Nudges every unlocked knob by up to +-amount; returns true when it swapped two neighbours.
bool mutateRack (RackState& rack, juce::Random& random, float amount, bool allowSwap);

} // namespace morvel
