/*
 * Checks how patches are made at random and how they are nudged. Rolls are compared with the
 * shared planner run from the same seed; mutations are compared with a second generator that is
 * advanced by hand. Since the generator's seed moves on with each draw, equal seeds afterwards
 * mean that equally many numbers were drawn, which keeps a given seed repeatable.
 */
#include "plugins/brannix/engine/PatchRoll.h"
#include "plugins/brannix/tests/TestPatches.h"
#include "shared/effects/EffectSpec.h"
#include "shared/effects/RollPlanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

using namespace brannix;
using brannix::testing::patchOf;

namespace
{
// The generator's latest draw as nextFloat made it, read from the state it left behind.
float latestFloat (const juce::Random& random)
{
    // JUCE's generator keeps 48 bits of state and returns the upper 32 as its draw, so dropping
    // the low 16 bits recovers it. Dividing by 2^32 gives the float: bits 0x80000000 become 0.5.
    const auto bits = (std::uint32_t) (((std::uint64_t) random.getSeed() >> 16) & 0xffffffffULL);
    return (float) bits / 4294967296.0f;
}
} // namespace

TEST (PatchRoll, MakesTheLibraryPlansDrawsAndSumsItsOwnSpread)
{
    for (juce::int64 seed : { 1LL, 77LL, 123456789LL, 987654321987LL })
    {
        for (float heat : { 0.0f, 0.3f, 0.5f, 0.81f, 1.0f, 2.5f })
        {
            // Two generators with the same seed, one for each planner, so any extra or missing
            // draw shows up as a different seed at the end.
            juce::Random ours (seed), library (seed);
            const auto patch = planRoll (ours, 42, heat);
            const auto plan = brnx::planRoll (library, heat);
            const auto label = "seed " + std::to_string (seed) + ", heat " + std::to_string (heat);

            EXPECT_EQ (ours.getSeed(), library.getSeed()) << label << ": same draws, no more";
            EXPECT_EQ (patch.rollId, 42) << label;
            EXPECT_EQ (patch.orderId, 0) << label;
            EXPECT_FALSE (patch.applyImmediately) << label;
            EXPECT_EQ (patch.seed, plan.seed) << label;
            // The heat of 2.5 is there for this line: the patch must store 1, although the raw
            // value was passed in.
            EXPECT_EQ (patch.heat, std::clamp (heat, 0.0f, 1.0f)) << label;
            ASSERT_EQ (patch.numSlots, plan.count) << label;
            EXPECT_GE (patch.numSlots, 3) << label;
            for (int i = 0; i < patch.numSlots; ++i)
            {
                EXPECT_EQ (patch.slots[i].type, plan.slots[i].type) << label;
                EXPECT_EQ (patch.slots[i].variant, plan.slots[i].variant) << label;
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ (patch.slots[i].values[k], plan.slots[i].values[k]) << label;
            }
            // Slots past the count must keep the values of a default-built patch, whose knobs are
            // at 0, unlike the 0.5 that reading a slot without attributes gives.
            for (int i = patch.numSlots; i < maxPatchSlots; ++i)
            {
                EXPECT_EQ (patch.slots[i].type, 6) << label << ": unused slots stay default";
                EXPECT_EQ (patch.slots[i].values[0], 0.0f) << label;
            }
            EXPECT_EQ (patch.hue, plan.hue) << label;
            // The spread reuses the last number drawn and takes no draw of its own. With a draw of
            // 0.5 and heat 0.5 it is 80 + 40 + 30 = 150; over all inputs it stays between 40 and
            // 260.
            EXPECT_EQ (patch.spread, latestFloat (ours) * 160.0f + 40.0f + 60.0f * patch.heat) << label;
        }
    }
}

// Runs many single steps per case and checks each for its draws, its limits and its swap. The seed
// is fixed, so the measured share repeats from run to run. At a share of 0.114 over 20000 trials
// the standard deviation is about 0.002, well inside the tolerance of 0.01.
TEST (PatchRoll, MutationDrawsMovesAndSwaps)
{
    struct Case
    {
        const char* name;
        float amount;
        int numSlots;
        double swapShare; // expected share of steps that swap
    };
    const Case cases[] = {
        { "0.15 never swaps", 0.15f, 4, 0.0 },
        { "0.04 never swaps", 0.04f, 6, 0.0 },
        { "one slot never swaps", 0.34f, 1, 0.0 },
        { "0.34 swaps about one step in nine", 0.34f, 5, 0.114 },
    };

    for (const auto& c : cases)
    {
        const int trials = 20000;
        juce::Random random (2024);
        int swaps = 0;
        for (int t = 0; t < trials; ++t)
        {
            auto patch = patchOf ({ 0, 2, 5, 6, 9, 12 });
            patch.numSlots = c.numSlots;
            patch.hue = 359.0f;
            // Hue, spread and the first knob start close to or at their limits, so many steps
            // would leave the range if the result were not clamped.
            patch.spread = (t % 2) == 0 ? 255.0f : 25.0f;
            for (int i = 0; i < c.numSlots; ++i)
                patch.slots[i].values[0] = (float) (t % 3) * 0.5f; // 0, 0.5 and 1
            const auto before = patch;

            // A copy taken before the step, to be advanced draw by draw alongside it.
            juce::Random counted (random.getSeed());
            mutatePatch (patch, random, c.amount);

            // Four draws per value, two for the colours, then the swap's one or two.
            for (int d = 0; d < 4 * c.numSlots + 2; ++d)
                counted.nextFloat();
            const auto afterColours = counted.getSeed();
            counted.nextFloat();
            const auto afterSwapTest = counted.getSeed();
            counted.nextInt();
            // With five slots a step takes 4 * 5 + 2 = 22 draws when no swap is possible. When one
            // is, a 23rd decides whether to swap, and a 24th picks the place only if it does. With
            // fewer than two slots, or an amount of 0.15 or less, even the deciding draw is
            // skipped.
            if (c.numSlots < 2 || c.amount <= 0.15f)
                ASSERT_EQ (random.getSeed(), afterColours) << c.name;
            else if (patch.orderId == before.orderId)
                ASSERT_EQ (random.getSeed(), afterSwapTest) << c.name;
            else
                ASSERT_EQ (random.getSeed(), counted.getSeed()) << c.name;

            ASSERT_LE (std::abs (patch.hue - before.hue), c.amount * 60.0f + 1e-3f) << c.name;
            ASSERT_GE (patch.spread, 20.0f) << c.name;
            ASSERT_LE (patch.spread, 260.0f) << c.name;

            int moved = 0;
            for (int i = 0; i < c.numSlots; ++i)
            {
                // The types in the list all differ, so a swap shows as exactly two positions whose
                // type has changed.
                moved += patch.slots[i].type != before.slots[i].type ? 1 : 0;
                for (float v : patch.slots[i].values)
                    ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << c.name;
            }
            if (patch.orderId != before.orderId)
            {
                ++swaps;
                ASSERT_EQ (patch.orderId, before.orderId + 1) << c.name;
                ASSERT_EQ (moved, 2) << c.name << ": exactly two neighbours trade places";
            }
            else
            {
                ASSERT_EQ (moved, 0) << c.name;
            }
        }
        EXPECT_NEAR ((double) swaps / trials, c.swapShare, 0.01) << c.name;
    }
}

// Distinct types let each slot be found again after a swap, so its variant and knobs can be
// compared with those it had before.
TEST (PatchRoll, SwapMovesWholeSlotsAndHueCrossesTheCircle)
{
    juce::Random random (5);
    bool hueLeftTheCircle = false;
    for (int t = 0; t < 2000; ++t)
    {
        auto patch = patchOf ({ 0, 9, 13 });
        patch.slots[0].variant = 0;
        patch.slots[1].variant = 3;
        // Marks this slot: a step of at most 0.34 leaves it between 0.56 and 1, while a knob that
        // began at 0.5 lands between 0.16 and 0.84. Over many trials, a value left behind in a
        // swap would fall outside the tolerance.
        patch.slots[2].values[3] = 0.9f;
        patch.hue = 358.0f;
        const auto before = patch;
        mutatePatch (patch, random, 0.34f);
        // From 358 a step can reach about 378, so at least one of the 2000 trials should pass 360.
        hueLeftTheCircle = hueLeftTheCircle || patch.hue > 360.0f;
        if (patch.orderId == 0)
            continue;

        for (int i = 0; i < 3; ++i)
        {
            const auto& now = patch.slots[i];
            const auto it = std::find_if (before.slots, before.slots + 3, [&] (const PatchSlot& s) { return s.type == now.type; });
            ASSERT_NE (it, before.slots + 3);
            EXPECT_EQ (now.variant, it->variant) << "the variant travels with its effect";
            // The step size of 0.34 plus a little slack for float rounding.
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR (now.values[k], it->values[k], 0.341f) << "the values travel with their effect";
        }
    }
    EXPECT_TRUE (hueLeftTheCircle) << "hue is not wrapped";
}
