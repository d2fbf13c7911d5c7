#pragma once

#include "shared/effects/ChainSpec.h"

#include <juce_core/juce_core.h>

#include <array>

// Random chains and the heat rule. The order of the generator's draws is part of the behaviour:
// the same generator state and inputs always give the same result. Only nextInt (n), nextInt ()
// and nextFloat () are used.
namespace brnx
{

// A permutation of 0..15: from the identity, entry k swaps with nextInt (k + 1), k = 15..1.
std::array<int, 16> shuffle16 (juce::Random& random);

// Draws all four knobs (a draw for every knob, locked or not) and sets the unlocked ones; higher
// heat spreads the values towards 0 and 1. knobLocks may be null.
void randomiseKnobValues (float* values, juce::Random& random, float heat, const bool* knobLocks);

// Sorts the entries by position of their type plus up to 0.3 of jitter (one draw per entry, in
// order), stable: an entry only moves past strictly larger keys. `items` is permuted alongside.
template <typename Item, typename TypeOf>
void sortByPositionWithJitter (Item* items, int count, juce::Random& random, TypeOf typeOf);

// The roll plan: slot count, budget, types, order, variants and values, then hue and spread.
ChainSpec planRoll (juce::Random& random, float heat);

// The mutation amount while a hold lasts: 0.04 growing to 0.34 after 2.5 s.
float mutateAmountForHold (float heldSeconds);

// Heat of modes 1..3 ("soft", "med", "carnage"); anything else 0.
float fixedHeat (int heatMode);

// Auto heat: the last heat decayed with a 3 s time constant, plus 0.22 for a quick repeat.
float autoHeat (float lastHeat, double secondsSinceLastRoll);

float positionKey (int type, juce::Random& random);

template <typename Item, typename TypeOf>
void sortByPositionWithJitter (Item* items, int count, juce::Random& random, TypeOf typeOf)
{
    float keys[maxChainSlots];
    for (int i = 0; i < count; ++i)
        keys[i] = positionKey (typeOf (items[i]), random);

    for (int i = 1; i < count; ++i)
    {
        const float key = keys[i];
        Item item = items[i];
        int j = i - 1;
        while (j >= 0 && keys[j] > key)
        {
            keys[j + 1] = keys[j];
            items[j + 1] = items[j];
            --j;
        }
        keys[j + 1] = key;
        items[j + 1] = item;
    }
}

} // namespace brnx
