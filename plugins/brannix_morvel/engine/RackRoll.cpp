/*
 * Builds a new rack out of a roll plan and whatever the settings keep from the current one, or
 * nudges an existing rack in place. In a roll, kept slots are collected and counted by type first,
 * then new slots fill the gaps from the plan and, once it runs out, from random picks. The shared
 * type counts hold new picks to at most two slots of a type. Both paths draw from the caller's
 * generator, so adding, removing or reordering a draw changes what a given seed produces.
 */
#include "plugins/brannix_morvel/engine/RackRoll.h"

#include "shared/effects/EffectSpec.h"
#include "shared/effects/RollPlanner.h"

#include <algorithm>
#include <cmath>

namespace morvel
{

void randomiseKnobs (RackSlot& slot, juce::Random& random, float heat, const bool* knobLocks)
{
    brnx::randomiseKnobValues (slot.values, random, heat, knobLocks);
}

RackState rollRack (const RackState& current, juce::Random& random, float heat, const Settings& settings,
                    int& nextSerial)
{
    // A heat that is not finite counts as 0, so it cannot reach the planner or the swap chance
    // below.
    const float h = std::isfinite (heat) ? std::clamp (heat, 0.0f, 1.0f) : 0.0f;
    const auto plan = brnx::planRoll (random, h);

    RackState rack;
    rack.heat = h;
    rack.rollNumber = current.rollNumber + 1;
    rack.seed = plan.seed;
    int perType[brnx::numEffectTypes] = {};

    RackSlot kept[maxSlots];
    int keptPosition[maxSlots] = {};
    int numKept = 0;
    for (int i = 0; i < std::clamp (current.numSlots, 0, maxSlots); ++i)
    {
        const auto& slot = current.slots[i];
        if (settings.keepLockedFx && slot.locked)
        {
            kept[numKept] = slot;
        }
        else if (settings.keepLockedValues && anyKnobLocked (slot))
        {
            RackSlot copy = slot;
            // The slot keeps its type, serial and locked knobs, but its variant is drawn anew
            // along with the open knobs.
            copy.variant = random.nextInt (brnx::getEffectSpec (copy.type).variantCount);
            randomiseKnobs (copy, random, h, copy.knobLocks);
            kept[numKept] = copy;
        }
        else
        {
            continue;
        }
        // Counted before any new slot is made, so that kept slots use up their type's allowance of
        // two.
        ++perType[std::clamp (kept[numKept].type, 0, brnx::numEffectTypes - 1)];
        keptPosition[numKept++] = i;
    }

    int nextPlanEntry = 0;
    auto makeNewSlot = [&]
    {
        RackSlot slot;
        slot.serial = nextSerial == 0 ? 1 : nextSerial;
        nextSerial = slot.serial + 1;

        // Skips plan entries whose type is already full; they are dropped for good, not saved for
        // later.
        while (nextPlanEntry < plan.count && perType[plan.slots[nextPlanEntry].type] >= 2)
            ++nextPlanEntry;

        if (nextPlanEntry < plan.count)
        {
            const auto& entry = plan.slots[nextPlanEntry++];
            slot.type = entry.type;
            slot.variant = entry.variant;
            std::copy (std::begin (entry.values), std::end (entry.values), slot.values);
        }
        else
        {
            int t = random.nextInt (16);
            // Steps to the next type with room, wrapping from 15 to 0. It ends because a rack of
            // six can fill at most three types.
            while (perType[t] >= 2)
                t = (t + 1) % 16;
            slot.type = t;
            slot.variant = random.nextInt (brnx::getEffectSpec (t).variantCount);
            randomiseKnobs (slot, random, h, nullptr);
        }
        ++perType[slot.type];
        return slot;
    };

    // The slot count stays that of the current rack, not the plan's. With four slots and only
    // position 1 kept, the result is new, kept, new, new.
    if (settings.keepOrder && current.numSlots >= minSlots)
    {
        rack.numSlots = std::min (current.numSlots, maxSlots);
        int k = 0;
        for (int pos = 0; pos < rack.numSlots; ++pos)
        {
            // Kept positions were gathered in ascending order, so one cursor is enough.
            if (k < numKept && keptPosition[k] == pos)
                rack.slots[pos] = kept[k++];
            else
                rack.slots[pos] = makeNewSlot();
        }
        return rack;
    }

    // Makes room for all kept slots: a plan of 4 with 5 kept slots gives 5.
    const int n = std::clamp (std::max (plan.count, numKept), minSlots, maxSlots);
    rack.numSlots = n;
    for (int i = 0; i < n; ++i)
        rack.slots[i] = i < numKept ? kept[i] : makeNewSlot();

    brnx::sortByPositionWithJitter (rack.slots, n, random, [] (const RackSlot& s) { return s.type; });

    // The chance grows with heat, from 0.12 at 0 to 0.52 at 1. Both picks may be the same slot,
    // which changes nothing.
    if (0.4f * h + 0.12f > random.nextFloat())
    {
        const int a = random.nextInt (n);
        const int b = random.nextInt (n);
        std::swap (rack.slots[a], rack.slots[b]);
    }
    return rack;
}

bool mutateRack (RackState& rack, juce::Random& random, float amount, bool allowSwap)
{
    for (int i = 0; i < rack.numSlots; ++i)
    {
        auto& slot = rack.slots[i];
        for (int k = 0; k < 4; ++k)
        {
            // Drawn for locked knobs too, so locking one does not shift the draws of the others.
            const float u = random.nextFloat();
            // With amount 0.2, a draw of 0.75 adds 0.1.
            if (! slot.locked && ! slot.knobLocks[k])
                slot.values[k] = std::clamp (slot.values[k] + (2.0f * u - 1.0f) * amount, 0.0f, 1.0f);
        }
    }

    if (allowSwap && rack.numSlots >= 2 && amount > 0.15f)
    {
        const float u = random.nextFloat();
        // An amount of 0.5 gives a chance of 0.35 * 0.6 = 0.21.
        if ((amount - 0.15f) * 0.6f > u)
        {
            const int k = random.nextInt (rack.numSlots - 1);
            // A locked neighbour cancels the swap without another try. The false returned then
            // does not mean that the values stayed the same.
            if (! rack.slots[k].locked && ! rack.slots[k + 1].locked)
            {
                std::swap (rack.slots[k], rack.slots[k + 1]);
                return true;
            }
        }
    }
    return false;
}

} // namespace morvel
