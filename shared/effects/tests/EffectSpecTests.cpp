/*
 * Pins the effect table's contents and checks that out-of-range types, knobs and values clamp to
 * the nearest valid one when looked up or mapped.
 */
#include "shared/effects/EffectSpec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace brnx;

TEST (EffectSpec, TypesOutsideTheTableClampToItsEnds)
{
    // Wrapped in std::string so that EXPECT_EQ compares the text; two char pointers would be
    // compared by address.
    EXPECT_EQ (std::string (getEffectSpec (-3).name), "Drive");
    EXPECT_EQ (std::string (getEffectSpec (99).name), "Shimmer");
    EXPECT_EQ (std::string (getEffectSpec (6).name), "Reverb");
}

TEST (EffectSpec, VariantCountsAndCosts)
{
    const int variants[16] = { 1, 1, 3, 1, 2, 14, 1, 3, 2, 4, 4, 1, 2, 1, 3, 2 };
    const int costs[16] = { 2, 3, 1, 1, 1, 2, 1, 1, 3, 2, 2, 1, 2, 3, 2, 2 };
    for (int t = 0; t < 16; ++t)
    {
        EXPECT_EQ (getEffectSpec (t).variantCount, variants[t]) << "type " << t;
        EXPECT_EQ (getEffectSpec (t).cost, costs[t]) << "type " << t;
        for (const auto& k : getEffectSpec (t).knobs)
        {
            // An exponential knob moves by the ratio of its ends, which a minimum of 0 would leave
            // undefined.
            if (k.exponential)
            {
                EXPECT_GT (k.min, 0.0f) << "type " << t;
            }
        }
    }
}

TEST (EffectSpec, MapKnobValue)
{
    struct Case
    {
        const char* name;
        int type, knob;
        // The tolerance is absolute, so results in the thousands need a wider one than those near
        // 1.
        float v, expected, tolerance;
    };
    // Halfway is the geometric mean on an exponential knob, sqrt(250 * 5000) = 1118.034, and the
    // plain mean on a linear one, (6 + 30) / 2 = 18.
    const Case cases[] = {
        { "filter cutoff exponential", 2, 0, 0.5f, 1118.034f, 0.01f },
        { "drive gain linear", 0, 0, 0.5f, 18.0f, 1e-5f },
        { "above 1 maps as 1", 0, 0, 1.2f, 30.0f, 1e-5f },
        { "below 0 maps as 0", 0, 0, -0.1f, 6.0f, 1e-5f },
        { "exponential top", 2, 0, 1.0f, 5000.0f, 0.01f },
        { "signed range", 3, 3, 0.0f, -0.65f, 1e-6f },
        { "knob clamped to 3", 0, 9, 1.0f, 1.0f, 1e-6f },
        { "type clamped to 15", 40, 0, 0.0f, 0.6f, 1e-6f },
        { "not a number reads as 0", 0, 0, std::nanf (""), 6.0f, 1e-6f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (mapKnobValue (c.type, c.knob, c.v), c.expected, c.tolerance) << c.name;
}
