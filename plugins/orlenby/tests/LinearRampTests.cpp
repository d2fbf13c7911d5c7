/*
 * Checks a gain ramp that moves by a fixed step per sample and lands exactly on its target,
 * whether stepped singly, in blocks or while multiplying audio.
 */
#include "plugins/orlenby/engine/LinearRamp.h"

#include <gtest/gtest.h>

TEST (LinearRamp, ReachesItsTargetExactlyAfterTheFullLength)
{
    LinearRamp ramp;
    ramp.setLengthForRate (48000.0);
    ASSERT_EQ (ramp.length, 2400);
    ramp.rest (0.0f);
    ramp.setTarget (0.3f);

    for (int i = 0; i < 2399; ++i)
        ramp.stepSample();
    EXPECT_TRUE (ramp.isActive (0.0f));
    EXPECT_NE (ramp.value, 0.3f);

    ramp.stepSample();
    EXPECT_EQ (ramp.value, 0.3f);
    EXPECT_EQ (ramp.remaining, 0);
}

TEST (LinearRamp, TheSameTargetDoesNotRestartAndANewOneStartsFromThePresentValue)
{
    LinearRamp ramp;
    ramp.length = 100;
    ramp.rest (0.0f);
    ramp.setTarget (1.0f);
    ramp.stepBlock (50);
    ramp.setTarget (1.0f);
    EXPECT_EQ (ramp.remaining, 50);

    // Half of the first ramp has run, so the value is 0.5 and the new step is (0 - 0.5) / 100,
    // spread over a full length again.
    ramp.setTarget (0.0f);
    EXPECT_EQ (ramp.remaining, 100);
    EXPECT_FLOAT_EQ (ramp.step, -0.5f / 100.0f);

    ramp.stepBlock (1000);
    EXPECT_EQ (ramp.value, 0.0f);
    EXPECT_FALSE (ramp.isActive (0.0f));
}

TEST (LinearRamp, ApplyGainLeavesTheSignalAloneAtRestOnOne)
{
    LinearRamp ramp;
    ramp.length = 4;
    ramp.rest (1.0f);
    float a[4] = { 0.1f, -0.2f, 0.3f, 0.7f };
    ramp.applyGain (a, nullptr, 4);
    EXPECT_EQ (a[3], 0.7f);

    ramp.setTarget (0.0f);
    float b[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    float c[4] = { 2.0f, 2.0f, 2.0f, 2.0f };
    // The ramp steps before it multiplies: from 1 to 0 in 4 samples the gains are 0.75, 0.5, 0.25
    // and 0, so c[1] is 2 * 0.5.
    ramp.applyGain (b, c, 4);
    EXPECT_FLOAT_EQ (b[0], 0.75f);
    EXPECT_FLOAT_EQ (c[1], 1.0f);
    EXPECT_EQ (b[3], 0.0f);
}
