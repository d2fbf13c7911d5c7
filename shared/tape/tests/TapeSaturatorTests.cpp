#include "shared/tape/TapeMachine.h"
#include "shared/tape/TapeMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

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

TEST (TapeMath, FourLaneTanhIsTheScalarTanhBitForBit)
{
    // Across the shaper's range, the switch to the limit at 9, both signs, zeros, huge values
    // and infinities: every lane must give exactly what the scalar call gives.
    std::vector<float> xs;
    for (int i = -250000; i <= 250000; ++i)
        xs.push_back ((float) i * 4.4e-5f);
    for (float edge : { 9.0f, std::nextafter (9.0f, 0.0f), std::nextafter (9.0f, 20.0f), 1.0e-30f, 1.0e-7f, 0.0f, 88.0f,
                        3.0e38f, INFINITY })
    {
        xs.push_back (edge);
        xs.push_back (-edge);
    }
    while (xs.size() % 4 != 0)
        xs.push_back (0.5f);

    int mismatches = 0;
    for (size_t i = 0; i < xs.size(); i += 4)
    {
        // Rotate which lane each value lands in, so no lane is checked only on one kind of input.
        const size_t r = (i / 4) % 4;
        const tape_math::Float4 in { xs[i + r % 4], xs[i + (r + 1) % 4], xs[i + (r + 2) % 4], xs[i + (r + 3) % 4] };
        const tape_math::Float4 out = tape_math::tanh (in);
        for (int lane = 0; lane < 4; ++lane)
        {
            const float expected = tape_math::tanh (in[lane]);
            if (std::memcmp (&expected, &out[lane], sizeof expected) != 0)
                ++mismatches;
        }
    }
    EXPECT_EQ (mismatches, 0);
}

TEST (TapeMath, FourLanePhaseSineIsTheSineBitForBit)
{
    // Across a phase's range, densely and at the quarter turns where the reduction switches from
    // one form to the next: every lane must give exactly what the general sine gives.
    std::vector<float> phases;
    for (int i = 0; i < 400000; ++i)
        phases.push_back ((float) i * 2.5e-6f);
    for (float edge : { 0.25f, 0.5f, 0.75f })
    {
        // Two floats below the edge, the edge and two above.
        float p = std::nextafter (std::nextafter (edge, 0.0f), 0.0f);
        for (int k = 0; k < 5; ++k, p = std::nextafter (p, 1.0f))
            phases.push_back (p);
    }
    phases.push_back (std::nextafter (1.0f, 0.0f));
    phases.push_back (1.0e-30f);
    while (phases.size() % 4 != 0)
        phases.push_back (0.3f);

    int mismatches = 0;
    for (size_t i = 0; i < phases.size(); i += 4)
    {
        const tape_math::Float4 in { phases[i], phases[i + 1], phases[i + 2], phases[i + 3] };
        const tape_math::Float4 out = tape_math::sinTurnsOfPhase (in);
        for (int lane = 0; lane < 4; ++lane)
        {
            const float expected = tape_math::sinTurns (in[lane]);
            if (std::memcmp (&expected, &out[lane], sizeof expected) != 0)
                ++mismatches;
        }
    }
    EXPECT_EQ (mismatches, 0);
}

namespace
{
// The shaper as a plain circular-buffer loop, one tap at a time and one tanh call per value:
// the slow form the vector one must reproduce exactly.
struct ReferenceShaper
{
    float coefficients[24] {};
    float input[32] {}, half[32] {}, whole[32] {};
    int index = 0;

    float convolve (const float* values) const
    {
        float sum[4] = {};
        for (int j = 0; j < 12; j += 4)
            for (int lane = 0; lane < 4; ++lane)
            {
                const int k = j + lane;
                sum[lane] += coefficients[k] * (values[(index - k) & 31] + values[(index - 23 + k) & 31]);
            }
        return (sum[0] + sum[1]) + (sum[2] + sum[3]);
    }

    float process (float x, const TapeMachine& m)
    {
        index = (index + 1) & 31;
        input[index] = x;
        const float h = 2.0f * convolve (input);
        const float a = input[(index - 11) & 31];
        half[index] = (tape_math::tanh (h * m.driveGain + m.driveBias) - m.driveOffset) * m.driveNorm;
        whole[index] = (tape_math::tanh (a * m.driveGain + m.driveBias) - m.driveOffset) * m.driveNorm;
        return convolve (half) + 0.5f * whole[(index - 12) & 31];
    }
};
} // namespace

TEST (TapeSaturator, MatchesThePlainLoopSampleForSample)
{
    for (float drive : { 0.05f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (drive);
        TapeMachine machine;
        machine.settings.drive = drive;
        machine.updateDriveFilters();
        TapeSaturator fast;
        ReferenceShaper slow;
        for (int k = 0; k < 24; ++k)
            slow.coefficients[k] = fast.coefficients[(size_t) k];

        // Noise and a loud sine, long enough to wrap both histories many times; reset halfway.
        unsigned seed = 99;
        int mismatches = 0;
        for (int i = 0; i < 5000; ++i)
        {
            if (i == 2500)
            {
                fast.reset();
                slow = ReferenceShaper {};
                for (int k = 0; k < 24; ++k)
                    slow.coefficients[k] = fast.coefficients[(size_t) k];
            }
            seed = seed * 1664525u + 1013904223u;
            const float x = 1.5f * std::sin ((float) i * 0.031f) + ((float) (seed >> 8) / 16777216.0f - 0.5f);
            const float a = fast.processSample (x, machine);
            const float b = slow.process (x, machine);
            if (std::memcmp (&a, &b, sizeof a) != 0)
                ++mismatches;
        }
        EXPECT_EQ (mismatches, 0);
    }
}

TEST (TapeSaturator, RunsOfAnyLengthMatchThePlainLoop)
{
    // Runs of lengths around the vector width and the history's size, mixed with single calls,
    // so every way a run can start and end inside the circular histories is met.
    TapeMachine machine;
    machine.settings.drive = 0.7f;
    machine.updateDriveFilters();
    TapeSaturator fast;
    ReferenceShaper slow;
    for (int k = 0; k < 24; ++k)
        slow.coefficients[k] = fast.coefficients[(size_t) k];

    const int lengths[] = { 1, 3, 4, 5, 0, 31, 32, 33, 0, 256, 7, 200, 0, 2, 64, 255, 1, 9 }; // 0: one processSample call
    unsigned seed = 5;
    int mismatches = 0, checked = 0;
    std::vector<float> x (256), y (256);
    for (int round = 0; round < 6; ++round)
        for (int length : lengths)
        {
            const int n = length == 0 ? 1 : length;
            for (int i = 0; i < n; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                x[(size_t) i] = 1.2f * std::sin ((float) (checked + i) * 0.017f) + ((float) (seed >> 8) / 16777216.0f - 0.5f);
            }
            if (length == 0)
                y[0] = fast.processSample (x[0], machine);
            else
                fast.processRun (x.data(), y.data(), n, machine.driveGain, machine.driveBias, machine.driveOffset,
                                 machine.driveNorm);
            for (int i = 0; i < n; ++i)
            {
                const float expected = slow.process (x[(size_t) i], machine);
                if (std::memcmp (&expected, &y[(size_t) i], sizeof expected) != 0)
                    ++mismatches;
            }
            checked += n;
        }
    EXPECT_EQ (mismatches, 0) << "of " << checked;
    EXPECT_GT (checked, 5000);
}
