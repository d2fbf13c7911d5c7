/*
 * Tests the rules a rack keeps when it is edited or repaired: no removal below three slots, no
 * more than six, at most two of a type, values from 0 to 1 and no gaps between slots. Sanitising
 * is fed broken data, the edit functions run from a table of accepted and refused cases, and the
 * rest covers new slots, what is audible and the mirror indices. Small helpers reduce a rack to
 * its list of types or serials, so one comparison checks count and order together.
 */
#include "plugins/brannix_morvel/engine/RackState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace morvel;

namespace
{
// A rack of the given types with serials 1, 2, 3, ...
RackState rackOf (std::initializer_list<int> types)
{
    RackState rack;
    int serial = 1;
    for (int t : types)
        rack.slots[rack.numSlots++] = makeSlot (t, serial);
    return rack;
}

std::vector<int> typesOf (const RackState& rack)
{
    std::vector<int> types;
    for (int i = 0; i < rack.numSlots; ++i)
        types.push_back (rack.slots[i].type);
    return types;
}

std::vector<int> serialsOf (const RackState& rack)
{
    std::vector<int> serials;
    for (int i = 0; i < rack.numSlots; ++i)
        serials.push_back (rack.slots[i].serial);
    return serials;
}
} // namespace

TEST (RackState, SanitizeKeepsALiveRackValid)
{
    RackState rack;
    // Seven is more than the six slots filled here. Of the types, the third 2 is one too many and
    // goes, 20 is brought down to 15 and -1 up to 0.
    rack.numSlots = 7;
    const int types[6] = { 2, 2, 2, 5, 20, -1 };
    for (int i = 0; i < 6; ++i)
    {
        rack.slots[i].type = types[i];
        rack.slots[i].serial = i + 10;
    }
    rack.slots[0].variant = 9;
    rack.slots[1].values[2] = std::nanf ("");
    rack.slots[3].values[0] = std::numeric_limits<float>::infinity();
    rack.slots[3].values[1] = 1.7f;
    rack.heat = std::nanf ("");
    rack.sanitize();

    EXPECT_EQ (typesOf (rack), (std::vector<int> { 2, 2, 5, 15, 0 }));
    EXPECT_EQ (serialsOf (rack), (std::vector<int> { 10, 11, 13, 14, 15 })); // kept slots close up
    EXPECT_EQ (rack.slots[0].variant, 2);
    // NaN and infinity become the middle value 0.5, while 1.7 is finite and clamps to 1.
    EXPECT_EQ (rack.slots[1].values[2], 0.5f);
    // This slot was at index 3 before the third 2 was dropped.
    EXPECT_EQ (rack.slots[2].values[0], 0.5f);
    EXPECT_EQ (rack.slots[2].values[1], 1.0f);
    EXPECT_EQ (rack.slots[5].type, 6); // default slot after the kept ones
    EXPECT_EQ (rack.slots[5].serial, 0);
    EXPECT_EQ (rack.heat, 0.0f); // a heat that is no number must not reach the next roll

    // Infinity counts as no number and gives 0, unlike the finite 3.0, which clamps to 1.
    RackState hot;
    hot.heat = std::numeric_limits<float>::infinity();
    hot.sanitize();
    EXPECT_EQ (hot.heat, 0.0f);
    hot.heat = 3.0f;
    hot.sanitize();
    EXPECT_EQ (hot.heat, 1.0f);
}

TEST (RackState, EditPrimitives)
{
    const auto abcd = rackOf ({ 0, 2, 7, 6 });
    struct Case
    {
        const char* name;
        std::function<bool (RackState&)> edit;
        RackState start;
        bool accepted;
        std::vector<int> serials;
    };
    // Shared by the cases in table order and used up by accepted edits alone: the second delay
    // gets 100 and the last replacement 101, because the refused ones between take no number.
    int serial = 100;
    // In the first case slot 1 is taken out and put back at index 2, so 1, 2, 3, 4 becomes 2, 3,
    // 1, 4.
    const Case cases[] = {
        { "move 0 to 2", [] (RackState& r) { return moveSlotTo (r, 0, 2); }, abcd, true, { 2, 3, 1, 4 } },
        { "move 3 to 1", [] (RackState& r) { return moveSlotTo (r, 3, 1); }, abcd, true, { 1, 4, 2, 3 } },
        { "move onto itself", [] (RackState& r) { return moveSlotTo (r, 1, 1); }, abcd, false, { 1, 2, 3, 4 } },
        { "move out of range", [] (RackState& r) { return moveSlotTo (r, 0, 4); }, abcd, false, { 1, 2, 3, 4 } },
        { "remove first of four", [] (RackState& r) { return removeSlotAt (r, 0); }, abcd, true, { 2, 3, 4 } },
        { "remove from three", [] (RackState& r) { return removeSlotAt (r, 0); }, rackOf ({ 0, 2, 7 }), false, { 1, 2, 3 } },
        { "remove out of range", [] (RackState& r) { return removeSlotAt (r, 4); }, abcd, false, { 1, 2, 3, 4 } },
        { "add a third delay", [&] (RackState& r) { return addSlotOfType (r, 5, serial); }, rackOf ({ 5, 5, 2 }), false, { 1, 2, 3 } },
        { "add a second delay", [&] (RackState& r) { return addSlotOfType (r, 5, serial); }, rackOf ({ 5, 1, 2 }), true, { 1, 2, 3, 100 } },
        { "add to six", [&] (RackState& r) { return addSlotOfType (r, 4, serial); }, rackOf ({ 0, 1, 2, 3, 5, 6 }), false, { 1, 2, 3, 4, 5, 6 } },
        { "add an unknown type", [&] (RackState& r) { return addSlotOfType (r, 16, serial); }, abcd, false, { 1, 2, 3, 4 } },
        { "replace by a type present twice", [&] (RackState& r) { return replaceSlotType (r, 2, 5, serial); }, rackOf ({ 5, 5, 2 }), false, { 1, 2, 3 } },
        { "replace by its own type", [&] (RackState& r) { return replaceSlotType (r, 0, 5, serial); }, rackOf ({ 5, 5, 2 }), false, { 1, 2, 3 } },
        { "replace", [&] (RackState& r) { return replaceSlotType (r, 2, 9, serial); }, rackOf ({ 5, 5, 2 }), true, { 1, 2, 101 } },
    };
    for (const auto& c : cases)
    {
        auto rack = c.start;
        EXPECT_EQ (c.edit (rack), c.accepted) << c.name;
        EXPECT_EQ (serialsOf (rack), c.serials) << c.name;
        // A refused edit must leave the whole rack alone, not just its order.
        if (! c.accepted)
        {
            EXPECT_TRUE (racksEqual (rack, c.start)) << c.name;
        }
    }

    // The place freed at the end goes back to a default slot: type 6, serial 0.
    auto removed = abcd;
    removeSlotAt (removed, 0);
    EXPECT_EQ (removed.slots[3].serial, 0);
    EXPECT_EQ (removed.slots[3].type, 6);
}

TEST (RackState, NewSlotsAndReplacedSlots)
{
    int serial = 0;
    const auto delay = makeSlot (5, serial);
    EXPECT_EQ (delay.serial, 1); // 0 is never handed out
    EXPECT_EQ (serial, 2);
    // The starting variant depends on the type: 3 for type 5, 0 for type 2.
    EXPECT_EQ (delay.variant, 3);
    EXPECT_EQ (delay.values[3], 0.5f);
    EXPECT_EQ (makeSlot (2, serial).variant, 0);

    auto rack = rackOf ({ 0, 2, 7 });
    rack.slots[1].locked = rack.slots[1].mute = rack.slots[1].solo = true;
    rack.slots[1].knobLocks[2] = true;
    rack.slots[1].values[0] = 0.9f;
    ASSERT_TRUE (replaceSlotType (rack, 1, 12, serial));
    const auto& s = rack.slots[1];
    // Lock, mute and solo stay with the place, while knob locks and values belonged to the old
    // effect and start over.
    EXPECT_TRUE (s.locked && s.mute && s.solo);
    EXPECT_FALSE (anyKnobLocked (s));
    EXPECT_EQ (s.values[0], 0.5f);
}

TEST (RackState, SoloAndMuteDecideWhatIsHeard)
{
    auto rack = rackOf ({ 0, 2, 7, 6 });
    rack.slots[1].mute = true;
    EXPECT_TRUE (isSlotAudible (rack, 0));
    EXPECT_FALSE (isSlotAudible (rack, 1));
    // Index 4 is past the four slots in use and counts as silent.
    EXPECT_FALSE (isSlotAudible (rack, 4));

    rack.slots[2].solo = true;
    rack.slots[1].solo = true; // soloed and muted: solo wins
    EXPECT_FALSE (isSlotAudible (rack, 0));
    EXPECT_TRUE (isSlotAudible (rack, 1));
    EXPECT_TRUE (isSlotAudible (rack, 2));
    EXPECT_FALSE (isSlotAudible (rack, 3));

    const auto chainSpec = makeChainSpec (rack);
    EXPECT_EQ (chainSpec.count, 4);
    // Slot 0 is silent because others are soloed, and the chain spec carries that as a bypass.
    EXPECT_TRUE (chainSpec.slots[0].bypassed);
    EXPECT_FALSE (chainSpec.slots[2].bypassed);
}

TEST (RackState, MirrorIndices)
{
    juce::Random random (42);
    const auto layout = makeMirrorLayout (random);
    // A second generator with the same seed repeats the first draw, so the expected angle can be
    // worked out: r = 0.5 would give 67.5 + 11.25 = 78.75.
    juce::Random check (42);
    const float r = check.nextFloat();
    EXPECT_FLOAT_EQ (layout.angles[3], 3 * 22.5f + r * 22.5f);

    auto rack = rackOf ({ 5, 2, 5 });
    assignMirrorIndices (rack, layout);
    EXPECT_EQ (rack.slots[0].mirrorIndex, layout.homeIndex[5]);
    EXPECT_EQ (rack.slots[1].mirrorIndex, layout.homeIndex[2]);
    // The home index of type 5 went to slot 0, so slot 2 should get the first entry of the
    // fallback order that neither earlier slot holds.
    int firstFree = -1;
    for (int f : layout.fallbackOrder)
    {
        if (f != rack.slots[0].mirrorIndex && f != rack.slots[1].mirrorIndex)
        {
            firstFree = f;
            break;
        }
    }
    EXPECT_EQ (rack.slots[2].mirrorIndex, firstFree);

    // A moved slot keeps its mirror; a duplicate index is replaced on the second holder only.
    moveSlotTo (rack, 0, 2);
    const int moved = rack.slots[2].mirrorIndex;
    rack.slots[1].mirrorIndex = rack.slots[0].mirrorIndex;
    assignMirrorIndices (rack, layout);
    EXPECT_EQ (rack.slots[2].mirrorIndex, moved);
    EXPECT_NE (rack.slots[1].mirrorIndex, rack.slots[0].mirrorIndex);
}
