/*
 * Steps the oscillator at 48 kHz and checks its left and right outputs, or sets its phase by hand
 * and reads one value. The stepped tests call prepare, then reset with the starting shape, then
 * advance once per sample. Shape 1 is the triangle, and the shape passed to advance may differ
 * from the one reset was given, which starts a crossfade.
 */
#include "shared/tape/TapeOscillator.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (TapeOscillator, SpreadOneMirrorsTheSineAndSpreadZeroMatchesEveryShape)
{
    TapeOscillator osc;
    osc.prepare (48000.0, 4097);
    osc.reset (0);
    for (int i = 0; i < 5000; ++i)
    {
        float l, r;
        osc.advance (3.0f, 0, 1.0f, l, r);
        ASSERT_NEAR (r, -l, 1.0e-5f) << i;
    }
    for (int shape = 0; shape < 3; ++shape)
    {
        TapeOscillator o;
        o.prepare (48000.0, 8194);
        o.reset (shape);
        for (int i = 0; i < 5000; ++i)
        {
            float l, r;
            o.advance (5.0f, shape, 0.0f, l, r);
            ASSERT_EQ (l, r) << "shape " << shape << " sample " << i;
        }
    }
}

TEST (TapeOscillator, TriangleValues)
{
    TapeOscillator osc;
    struct Case
    {
        float phase, value;
    };
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 0.25f, 1.0f }, Case { 0.5f, 0.0f }, Case { 0.75f, -1.0f } })
    {
        // Setting the phase directly needs no prepare or advance, so only the shape's formula is
        // tested.
        osc.phase = c.phase;
        EXPECT_NEAR (osc.getValue (1, false, 0.0f), c.value, 1.0e-6f) << c.phase;
    }
}

TEST (TapeOscillator, ShapeChangeCrossfadesWithoutAStep)
{
    TapeOscillator osc;
    osc.prepare (48000.0, 4097);
    osc.reset (0);
    float l = 0.0f, r = 0.0f, previous = 0.0f;
    // 3000 samples at 2 Hz are an eighth of a turn. Counted from phase 0, the sine is there at
    // 0.707 and the triangle at 0.5, so a switch without a fade would jump by about 0.2.
    for (int i = 0; i < 3000; ++i)
        osc.advance (2.0f, 0, 0.0f, l, r);
    previous = l;
    float largestStep = 0.0f;
    for (int i = 0; i < 4000; ++i)
    {
        osc.advance (2.0f, 1, 0.0f, l, r);
        largestStep = std::max (largestStep, std::abs (l - previous));
        previous = l;
    }
    // A 2 Hz sine or triangle moves at most about 0.0011 per sample; the crossfade adds at most
    // the difference of the two shapes times 1/3840 per sample.
    EXPECT_LT (largestStep, 0.002f);
    // 4000 samples outlast the fade's 3840, so it must have ended at exactly 1.
    EXPECT_EQ (osc.crossfade, 1.0f);
    EXPECT_EQ (osc.shape, 1);
}

TEST (TapeOscillator, RandomShapeStaysInRangeAndGlides)
{
    TapeOscillator osc;
    osc.prepare (48000.0, 12291);
    osc.reset (2);
    float previous = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        float l, r;
        osc.advance (4.0f, 2, 0.5f, l, r);
        ASSERT_GE (l, -1.0f);
        ASSERT_LT (l, 1.0f);
        // The first sample has no predecessor, and the random shape need not start near 0.
        if (i > 0)
        {
            ASSERT_LT (std::abs (l - previous), 0.01f) << i;
        }
        previous = l;
    }
}
