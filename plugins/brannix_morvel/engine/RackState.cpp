/*
 * Holds the edits and queries on a rack and its translation into the chain spec for the effects.
 * Edits check position, type and count first, and return false with the rack and serial counter
 * untouched when they refuse. Added or replaced slots come from makeSlot with no mirror index, so
 * assignMirrorIndices has to run afterwards to give them one. Slots from numSlots upwards are
 * spare, and the count must stay within maxSlots for the loops to remain inside the array.
 */
#include "plugins/brannix_morvel/engine/RackState.h"

#include "shared/effects/EffectSpec.h"
#include "shared/effects/RollPlanner.h"

#include <algorithm>
#include <cmath>

namespace morvel
{

namespace
{
bool inRange (const RackState& rack, int pos) { return pos >= 0 && pos < rack.numSlots; }
bool isType (int type) { return type >= 0 && type < brnx::numEffectTypes; }
} // namespace

// Leaves serials, locks and mirror indices as they are; assignMirrorIndices deals with bad or
// repeated mirror indices itself.
void RackState::sanitize()
{
    numSlots = std::clamp (numSlots, 0, maxSlots);
    heat = std::isfinite (heat) ? std::clamp (heat, 0.0f, 1.0f) : 0.0f;

    for (int i = 0; i < numSlots; ++i)
    {
        RackSlot& slot = slots[i];
        slot.type = std::clamp (slot.type, 0, brnx::numEffectTypes - 1);
        // Must follow the type clamp, since the type decides how many variants there are.
        slot.variant = std::clamp (slot.variant, 0, brnx::getEffectSpec (slot.type).variantCount - 1);
        for (auto& v : slot.values)
            v = std::isfinite (v) ? std::clamp (v, 0.0f, 1.0f) : 0.5f;
    }

    const int kept = brnx::keepSlotsEachTypeCanPlay (slots, numSlots, [] (const RackSlot& s) { return s.type; });
    numSlots = kept;
    // Resets the spare slots so that no dropped slot's data lingers behind the count.
    for (int i = kept; i < maxSlots; ++i)
        slots[i] = RackSlot();
}

RackSlot makeSlot (int type, int& nextSerial)
{
    RackSlot slot;
    slot.type = type;
    slot.variant = type == 5 ? 3 : 0;
    for (auto& v : slot.values)
        v = 0.5f;
    slot.serial = nextSerial == 0 ? 1 : nextSerial;
    nextSerial = slot.serial + 1;
    return slot;
}

int countType (const RackState& rack, int type)
{
    int count = 0;
    for (int i = 0; i < rack.numSlots; ++i)
        if (rack.slots[i].type == type)
            ++count;
    return count;
}

bool canAddType (const RackState& rack, int type)
{
    if (rack.numSlots >= maxSlots)
        return false;
    if (rack.numSlots == 0)
        return true;
    // One slot of the type may exist already, which makes two the limit: a rack of types 5, 5, 6
    // refuses another 5 but takes a 7.
    return countType (rack, type) <= 1;
}

bool addSlotOfType (RackState& rack, int type, int& nextSerial)
{
    if (! isType (type) || ! canAddType (rack, type))
        return false;
    rack.slots[rack.numSlots++] = makeSlot (type, nextSerial);
    return true;
}

bool removeSlotAt (RackState& rack, int pos)
{
    // Needs four slots or more, so that a removal never leaves fewer than minSlots.
    if (rack.numSlots < 4 || ! inRange (rack, pos))
        return false;
    for (int i = pos; i < rack.numSlots - 1; ++i)
        rack.slots[i] = rack.slots[i + 1];
    rack.slots[--rack.numSlots] = RackSlot();
    return true;
}

bool moveSlotTo (RackState& rack, int from, int to)
{
    if (! inRange (rack, from) || ! inRange (rack, to) || from == to)
        return false;
    // Copied out first because the shift overwrites its place. Moving 0 to 2 turns A B C D into B
    // C A D.
    const RackSlot moving = rack.slots[from];
    if (from < to)
        for (int i = from; i < to; ++i)
            rack.slots[i] = rack.slots[i + 1];
    else
        for (int i = from; i > to; --i)
            rack.slots[i] = rack.slots[i - 1];
    rack.slots[to] = moving;
    return true;
}

bool canSetSlotType (const RackState& rack, int pos, int type)
{
    if (! inRange (rack, pos))
        return false;
    // Keeping the present type is allowed even when two slots have it, as the count does not grow.
    if (rack.slots[pos].type == type)
        return true;
    return countType (rack, type) < 2;
}

bool replaceSlotType (RackState& rack, int pos, int type, int& nextSerial)
{
    // A change to the same type is refused here although canSetSlotType permits it, so the slot
    // keeps its knobs and no serial is spent.
    if (! isType (type) || ! canSetSlotType (rack, pos, type) || rack.slots[pos].type == type)
        return false;
    const RackSlot old = rack.slots[pos];
    RackSlot fresh = makeSlot (type, nextSerial);
    // Lock, mute and solo belong to the position and carry over; knob values, knob locks, variant
    // and serial start fresh.
    fresh.locked = old.locked;
    fresh.mute = old.mute;
    fresh.solo = old.solo;
    rack.slots[pos] = fresh;
    return true;
}

bool anyKnobLocked (const RackSlot& slot)
{
    return std::any_of (std::begin (slot.knobLocks), std::end (slot.knobLocks), [] (bool b) { return b; });
}

bool anySoloed (const RackState& rack)
{
    for (int i = 0; i < rack.numSlots; ++i)
        if (rack.slots[i].solo)
            return true;
    return false;
}

bool isSlotAudible (const RackState& rack, int pos)
{
    if (! inRange (rack, pos))
        return false;
    // One solo anywhere silences the slots without solo, and a slot that is both soloed and muted
    // is heard.
    if (anySoloed (rack))
        return rack.slots[pos].solo;
    return ! rack.slots[pos].mute;
}

// Compares the slots exactly, serials included, but ignores heat, seed, roll number and mirror
// indices.
bool racksEqual (const RackState& a, const RackState& b)
{
    if (a.numSlots != b.numSlots)
        return false;
    for (int i = 0; i < a.numSlots; ++i)
    {
        const auto& x = a.slots[i];
        const auto& y = b.slots[i];
        if (x.type != y.type || x.variant != y.variant || x.locked != y.locked || x.serial != y.serial
            || x.mute != y.mute || x.solo != y.solo)
            return false;
        for (int k = 0; k < 4; ++k)
            if (x.values[k] != y.values[k] || x.knobLocks[k] != y.knobLocks[k])
                return false;
    }
    return true;
}

// Looks only at types and variants in order, so knob, lock, mute or solo changes still count as
// the same structure.
bool sameStructure (const RackState& a, const RackState& b)
{
    if (a.numSlots != b.numSlots)
        return false;
    for (int i = 0; i < a.numSlots; ++i)
        if (a.slots[i].type != b.slots[i].type || a.slots[i].variant != b.slots[i].variant)
            return false;
    return true;
}

MirrorLayout makeMirrorLayout (juce::Random& random)
{
    MirrorLayout layout;
    const float r = random.nextFloat();
    // Sixteen angles 22.5 degrees apart share one offset below a full step: a draw of 0.5 gives
    // 11.25, 33.75 and so on up to 348.75.
    for (int k = 0; k < 16; ++k)
        layout.angles[k] = (float) k * 22.5f + r * 22.5f;
    const auto home = brnx::shuffle16 (random);
    const auto fallback = brnx::shuffle16 (random);
    std::copy (home.begin(), home.end(), layout.homeIndex);
    std::copy (fallback.begin(), fallback.end(), layout.fallbackOrder);
    return layout;
}

// Works in two passes, so that indices already held are reserved before new ones are handed out
// and existing slots keep their hue.
void assignMirrorIndices (RackState& rack, const MirrorLayout& layout)
{
    bool used[16] = {};
    for (int i = 0; i < rack.numSlots; ++i)
    {
        auto& index = rack.slots[i].mirrorIndex;
        // The first holder of a duplicate keeps it: indices 3, 3, 20 become 3, -1, -1.
        if (index < 0 || index > 15 || used[index])
            index = -1;
        else
            used[index] = true;
    }

    for (int i = 0; i < rack.numSlots; ++i)
    {
        auto& slot = rack.slots[i];
        if (slot.mirrorIndex != -1)
            continue;
        // The home index follows the type, so a second slot of the same type finds it taken and
        // moves to the first free fallback. With at most six slots for sixteen indices, one is
        // free.
        int candidate = layout.homeIndex[std::clamp (slot.type, 0, 15)];
        if (used[candidate])
        {
            for (int f : layout.fallbackOrder)
            {
                if (! used[f])
                {
                    candidate = f;
                    break;
                }
            }
        }
        slot.mirrorIndex = candidate;
        used[candidate] = true;
    }
}

brnx::ChainSpec makeChainSpec (const RackState& rack)
{
    brnx::ChainSpec chainSpec;
    chainSpec.count = std::clamp (rack.numSlots, 0, maxSlots);
    for (int i = 0; i < chainSpec.count; ++i)
    {
        auto& slot = chainSpec.slots[i];
        slot.type = rack.slots[i].type;
        slot.variant = rack.slots[i].variant;
        std::copy (std::begin (rack.slots[i].values), std::end (rack.slots[i].values), slot.values);
        // Silent slots stay in the chain as bypassed, so chain positions keep matching rack
        // positions.
        slot.bypassed = ! isSlotAudible (rack, i);
    }
    chainSpec.heat = rack.heat;
    chainSpec.seed = rack.seed;
    return chainSpec;
}

} // namespace morvel
