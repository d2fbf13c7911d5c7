#include "shared/tape/TapeMachine.h"
#include "shared/tape/TapeMath.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (TapeSaturator, PrototypeAndNormalisedCoefficients)
{
    double tableSum = 0.0;
    for (double v : TapeSaturator::prototype())
        tableSum += v;
    EXPECT_NEAR (tableSum, 0.50000166, 1.0e-8);

    TapeSaturator saturator;
    double sum = 0.0;
    for (int k = 0; k < TapeSaturator::numTaps; ++k)
    {
        sum += saturator.coefficients[(size_t) k];
        EXPECT_EQ (saturator.coefficients[(size_t) k], saturator.coefficients[(size_t) (TapeSaturator::numTaps - 1 - k)]);
    }
    EXPECT_NEAR (sum, 0.5, 1.0e-6);
    EXPECT_NEAR (saturator.coefficients[11], 0.3163648 * 0.5 / 0.50000166, 1.0e-7);
}

TEST (TapeSaturator, SmallSignalsPassWithUnitGainAfterTwentyThreeSamples)
{
    // At every drive the shaper is normalised to slope 1 and output 0 at input 0, so a small
    // impulse keeps its area and peaks 23 samples late.
    for (float drive : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (drive);
        TapeMachine machine;
        machine.settings.drive = drive;
        machine.updateDriveFilters();
        TapeSaturator saturator;
        float peak = 0.0f;
        int peakAt = -1;
        float sum = 0.0f;
        for (int i = 0; i < 64; ++i)
        {
            const float y = saturator.processSample (i == 0 ? 1.0e-3f : 0.0f, machine);
            sum += y;
            if (std::abs (y) > std::abs (peak))
            {
                peak = y;
                peakAt = i;
            }
        }
        EXPECT_EQ (peakAt, 23);
        // Float cancellation around the bias point limits the precision to about 1 %.
        EXPECT_NEAR (sum, 1.0e-3f, 1.0e-5f);
    }
}

TEST (TapeSaturator, LargeSignalsAreBoundedAndAsymmetric)
{
    TapeMachine machine;
    machine.settings.drive = 1.0f;
    machine.updateDriveFilters();
    TapeSaturator positive, negative;
    float up = 0.0f, down = 0.0f;
    for (int i = 0; i < 64; ++i)
    {
        up = positive.processSample (1.0f, machine);
        down = negative.processSample (-1.0f, machine);
    }
    EXPECT_LT (up, 1.0f);
    EXPECT_GT (down, -1.0f);
    EXPECT_NE (up, -down);
}

TEST (TapeMath, SineAndTanhMatchTheLibrary)
{
    float sinError = 0.0f, tanhError = 0.0f, tanhRelative = 0.0f;
    for (int i = -300000; i <= 300000; ++i)
    {
        const float turns = (float) i * 5.0e-6f; // -1.5 to 1.5 turns
        sinError = std::max (sinError, std::abs (tape_math::sinTurns (turns) - (float) std::sin (2.0 * M_PI * turns)));
        const float x = (float) i * 4.0e-5f; // -12 to 12
        const float expected = (float) std::tanh ((double) x);
        tanhError = std::max (tanhError, std::abs (tape_math::tanh (x) - expected));
        if (x != 0.0f)
            tanhRelative = std::max (tanhRelative, std::abs (tape_math::tanh (x) - expected) / std::abs (expected));
    }
    EXPECT_LT (sinError, 3.0e-7f);
    EXPECT_LT (tanhError, 3.0e-7f);
    EXPECT_LT (tanhRelative, 5.0e-7f);
    EXPECT_EQ (tape_math::tanh (0.0f), 0.0f);
    EXPECT_NEAR (tape_math::cosTurns (0.5f), -1.0f, 2.0e-7f);
}
