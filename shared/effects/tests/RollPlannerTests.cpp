/*
 * Checks the random planning of effect chains and the small formulas around it, using seeded
 * generators so that each run sees the same draws. Plans are made over many seeds and heats and
 * tested against limits on length, cost, repeats and knob range. One test repeats the planner's
 * first draws on a second generator to learn which cost limit applies, so it depends on the order
 * in which the planner draws. The rest compares single results with worked numbers.
 */
#include "shared/effects/EffectSpec.h"
#include "shared/effects/RollPlanner.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brnx;

namespace
{
// Compares floats exactly, since equal draws must give equal bits. Slots beyond the count are
// ignored, and so is the bypass flag.
bool plansEqual (const ChainSpec& a, const ChainSpec& b)
{
    if (a.count != b.count || a.seed != b.seed || a.heat != b.heat || a.hue != b.hue || a.spread != b.spread)
        return false;
    for (int i = 0; i < a.count; ++i)
    {
        if (a.slots[i].type != b.slots[i].type || a.slots[i].variant != b.slots[i].variant)
            return false;
        for (int k = 0; k < 4; ++k)
            if (a.slots[i].values[k] != b.slots[i].values[k])
                return false;
    }
    return true;
}
} // namespace

TEST (RollPlanner, OneGeneratorStateGivesOnePlan)
{
    juce::Random a (77), b (77);
    // The generators are not reseeded between heats, so each later round also checks that the
    // earlier calls left both in the same state.
    for (float heat : { 0.0f, 0.3f, 0.7f, 1.0f })
        EXPECT_TRUE (plansEqual (planRoll (a, heat), planRoll (b, heat))) << heat;

    juce::Random c (78);
    juce::Random d (77);
    EXPECT_FALSE (plansEqual (planRoll (c, 0.5f), planRoll (d, 0.5f)));
}

TEST (RollPlanner, PlansKeepTheirLimits)
{
    for (int seed = 1; seed <= 400; ++seed)
    {
        for (float heat : { 0.0f, 0.25f, 0.5f, 0.6f, 0.8f, 1.0f, 3.0f, -1.0f })
        {
            juce::Random random (seed);
            // The budget is the third draw; with 19 of 20 draws it is round(8h) + 4.
            juce::Random peek (seed);
            const float h = std::clamp (heat, 0.0f, 1.0f);
            // These draws must match the planner's in number and order. A bounded nextInt in JUCE
            // takes one step whatever its bound, so the second draw keeps peek in step even though
            // its value is dropped. nearbyint rounds halves to even: at h = 0.25 the bound is 0 +
            // 2.
            peek.nextInt();
            peek.nextInt (h <= 0.5f ? (int) std::nearbyint (2 * h) + 2 : (int) std::nearbyint (2 * h) + 1);
            const bool plainBudget = peek.nextInt (20) != 0;

            const auto plan = planRoll (random, heat);
            ASSERT_GE (plan.count, 3) << seed << " " << heat;
            ASSERT_LE (plan.count, 6) << seed << " " << heat;
            EXPECT_EQ (plan.heat, h);

            // Indexed by slot type, so types must lie from 0 to 15.
            int perType[16] = {};
            int cost = 0;
            for (int i = 0; i < plan.count; ++i)
            {
                const auto& slot = plan.slots[i];
                ++perType[slot.type];
                cost += getEffectSpec (slot.type).cost;
                EXPECT_GE (slot.variant, 0);
                EXPECT_LT (slot.variant, getEffectSpec (slot.type).variantCount);
                for (float v : slot.values)
                {
                    EXPECT_GE (v, 0.0f);
                    EXPECT_LE (v, 1.0f);
                }
            }
            for (int t = 0; t < 16; ++t)
                EXPECT_LE (perType[t], 2);

            if (plainBudget)
            {
                // Heat 0.6 gives 4.8, rounded to 5, plus 4, so a cost of at most 9; heat 3 is
                // clamped to 1 and allows 12.
                EXPECT_LE (cost, (int) std::nearbyint (8 * h) + 4) << seed << " " << heat;
                for (int i = 0; i < plan.count && h == 0.0f; ++i)
                {
                    EXPECT_LT (getEffectSpec (plan.slots[i].type).cost, 3) << seed;
                }
            }
            // This covers heats 0, 0.25 and -1, and it holds for the rarer budget too.
            if (h <= 0.25f)
            {
                EXPECT_LE (plan.count, 4);
            }
        }
    }
}

TEST (RollPlanner, ShuffleIsAPermutation)
{
    juce::Random random (3);
    const auto order = shuffle16 (random);
    // Sixteen values that cover all sixteen numbers leave no room for a repeat.
    bool seen[16] = {};
    for (int v : order)
        seen[v] = true;
    for (bool s : seen)
        EXPECT_TRUE (s);
}

TEST (RollPlanner, RandomisedKnobsSpreadWithHeatAndKeepLocks)
{
    const bool locks[4] = { true, false, true, false };
    float values[4] = { 0.11f, 0.22f, 0.33f, 0.44f };
    juce::Random random (9);
    int atEdges = 0;
    for (int i = 0; i < 1000; ++i)
    {
        randomiseKnobValues (values, random, 1.0f, locks);
        EXPECT_EQ (values[0], 0.11f);
        EXPECT_EQ (values[2], 0.33f);
        atEdges += (values[1] == 0.0f || values[1] == 1.0f) ? 1 : 0;
    }
    // A spread of 1.9 puts about 47 % of the values on an edge.
    EXPECT_NEAR (atEdges / 1000.0, 0.47, 0.05);
}

TEST (RollPlanner, HeatAndHoldNumbers)
{
    struct Case
    {
        const char* name;
        float actual, expected, tolerance;
    };
    // From 0 to 1.25 s the amount grows by 0.075, or 0.06 per second; at that rate 10 s would give
    // 0.64, so 0.34 shows a cap. A tolerance of 0 asks for the exact value, and a result that is
    // not a number fails, because it compares false with everything.
    const Case cases[] = {
        { "hold 1.25 s", mutateAmountForHold (1.25f), 0.115f, 1e-6f },
        { "hold start", mutateAmountForHold (0.0f), 0.04f, 1e-7f },
        { "hold negative", mutateAmountForHold (-3.0f), 0.04f, 1e-7f },
        { "hold long", mutateAmountForHold (10.0f), 0.34f, 1e-6f },
        { "auto quick repeat", autoHeat (0.5f, 0.4), 0.66f, 0.005f },
        { "auto after a pause", autoHeat (1.0f, 10.0), 0.0357f, 0.001f },
        { "auto clamps", autoHeat (0.95f, 0.1), 1.0f, 0.0f },
        { "auto negative time", autoHeat (0.0f, -5.0), 0.22f, 1e-6f },
        { "auto not a number", autoHeat (std::nanf (""), 0.5), 0.0f, 0.0f },
        { "soft", fixedHeat (1), 0.0f, 0.0f },
        { "med", fixedHeat (2), 0.5f, 0.0f },
        { "carnage", fixedHeat (3), 1.0f, 0.0f },
        { "unknown mode", fixedHeat (7), 0.0f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.actual, c.expected, c.tolerance) << c.name;
}

TEST (RollPlanner, ChainComplexity)
{
    ChainSpec chainSpec;
    chainSpec.count = 3;
    chainSpec.slots[0].type = 1; // 3
    chainSpec.slots[1].type = 8; // 3
    chainSpec.slots[2].type = 0; // 2
    // The costs 3 + 3 + 2 make 8, divided by 9. Adding three more slots takes the sum past 9, and
    // the result must then stop at 1.
    EXPECT_FLOAT_EQ (chainComplexity (chainSpec), 8.0f / 9.0f);
    chainSpec.count = 6;
    chainSpec.slots[3].type = chainSpec.slots[4].type = chainSpec.slots[5].type = 13;
    EXPECT_FLOAT_EQ (chainComplexity (chainSpec), 1.0f);
}
