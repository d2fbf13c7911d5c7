/*
 * Tests how racks are rolled and mutated from a seeded random generator. A rack is rolled or built
 * by hand, its locks or the settings are changed, and further rolls or mutations are checked
 * against it. Slots are followed by their serial: a kept slot keeps its number, while a new one
 * takes the next from a counter that the test passes by reference and carries from roll to roll.
 * Several checks run over many seeds, so that a rule is tested on a spread of outcomes and not on
 * one lucky draw.
 */
#include "plugins/brannix_morvel/engine/RackRoll.h"

#include "shared/effects/EffectSpec.h"

#include <gtest/gtest.h>

using namespace morvel;

namespace
{
// Rolls from an empty rack with default settings; serial moves on with the slots made, so
// successive calls hand out different numbers.
RackState rolled (int seed, float heat, int& serial)
{
    juce::Random random (seed);
    return rollRack (RackState(), random, heat, Settings(), serial);
}

void expectSameRack (const RackState& a, const RackState& b)
{
    EXPECT_TRUE (racksEqual (a, b));
    EXPECT_EQ (a.seed, b.seed);
    EXPECT_EQ (a.heat, b.heat);
}
} // namespace

TEST (RackRoll, OneGeneratorStateGivesOneRackAndMutation)
{
    // Two counters from the same start, since a shared one would give the second rack other
    // serials.
    int serialA = 1, serialB = 1;
    auto a = rolled (5, 0.6f, serialA);
    auto b = rolled (5, 0.6f, serialB);
    expectSameRack (a, b);
    EXPECT_EQ (a.rollNumber, 1);

    juce::Random ra (9), rb (9);
    EXPECT_EQ (mutateRack (a, ra, 0.3f, true), mutateRack (b, rb, 0.3f, true));
    expectSameRack (a, b);
}

TEST (RackRoll, RolledRacksStayWithinTheRules)
{
    // serial and rack live outside the loops, so each of the 1200 rolls works on the rack left by
    // the one before.
    int serial = 1;
    RackState rack;
    for (int seed = 1; seed <= 300; ++seed)
    {
        for (float heat : { 0.0f, 0.4f, 0.8f, 1.0f })
        {
            juce::Random random (seed);
            Settings settings;
            settings.keepOrder = seed % 3 == 0;
            // Lock something now and then so keeping and re-rolling mix.
            if (rack.numSlots > 0 && seed % 4 == 0)
                rack.slots[0].locked = true;
            if (rack.numSlots > 1 && seed % 5 == 0)
                rack.slots[1].knobLocks[2] = true;
            const int serialBefore = serial;
            rack = rollRack (rack, random, heat, settings, serial);

            ASSERT_GE (rack.numSlots, 3);
            ASSERT_LE (rack.numSlots, 6);
            int perType[16] = {};
            for (int i = 0; i < rack.numSlots; ++i)
            {
                const auto& s = rack.slots[i];
                ++perType[s.type];
                EXPECT_LT (s.variant, brnx::getEffectSpec (s.type).variantCount);
                EXPECT_GT (s.serial, 0);
                // Serials from serialBefore up were handed out in this roll, and such slots must
                // come without a mirror.
                if (s.serial >= serialBefore)
                {
                    EXPECT_EQ (s.mirrorIndex, -1);
                }
            }
            for (int t = 0; t < 16; ++t)
                ASSERT_LE (perType[t], 2) << "seed " << seed << " heat " << heat;
        }
    }
}

TEST (RackRoll, KeepOrderKeepsCountAndLockedPositions)
{
    int serial = 1;
    auto current = rolled (11, 1.0f, serial);
    // Slot index 3 gets locked below, so roll again until there are at least five slots. The mask
    // keeps the low 16 bits, which makes the next seed a non-negative int.
    while (current.numSlots < 5)
        current = rolled (current.seed & 0xffff, 1.0f, serial);
    current.slots[1].locked = true;
    current.slots[3].locked = true;
    Settings settings;
    settings.keepOrder = true;

    for (int seed = 0; seed < 50; ++seed)
    {
        juce::Random random (seed);
        const auto next = rollRack (current, random, 0.0f, settings, serial);
        ASSERT_EQ (next.numSlots, current.numSlots);
        EXPECT_EQ (next.slots[1].serial, current.slots[1].serial);
        EXPECT_EQ (next.slots[3].serial, current.slots[3].serial);
        EXPECT_EQ (next.slots[3].values[2], current.slots[3].values[2]);
        // Unlocked places are filled with new slots even when the order is kept.
        EXPECT_NE (next.slots[0].serial, current.slots[0].serial);
    }
}

TEST (RackRoll, KeepLockedValuesAloneKeepsSlotsWithALockedKnob)
{
    int serial = 1;
    RackState current;
    current.numSlots = 4;
    const int types[4] = { 5, 2, 6, 5 };
    for (int i = 0; i < 4; ++i)
        current.slots[i] = makeSlot (types[i], serial);
    current.slots[0].locked = true;          // no knob locked: not kept without keep-locked-fx
    current.slots[1].knobLocks[1] = true;
    current.slots[1].values[1] = 0.123f;
    current.slots[3].knobLocks[0] = true;
    current.slots[3].values[0] = 0.987f;

    Settings settings;
    settings.keepLockedFx = false;
    settings.keepLockedValues = true;
    int variantChanges = 0;
    for (int seed = 0; seed < 40; ++seed)
    {
        juce::Random random (seed);
        const auto next = rollRack (current, random, 0.5f, settings, serial);
        bool found1 = false, found3 = false, found0 = false;
        for (int i = 0; i < next.numSlots; ++i)
        {
            // Slots may have moved, so they are found by serial and not by position.
            const auto& s = next.slots[i];
            found0 |= s.serial == current.slots[0].serial;
            if (s.serial == current.slots[1].serial)
            {
                found1 = true;
                EXPECT_EQ (s.values[1], 0.123f);
            }
            if (s.serial == current.slots[3].serial)
            {
                found3 = true;
                EXPECT_EQ (s.values[0], 0.987f);
                variantChanges += s.variant != current.slots[3].variant ? 1 : 0;
            }
        }
        EXPECT_TRUE (found1 && found3) << seed;
        EXPECT_FALSE (found0) << seed;
    }
    // Over 40 rolls that is about 37 changes, so 30 leaves room for chance.
    EXPECT_GT (variantChanges, 30); // a new variant is drawn: 13 of 14 differ
}

TEST (RackRoll, AllLockedSixSlotsComeBackResorted)
{
    int serial = 1;
    RackState current;
    current.numSlots = 6;
    const int types[6] = { 6, 0, 15, 2, 5, 1 };
    for (int i = 0; i < 6; ++i)
    {
        current.slots[i] = makeSlot (types[i], serial);
        current.slots[i].locked = true;
    }
    juce::Random random (4);
    const auto next = rollRack (current, random, 0.0f, Settings(), serial);
    ASSERT_EQ (next.numSlots, 6);
    std::vector<int> before, after;
    for (int i = 0; i < 6; ++i)
    {
        before.push_back (current.slots[i].serial);
        after.push_back (next.slots[i].serial);
    }
    // before is already ascending, as the serials were handed out in slot order, so the result
    // alone needs sorting.
    std::sort (after.begin(), after.end());
    EXPECT_EQ (before, after);
}

TEST (RackRoll, MutationSwapsOnlyAboveTheThreshold)
{
    int serial = 1;
    auto rack = rolled (21, 1.0f, serial);
    juce::Random random (8);
    int swaps = 0;
    for (int i = 0; i < 2000; ++i)
        swaps += mutateRack (rack, random, 0.1f, true) ? 1 : 0;
    EXPECT_EQ (swaps, 0);

    const int steps = 40000;
    for (int i = 0; i < steps; ++i)
        swaps += mutateRack (rack, random, 0.34f, true) ? 1 : 0;
    // That allows between 4240 and 4880 swaps in 40000 steps.
    EXPECT_NEAR (swaps / (double) steps, 0.114, 0.008);

    auto locked = rack;
    for (int i = 0; i < locked.numSlots; ++i)
        locked.slots[i].locked = true;
    // A copy taken before the mutations, so that a change in values or order shows at the end.
    const auto before = locked;
    for (int i = 0; i < 200; ++i)
        EXPECT_FALSE (mutateRack (locked, random, 0.34f, true));
    EXPECT_TRUE (racksEqual (before, locked)); // locked slots keep values and places
}
