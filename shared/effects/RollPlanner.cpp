/*
 * Turns random draws and a heat from 0 to 1 into effect chains. planRoll settles slot count and
 * cost budget, picks types from a shuffled order, sorts them by jittered position and then draws
 * variants, knob values and colour figures. More heat means more slots, a larger budget, likelier
 * repeats and swaps, and wider knob values. The other functions rate a chain's cost and derive
 * heat or mutation amount from elapsed time or a mode.
 */
#include "shared/effects/RollPlanner.h"

#include "shared/effects/EffectSpec.h"

#include <algorithm>
#include <cmath>

namespace brnx
{

float chainComplexity (const ChainSpec& chainSpec)
{
    int cost = 0;
    for (int i = 0; i < std::clamp (chainSpec.count, 0, maxChainSlots); ++i)
        cost += getEffectSpec (chainSpec.slots[i].type).cost;
    // A total cost of 9 or more counts as full complexity; 3 gives about 0.33.
    return std::clamp ((float) cost / 9.0f, 0.0f, 1.0f);
}

std::array<int, 16> shuffle16 (juce::Random& random)
{
    std::array<int, 16> order {};
    for (int k = 0; k < 16; ++k)
        order[(size_t) k] = k;
    for (int k = 15; k >= 1; --k)
        std::swap (order[(size_t) k], order[(size_t) random.nextInt (k + 1)]);
    return order;
}

void randomiseKnobValues (float* values, juce::Random& random, float heat, const bool* knobLocks)
{
    const float spreadFactor = 1.0f + 0.9f * std::clamp (heat, 0.0f, 1.0f);
    for (int k = 0; k < 4; ++k)
    {
        const float u = random.nextFloat();
        // At heat 0 the draw passes unchanged; at heat 1 a draw of 0.9 becomes 1.26 and is cut to
        // 1, so values gather at both ends.
        const float v = std::clamp ((u - 0.5f) * spreadFactor + 0.5f, 0.0f, 1.0f);
        if (knobLocks == nullptr || ! knobLocks[k])
            values[k] = v;
    }
}

// Two types can change places only if their positions are less than 0.3 apart.
float positionKey (int type, juce::Random& random)
{
    return getEffectSpec (type).position + 0.3f * random.nextFloat();
}

ChainSpec planRoll (juce::Random& random, float heat)
{
    ChainSpec plan;
    // std::clamp would let a NaN through, so it is caught first.
    const float h = std::isnan (heat) ? 0.0f : std::clamp (heat, 0.0f, 1.0f);
    plan.seed = random.nextInt();
    plan.heat = h;

    // Rounding to nearest, ties to even.
    const int twoH = (int) std::nearbyint (2.0f * h);
    // Heat 0 gives 3 or 4 slots, 0.5 gives 3 to 5, and 1 gives 4 to 6.
    const int base = h <= 0.5f ? 3 : 4;
    const int range = h <= 0.5f ? twoH + 2 : twoH + 1;
    const int count = base + random.nextInt (range);

    // One roll in twenty gets a budget of 99; the others get from 4 at heat 0 to 12 at heat 1.
    int budget = random.nextInt (20) == 0 ? 99 : (int) std::nearbyint (8.0f * h) + 4;
    const auto order = shuffle16 (random);

    const float repeatChance = 0.25f * h + 0.08f;
    const float swapChance = 0.4f * h + 0.12f;

    int chosen[maxChainSlots] = {};
    int size = 0;
    int timesChosen[numEffectTypes] = {};

    // One budget unit stays reserved per slot still needed to reach three.
    auto tryAppend = [&] (int type)
    {
        const int cost = getEffectSpec (type).cost;
        // A type fits twice at most, matching the two instances RackEngine owns. With a budget of
        // 4, the first pick may cost at most 2.
        if (timesChosen[type] < 2 && cost + std::max (2 - size, 0) <= budget)
        {
            chosen[size++] = type;
            ++timesChosen[type];
            budget -= cost;
        }
    };

    // The chain can end shorter than count if too few candidates fit the budget. The inner break
    // stops a repeat that filled the last slot from being followed by one type too many.
    for (int i = 0; size < count && i < 16; ++i)
    {
        if (size > 0)
        {
            const float u = random.nextFloat();
            if (repeatChance > u)
            {
                tryAppend (chosen[random.nextInt (size)]);
                if (size == count)
                    break;
            }
        }
        tryAppend (order[(size_t) i]);
    }

    sortByPositionWithJitter (chosen, size, random, [] (int type) { return type; });

    // The chance is drawn before size is tested, so an empty plan uses that draw too. Equal
    // indices leave the order as it is.
    if (swapChance > random.nextFloat() && size > 0)
    {
        const int a = random.nextInt (size);
        const int b = random.nextInt (size);
        std::swap (chosen[a], chosen[b]);
    }

    plan.count = size;
    for (int i = 0; i < size; ++i)
    {
        auto& slot = plan.slots[i];
        slot.type = chosen[i];
        slot.variant = random.nextInt (getEffectSpec (chosen[i]).variantCount);
        randomiseKnobValues (slot.values, random, h, nullptr);
    }

    plan.hue = 360.0f * random.nextFloat();
    plan.spread = 40.0f + 60.0f * h + 160.0f * random.nextFloat();
    return plan;
}

float mutateAmountForHold (float heldSeconds)
{
    // Written as a negation so that NaN as well as negative times give the minimum. A hold of 1.25
    // s gives 0.115.
    if (! (heldSeconds >= 0.0f))
        return 0.04f;
    const float x = std::min (1.0f, heldSeconds / 2.5f);
    return 0.04f + 0.3f * x * x;
}

float fixedHeat (int heatMode)
{
    switch (heatMode)
    {
        case 2: return 0.5f;
        case 3: return 1.0f;
        default: return 0.0f;
    }
}

float autoHeat (float lastHeat, double secondsSinceLastRoll)
{
    const double dt = std::max (secondsSinceLastRoll, 0.0);
    // A last heat of 0.6 after 1 s decays to about 0.43 and gains 0.22 for the quick repeat,
    // giving 0.65.
    double heat = lastHeat * std::exp (-dt / 3.0);
    if (dt < 1.2)
        heat += 0.22;
    if (! std::isfinite (heat))
        return 0.0f;
    return (float) std::clamp (heat, 0.0, 1.0);
}

} // namespace brnx
