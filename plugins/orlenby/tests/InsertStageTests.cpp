/*
 * Runs the tone, drive and compressor stages on generated signals and checks them against tables
 * of expected values or against slower reference calculations. Each test prepares a stage, brings
 * its controls to a target either by a ramp or at rest, and feeds it in place through channel
 * pointers. Where the stage takes shortcuts, such as lanes, slices, chunks or spans, a plain
 * sample-by-sample transcription or the standard library gives the reference and the results must
 * match exactly. Such a reference copies filter state and coefficients out of the stage after they
 * are set and before the first process call, so both sides start from the same state.
 */
#include "plugins/orlenby/engine/Compressor.h"
#include "plugins/orlenby/engine/DriveStage.h"
#include "plugins/orlenby/engine/ToneStage.h"
#include "plugins/orlenby/tests/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Evaluates the cascade's transfer function on the unit circle: z1 is a delay of one sample at the
// given frequency and z2 a delay of two. The sections run in series, so their complex responses
// multiply. The denominator adds a1 and a2 with a leading 1, which is the sign convention and
// normalisation the coefficients must have for this result to hold.
double magnitudeDb (const Biquad* sections, int count, double hz)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * 3.14159265358979 * hz / rate);
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> h = 1.0;
    for (int k = 0; k < count; ++k)
    {
        const Biquad& s = sections[k];
        h *= ((double) s.b0 + (double) s.b1 * z1 + (double) s.b2 * z2) / (1.0 + (double) s.a1 * z1 + (double) s.a2 * z2);
    }
    return 20.0 * std::log10 (std::abs (h));
}

// Skips the first samples so that ramps and followers can settle before the level is measured. The
// start index must be below the vector's size: at the size itself the division is 0 by 0.
float rms (const std::vector<float>& v, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        sum += (double) v[i] * v[i];
    return (float) std::sqrt (sum / (double) (v.size() - from));
}
} // namespace

TEST (ToneStage, TiltReachesItsShelvesAndBells)
{
    struct Case
    {
        const char* name;
        float amount;
        double hz, expectedDb;
    };
    const Case cases[] = {
        { "bright lows", 1.0f, 30.0, 9.0 },        { "bright presence", 1.0f, 1600.0, -2.0 },
        { "bright air", 1.0f, 18000.0, 8.0 },      { "dark presence", -1.0f, 1600.0, 3.0 },
        { "dark air", -1.0f, 19000.0, -7.0 },      { "dark high-pass", -1.0f, 250.0, -6.0 },
        { "centre mids", 0.0f, 1000.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        ToneStage stage;
        stage.prepare (rate);
        stage.updateCoefficients (c.amount);
        // The 1 dB tolerance makes this a check of the curve's shape, not of exact coefficients.
        // The response is worked out from the coefficients alone, so no audio has to run.
        EXPECT_NEAR (magnitudeDb (stage.filters[0], ToneStage::numSections, c.hz), c.expectedDb, 1.0) << c.name;
        // One update must serve both channels; a section of the second channel is compared with
        // the first channel's to show that it was written too.
        EXPECT_EQ (stage.filters[1][3].b0, stage.filters[0][3].b0) << c.name;
    }
}

TEST (ToneStage, BackAtTheCentreTheStageFallsIdleAndPassesBitExact)
{
    ToneStage stage;
    stage.prepare (rate);
    auto noise = makeNoise (4096, 0.5f);
    std::vector<float> left (noise), right (noise);
    float* channels[] = { left.data(), right.data() };

    // The stage first has to leave the centre, so that its filters hold a history which could leak
    // into the later pass.
    stage.amount.setTarget (0.6f);
    stage.process (channels, 2, 4096);
    stage.amount.setTarget (0.0f);
    stage.process (channels, 2, 4096); // ramps back to exactly 0 inside this call

    // Fresh noise is needed because left and right still carry the filtered ramp. Exact equality
    // rules out filters that are merely close to flat: rounding or leftover state in any section
    // would show here.
    std::vector<float> again (noise);
    float* one[] = { again.data() };
    stage.process (one, 1, 4096);
    EXPECT_EQ (again, noise);
    EXPECT_FALSE (stage.active);
}

TEST (ToneStage, RampingThroughOddBlocksGivesEachSectionsSamplesInTurn)
{
    // The stage against its sections run one sample at a time, one after another, on
    // coefficients worked out per 32-sample slice of each call.
    const int blocks[] = { 1, 3, 32, 100, 517, 64, 5, 200, 31, 33, 480, 2600 }; // the last one settles
    for (const int channelCount : { 2, 1 })
    {
        ToneStage stage, reference;
        stage.prepare (rate);
        reference.prepare (rate);
        // The lengths in blocks add up to 4066, so the whole run fits in these 4096 samples and
        // the last 30 stay unprocessed on both sides.
        const auto noise = makeNoise (4096, 0.5f);
        // The right channel gets the noise reversed, so that swapping the channels or sharing
        // filter state between them would change the result.
        std::vector<float> left (noise), right (noise.rbegin(), noise.rend());
        std::vector<float> expectedLeft (left), expectedRight (right);

        int at = 0, call = 0;
        for (const int n : blocks)
        {
            // The target moves at calls 0, 4 and 8 and otherwise stays as it is. The new targets
            // arrive after short and odd calls, so ramps start away from multiples of 32 samples.
            const float target = call == 0 ? 0.7f : (call == 4 ? -0.8f : (call == 8 ? 0.2f : stage.amount.target));
            stage.amount.setTarget (target);
            reference.amount.setTarget (target);
            ++call;

            float* channels[] = { left.data() + at, right.data() + at };
            stage.process (channels, channelCount, n);

            float* expected[] = { expectedLeft.data() + at, expectedRight.data() + at };
            // Slices are counted from the start of each call, not from the start of the signal. A
            // call of 100 samples gives slices of 32, 32, 32 and 4, and the next call starts a new
            // slice.
            for (int start = 0; start < n; start += 32)
            {
                const int count = std::min (32, n - start);
                // The ramp moves on by the slice's length before the coefficients are worked out,
                // so a slice runs on the value the ramp has at its end. Swapping the two steps
                // would put the reference one slice late.
                reference.amount.stepBlock (count);
                reference.updateCoefficients (reference.amount.value);
                for (int c = 0; c < channelCount; ++c)
                    for (int i = start; i < start + count; ++i)
                        for (Biquad& section : reference.filters[c])
                            expected[c][i] = section.process (expected[c][i]);
            }
            at += n;
        }

        EXPECT_EQ (left, expectedLeft) << channelCount;
        EXPECT_EQ (right, expectedRight) << channelCount; // a mono call leaves the second channel alone
    }
}

TEST (DriveStage, InputGainAndMixAtTheCornerAmounts)
{
    struct Case
    {
        float amount, gainDb, mix;
    };
    // The gain in decibels follows 30 times the amount to the power 0.75: 0.25 gives about 10.61
    // and 0.5 about 17.84, which the rounded table values meet within 0.05. The mix is one half at
    // 0.05 and already full at 0.1, so the rows at and below 0.1 pin down the fade-in of the
    // effect.
    const Case cases[] = { { 0.05f, 30.0f * std::pow (0.05f, 0.75f), 0.5f }, { 0.1f, 30.0f * std::pow (0.1f, 0.75f), 1.0f },
                           { 0.25f, 10.6f, 1.0f }, { 0.5f, 17.8f, 1.0f }, { 1.0f, 30.0f, 1.0f } };

    for (const auto& c : cases)
    {
        DriveStage stage;
        stage.prepare (rate);
        stage.updateCoefficients (c.amount);
        EXPECT_NEAR (20.0f * std::log10 (stage.inputGain), c.gainDb, 0.05f) << c.amount;
        EXPECT_FLOAT_EQ (stage.mix, c.mix) << c.amount;
        EXPECT_NEAR (stage.bias, 0.2 * c.amount, 1e-7) << c.amount;
    }
}

TEST (DriveStage, FullDriveKeepsTheLevelOfASineAndSilenceFreezesTheMatch)
{
    DriveStage stage;
    stage.prepare (rate);
    // The drive ramps up from its prepared value here, which is one reason why the level is
    // measured only later in the signal.
    stage.amount.setTarget (1.0f);

    const int n = 256 * 188;
    std::vector<float> signal ((size_t) n);
    for (int i = 0; i < n; ++i)
        signal[(size_t) i] = 0.25f * (float) std::sin (2.0 * 3.14159265358979 * 220.0 * i / rate);
    const std::vector<float> input (signal);
    float* channels[] = { signal.data() };
    for (int start = 0; start < n; start += 256)
    {
        float* slice[] = { channels[0] + start };
        stage.process (slice, 1, 256);
    }

    // Only the samples from 24000 on, of 48128, are compared, so that the drive ramp and the slow
    // level match do not count towards the ratio.
    const float ratioDb = 20.0f * std::log10 (rms (signal, 24000) / rms (input, 24000));
    EXPECT_NEAR (ratioDb, 0.0f, 1.5f);
    // Shows that the follower did the levelling. Without this check, a stage that never moved its
    // gain could pass whenever the shaped sine happened to come out near the input level.
    EXPECT_NE (stage.autoGain, 1.0f);

    // Once the input power has decayed below its floor the match holds still.
    std::vector<float> silence (256, 0.0f);
    float* quiet[] = { silence.data() };
    auto runSilence = [&] (int blocks)
    {
        for (int k = 0; k < blocks; ++k)
        {
            // The stage writes its output into the same buffer, so the buffer has to be cleared
            // before each block or the filters' tail would be fed back in as input.
            std::fill (silence.begin(), silence.end(), 0.0f);
            stage.process (quiet, 1, 256);
        }
    };
    runSilence (8 * 188);
    // The 1.0e-8 here is the floor under which the match stops moving. The checks below mean
    // nothing until the input power is there, hence an assertion that ends the test.
    ASSERT_LE (stage.powerIn, 1.0e-8f);
    const float matched = stage.autoGain;
    runSilence (188);
    // With the gate gone, both powers would fall towards zero until the tiny constant added to the
    // output power outweighed them, and the ratio would pull the gain down to its lower clamp. The
    // gain must instead keep the value it had for the sine.
    EXPECT_EQ (stage.autoGain, matched);
    EXPECT_GT (stage.autoGain, 1.0f);
}

// The shaper's log cosh values come from lanes within a tolerance of the library's; the stage
// must still give, to the bit, the samples of a transcription that asks the library for every
// one, on a signal loud enough to clip hard and quiet enough for tiny steps between samples.
TEST (DriveStage, LaneLogCoshGivesTheLibrarysSamples)
{
    // By the table in the gain test, 0.05 has a half-dry mix and little gain, while 1.0 has 30 dB
    // of gain and is fully wet, so both the blend and hard clipping are covered.
    for (float d : { 0.05f, 0.4f, 1.0f })
    {
        DriveStage stage;
        stage.prepare (rate);
        // The transcription reads the coefficients once and never changes them, so the amount must
        // already stand still. The direct update on the next line makes the coefficients readable
        // before any audio has run.
        stage.amount.rest (d);
        stage.updateCoefficients (d);

        const int n = (int) rate;
        auto left = makeNoise (n, 1.0f, 7u);
        auto right = makeNoise (n, 1.0f, 8u);
        for (int i = 0; i < n; ++i)
        {
            // The envelope starts at 1, falls to about 0.0001 just past the middle, where the sine
            // reaches 1, and rises to about 0.28 at the end. The signal so passes from clipping to
            // steps small enough for the midpoint branch below, and back.
            const float envelope = (float) std::pow (10.0, -4.0 * std::abs (std::sin (3.0 * i / (double) n)));
            left[(size_t) i] *= envelope;
            right[(size_t) i] *= 0.5f * envelope;
        }
        std::vector<float> expected[2] = { left, right };

        Biquad pre[2] = { stage.preEmphasis[0], stage.preEmphasis[1] };
        Biquad de[2] = { stage.deEmphasis[0], stage.deEmphasis[1] };
        Biquad lp[2] = { stage.lowPass[0], stage.lowPass[1] };
        double previousG[2] = { 0.0, 0.0 };
        // The stored value must belong to the stored input. The input before the first sample is
        // 0, so its log cosh is taken at the bias; starting from 0 would give the first difference
        // a wrong numerator.
        double previousF[2] = { DriveStage::logCosh (stage.bias), DriveStage::logCosh (stage.bias) };
        float dc[2] = { 0.0f, 0.0f };
        float powerIn = 0.0f, powerOut = 0.0f, autoGain = 1.0f;
        for (int i = 0; i < n; ++i)
        {
            float y[2];
            float sumIn = 0.0f, sumOut = 0.0f;
            for (int c = 0; c < 2; ++c)
            {
                const float x = expected[c][(size_t) i];
                const double g = (double) pre[c].process (x) * (double) stage.inputGain;
                const double F = DriveStage::logCosh (g + stage.bias);
                // Log cosh is the antiderivative of tanh, so the quotient is the mean of tanh over
                // the step from the previous input to this one. With no bias, a step from 0 to 1
                // gives about 0.434, where tanh of 1 is 0.762. For steps of 1.0e-5 or less the
                // difference loses its digits, and equal inputs would divide 0 by 0, so tanh at
                // the midpoint stands in.
                const double t = std::abs (g - previousG[c]) > 1.0e-5 ? (F - previousF[c]) / (g - previousG[c])
                                                                      : std::tanh ((previousG[c] + g) * 0.5 + stage.bias);
                previousG[c] = g;
                previousF[c] = F;
                const float w = lp[c].process (de[c].process ((float) ((t - (double) stage.dcOffset) * (double) stage.normalise)));
                // The slow average is updated first and then subtracted, so the current sample
                // already counts in its own offset. The stage has the same order; reversing it
                // changes the low bits and fails the test.
                dc[c] += (w - dc[c]) * stage.dcBlock[c].coefficient;
                y[c] = w - dc[c];
                sumIn += x * x;
                sumOut += y[c] * y[c];
            }
            // Both channels feed one pair of powers, so they share a single gain and their balance
            // is kept.
            powerIn += (sumIn - powerIn) * stage.powerCoeff;
            powerOut += (sumOut - powerOut) * stage.powerCoeff;
            // The gain follows the root of input over output power, held between 0.25 and 4. Below
            // the floor it is left alone, which is the freeze that the silence test relies on.
            if (powerIn > 1.0e-8f)
                autoGain += (std::clamp (std::sqrt (powerIn / (powerOut + 1.0e-12f)), 0.25f, 4.0f) - autoGain) * stage.gainCoeff;
            // A second pass is needed because the gain depends on the outputs of both channels.
            // Until here the buffer still holds the dry input, which the blend uses.
            for (int c = 0; c < 2; ++c)
            {
                float& x = expected[c][(size_t) i];
                x = x + (y[c] * autoGain - x) * stage.mix;
            }
        }

        for (int start = 0; start < n; start += 256)
        {
            float* channels[] = { left.data() + start, right.data() + start };
            stage.process (channels, 2, std::min (256, n - start));
        }
        for (int i = 0; i < n; ++i)
        {
            // The filters and followers are recursive, so one wrong sample spoils those after it.
            // Stopping at the first mismatch reports where the two parted.
            ASSERT_EQ (left[(size_t) i], expected[0][(size_t) i]) << d << " at " << i;
            ASSERT_EQ (right[(size_t) i], expected[1][(size_t) i]) << d << " at " << i;
        }
    }
}

// A mono call runs the shaper's second lane idle: the one channel must still get, to the bit,
// the samples of a transcription that asks the library for every one, across calls of odd
// lengths, and the second channel's filters and follower stay as they were.
TEST (DriveStage, MonoCallsGiveTheLibrarysSamplesAndLeaveTheSecondChannel)
{
    for (float d : { 0.05f, 1.0f })
    {
        DriveStage stage;
        stage.prepare (rate);
        stage.amount.rest (d);
        stage.updateCoefficients (d);

        const int n = 12000;
        auto signal = makeNoise (n, 1.0f, 9u);
        for (int i = 0; i < n; ++i)
            signal[(size_t) i] *= (float) std::pow (10.0, -3.0 * std::abs (std::sin (5.0 * i / (double) n)));
        // The copy must be taken after the envelope has been applied and before the stage
        // overwrites the signal in place.
        std::vector<float> expected = signal;

        Biquad pre = stage.preEmphasis[0], de = stage.deEmphasis[0], lp = stage.lowPass[0];
        double previousG = 0.0, previousF = DriveStage::logCosh (stage.bias);
        float dc = 0.0f, powerIn = 0.0f, powerOut = 0.0f, autoGain = 1.0f;
        for (float& x : expected)
        {
            const double g = (double) pre.process (x) * (double) stage.inputGain;
            const double F = DriveStage::logCosh (g + stage.bias);
            const double t = std::abs (g - previousG) > 1.0e-5 ? (F - previousF) / (g - previousG)
                                                               : std::tanh ((previousG + g) * 0.5 + stage.bias);
            previousG = g;
            previousF = F;
            const float w = lp.process (de.process ((float) ((t - (double) stage.dcOffset) * (double) stage.normalise)));
            dc += (w - dc) * stage.dcBlock[0].coefficient;
            const float y = w - dc;
            powerIn += (x * x - powerIn) * stage.powerCoeff;
            powerOut += (y * y - powerOut) * stage.powerCoeff;
            if (powerIn > 1.0e-8f)
                autoGain += (std::clamp (std::sqrt (powerIn / (powerOut + 1.0e-12f)), 0.25f, 4.0f) - autoGain) * stage.gainCoeff;
            x = x + (y * autoGain - x) * stage.mix;
        }

        const int blocks[] = { 1, 31, 33, 64, 5, 517, 256 };
        for (int start = 0, b = 0; start < n; ++b)
        {
            // The modulus must equal the number of entries in blocks. The seven lengths add up to
            // 907 and repeat about thirteen times, so call boundaries fall at many different
            // positions in the signal.
            const int count = std::min (blocks[b % 7], n - start);
            float* channels[] = { signal.data() + start };
            stage.process (channels, 1, count);
            start += count;
        }
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (signal[(size_t) i], expected[(size_t) i]) << d << " at " << i;

        // These states are zero after prepare, so any nonzero value means the idle lane was
        // written back. A later stereo call would then start its second channel from that stray
        // history.
        for (const Biquad* untouched : { &stage.preEmphasis[1], &stage.deEmphasis[1], &stage.lowPass[1] })
        {
            EXPECT_EQ (untouched->z1, 0.0f) << d;
            EXPECT_EQ (untouched->z2, 0.0f) << d;
        }
        EXPECT_EQ (stage.dcBlock[1].state, 0.0f) << d;
        EXPECT_EQ (stage.previousInput[1], 0.0) << d;
    }
}

// The lanes' log cosh against the library's over the range the shaper meets (and beyond, where
// e^-2|v| underflows): always within the tolerance the shaper counts on.
TEST (DriveStage, LaneLogCoshStaysWithinItsTolerance)
{
    // The magnitudes grow by a constant factor, which gives every decade the same density: about
    // fifty thousand magnitudes between 1.0e-12 and 2000, each with both signs.
    std::vector<double> v;
    for (double m = 1.0e-12; m < 2000.0; m *= 1.0007)
        for (double s : { 1.0, -1.0 })
            v.push_back (s * m);
    // Adds zero, two values only 1e-16 apart, and points around the underflow: e to the -708 is
    // still a normal double, e to the -720 is subnormal, and at 1.0e6 the exponential is exactly
    // 0.
    for (double x : { 0.0, 0.4406867935097715, 0.4406867935097716, 354.0, 360.0, 1.0e6 })
        v.push_back (x);
    std::vector<double> out (v.size());
    DriveStage::logCoshes (v.data(), out.data(), (int) v.size());

    double worst = 0.0;
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double apart = std::abs (out[i] - DriveStage::logCosh (v[i]));
        ASSERT_LE (apart, DriveStage::logCoshTolerance (v[i])) << v[i];
        worst = std::max (worst, apart / DriveStage::logCoshTolerance (v[i]));
    }
    // The worst error may use up only half of the tolerance, so the limit asserted above keeps a
    // margin.
    EXPECT_LT (worst, 0.5);
}

TEST (Compressor, AmountTable)
{
    struct Row
    {
        float amount, threshold, ratio, saturation, knee, floor, makeup, release;
    };
    // Knee, floor, makeup and release move together along one curve that is still at its start at
    // 0.25. At 0.5 each has gone about 0.287 of its way: the knee is 12 - 0.287 x 8 = 9.7, the
    // makeup 1 + 0.287 x 0.3 = 1.086 and the release 1 - 0.287 x 0.85 = 0.756. In each row the
    // floor is the knee minus 26.
    const Row rows[] = {
        { 0.0f, -10.0f, 1.6f, 0.0f, 12.0f, -14.0f, 1.0f, 1.0f },
        { 0.25f, -17.0f, 2.737f, 0.066f, 12.0f, -14.0f, 1.0f, 1.0f },
        { 0.5f, -24.3f, 5.275f, 0.17f, 9.7f, -16.3f, 1.086f, 0.756f },
        { 0.75f, -30.29f, 8.009f, 0.273f, 6.71f, -19.29f, 1.199f, 0.437f },
        { 1.0f, -34.0f, 10.2f, 0.35f, 4.0f, -22.0f, 1.3f, 0.15f },
    };

    for (const auto& r : rows)
    {
        Compressor c;
        c.prepare (rate);
        c.updateAmountValues (r.amount);
        EXPECT_NEAR (c.thresholdDb, r.threshold, 0.01f) << r.amount;
        EXPECT_NEAR (c.ratio, r.ratio, 0.01f) << r.amount;
        EXPECT_NEAR (c.saturation, r.saturation, 0.001f) << r.amount;
        EXPECT_NEAR (c.kneeDb, r.knee, 0.01f) << r.amount;
        EXPECT_NEAR (c.floorDb, r.floor, 0.01f) << r.amount;
        EXPECT_NEAR (c.makeupScale, r.makeup, 0.001f) << r.amount;
        EXPECT_NEAR (c.releaseScale, r.release, 0.001f) << r.amount;
    }
}

TEST (Compressor, ReductionNeverGoesBelowTheFloor)
{
    for (float amount : { 0.25f, 1.0f })
    {
        Compressor c;
        c.prepare (rate);
        c.amount.rest (amount);
        const int n = 256 * 188;
        // Noise this far above full scale asks for more reduction than the floor permits, so the
        // clamp has to act. By the table, the floors for the two amounts are -14 and -22 dB.
        auto loud = makeNoise (n, 8.0f);
        float lowestSeen = 0.0f;
        for (int start = 0; start < n; start += 256)
        {
            float* channels[] = { loud.data() + start };
            c.process (channels, 1, 256);
            // The gain glides towards a target that is already clamped, so it should not overshoot
            // the floor; the small slack is for float rounding.
            EXPECT_GE (c.gainReductionDb, c.floorDb - 1e-4f);
            lowestSeen = std::min (lowestSeen, c.gainReductionDb);
        }
        // Without this second bound, a compressor that reduced nothing would pass the loop above.
        EXPECT_LT (lowestSeen, c.floorDb + 1.0f) << "the loud noise should reach the floor";
    }
}

TEST (Compressor, MixZeroGivesTheDrySignalWhileReductionIsStillReported)
{
    Compressor c;
    c.prepare (rate);
    c.amount.rest (0.8f);
    c.mix.rest (0.0f);
    auto noise = makeNoise (4096, 0.9f);
    std::vector<float> signal (noise);
    float* channels[] = { signal.data() };
    c.process (channels, 1, 4096);
    // The dry signal must come back exactly, not as a blend with zero weight that rounds
    // differently. The reduction checked next shows that the level detection still ran.
    EXPECT_EQ (signal, noise);
    EXPECT_LT (c.gainReductionDb, -1.0f);
}

TEST (Compressor, AtAmountZeroNothingIsReportedOrTouchedWhileTheMixRamps)
{
    Compressor c;
    c.prepare (rate);
    // The amount is left as prepare set it and only the mix gets a new target, so the stage has
    // nothing to apply while a ramp is running.
    c.mix.setTarget (0.0f);
    auto noise = makeNoise (512, 0.9f);
    std::vector<float> signal (noise);
    float* channels[] = { signal.data() };
    c.process (channels, 1, 512);
    EXPECT_EQ (signal, noise);
    EXPECT_EQ (c.gainReductionDb, 0.0f);
    // The ramp must use up the call's 512 samples even though no audio changes. Otherwise the mix
    // would lag behind its control by the time the amount is raised.
    EXPECT_EQ (c.mix.remaining, c.mix.length - 512);
}

// The compressor decides samples far from its knee and makeup gate without their logarithms;
// a plain transcription of the gain computer, ballistics and makeup, taking every logarithm,
// must give the same samples to the bit on a signal that crawls through both levels.
TEST (Compressor, LevelShortcutsDecideAsTheLogarithmsDo)
{
    for (float amountValue : { 0.3f, 0.7f, 1.0f })
    {
        Compressor comp;
        comp.prepare (rate);
        comp.amount.rest (amountValue);
        comp.updateAmountValues (amountValue);

        // A 300 Hz tone falling from 0 dBFS to -80 dBFS over three seconds, then rising again.
        const int n = (int) (6.0 * rate);
        std::vector<float> left ((size_t) n), right ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            const double t = (double) i / rate;
            // The level is linear in decibels: -40 dB, or an amplitude of 0.01, at 1.5 s and again
            // at 4.5 s. Threshold, knee and makeup gate are therefore crossed slowly, once going
            // down and once going up.
            const double db = t < 3.0 ? -80.0 * t / 3.0 : -80.0 + 80.0 * (t - 3.0) / 3.0;
            const double a = std::pow (10.0, db / 20.0);
            left[(size_t) i] = (float) (a * std::sin (2.0 * 3.14159265358979 * 300.0 * t));
            right[(size_t) i] = (float) (0.7 * a * std::sin (2.0 * 3.14159265358979 * 300.0 * t + 0.4));
        }
        std::vector<float> expectedLeft = left, expectedRight = right;

        Biquad detector = comp.detector;
        float gainDb = 0.0f, program = 0.0f, makeupDb = 0.0f, level = 0.0f;
        float dcLeft = 0.0f, dcRight = 0.0f;
        const float dcCoeff = comp.dcBlock[0].coefficient;
        const float releaseRate = (float) rate;
        for (int i = 0; i < n; ++i)
        {
            float& x0 = expectedLeft[(size_t) i];
            float& x1 = expectedRight[(size_t) i];
            // Both channels are averaged into one detector signal, so one gain serves both. The
            // right channel's lower level and phase shift keep that average different from either
            // input.
            const float s = detector.process ((x0 + x1) * 0.5f);
            // The added 1.0e-9 keeps silence at -180 dB, where the logarithm of 0 would be minus
            // infinity.
            const float over = 20.0f * std::log10 (std::abs (s) + 1.0e-9f) - comp.thresholdDb;
            const float slope = 1.0f / comp.ratio - 1.0f;
            const float halfKnee = comp.kneeDb * 0.5f;
            // The quadratic joins the two straight parts without a step. At amount 1 the knee is 4
            // and the slope about -0.902: at 2 dB over, the curve gives slope x 16 / 8 = -1.8, the
            // same as slope x 2 from the line. At 0 dB over it already gives about -0.45.
            float gc = over <= -halfKnee ? 0.0f
                       : over < halfKnee ? slope * (over + halfKnee) * (over + halfKnee) / (2.0f * comp.kneeDb)
                                         : slope * over;
            gc = std::max (gc, comp.floorDb);
            // A gain above its target falls with the attack coefficient, otherwise it recovers.
            // The release time is 0.08 s with program at 0 and 1.48 s with program at 1, both
            // times the release scale, so recovery is slower after lasting reduction.
            if (gainDb > gc)
                gainDb += (gc - gainDb) * comp.attackCoeff;
            else
                gainDb += (gc - gainDb)
                          * (1.0f - std::exp (-1.0f / ((1.4f * program * program + 0.08f) * comp.releaseScale * releaseRate)));
            level += (std::abs (s) - level) * comp.levelCoeff;
            // Program follows the reduction as a share of 6 dB, capped at 1: 3 dB aims at 0.5. It
            // is updated after the gain, so the release above uses the value from the previous
            // sample.
            program += (std::min (-gainDb / 6.0f, 1.0f) - program) * comp.programCoeff;
            // The makeup moves only while the level is within 20 dB below the threshold or above
            // it, and is held otherwise. A quiet passage therefore does not wind it down.
            if (20.0f * std::log10 (level + 1.0e-9f) > comp.thresholdDb - 20.0f)
                makeupDb += (gainDb - makeupDb) * comp.makeupCoeff;
            // Makeup counters the slow average of the reduction, with a cap of 18 dB. Settled at
            // -10 dB with a scale of 1.3, the result is 13 - 10 = +3 dB; at -20 dB the cap applies
            // and leaves -2 dB.
            const float G = std::pow (10.0f, (std::min (-makeupDb * comp.makeupScale, 18.0f) + gainDb) * 0.05f);
            for (auto [x, dc] : { std::pair<float*, float*> { &x0, &dcLeft }, { &x1, &dcRight } })
            {
                const float y = G * *x;
                // The squared term is never negative and so carries an offset. Only that term has
                // its slow average removed; the signal itself passes without a high-pass.
                const float e = comp.saturation * y * y;
                *dc += (e - *dc) * dcCoeff;
                *x = y + (e - *dc);
            }
        }

        for (int start = 0; start < n; start += 256)
        {
            float* channels[2] = { left.data() + start, right.data() + start };
            comp.process (channels, 2, std::min (256, n - start));
        }

        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (left[(size_t) i], expectedLeft[(size_t) i]) << amountValue << " at " << i;
            ASSERT_EQ (right[(size_t) i], expectedRight[(size_t) i]) << amountValue << " at " << i;
        }
    }
}

// A steady call runs its chunks as a pipeline, each stage a chunk behind the one before; calls
// of any length, with one channel or two and with the mix moving or not, must give the samples
// that calls of one sample each give, where every stage runs alone.
TEST (Compressor, PipelinedBlocksGiveTheSamplesOfOneSampleCalls)
{
    struct Case
    {
        const char* name;
        int channels;
        std::vector<int> blocks; // call lengths, repeated
        float mixTarget;         // set at the start, so the mix moves for the first 50 ms
    };
    const Case cases[] = {
        { "stereo whole chunks", 2, { 256, 128, 64 }, 1.0f },
        { "stereo odd calls, mix moving", 2, { 1, 63, 65, 130, 200, 7 }, 0.4f },
        { "mono odd calls", 1, { 129, 3, 256, 64, 191 }, 1.0f },
        { "mono calls, mix to dry", 1, { 100, 256, 17 }, 0.0f },
    };

    const int n = 24000;
    auto left = makeNoise (n, 0.6f, 7u), right = makeNoise (n, 0.6f, 8u);
    for (int i = 0; i < n; ++i)
    {
        // The level switches every 3000 samples between full and 0.02, which is 34 dB lower, so
        // attack, release and the makeup gate are all exercised.
        const float envelope = (i / 3000) % 2 == 0 ? 1.0f : 0.02f; // through the knee and the gate
        left[(size_t) i] *= envelope;
        right[(size_t) i] *= envelope;
    }

    for (const Case& c : cases)
    {
        // Prepares the given compressor and runs it over fresh copies of the same input; only the
        // call lengths from lengthAt differ. The output lands in a and b, which must outlive the
        // call because the checks read them later.
        const auto run = [&] (Compressor& comp, std::vector<float>& a, std::vector<float>& b, auto lengthAt)
        {
            comp.prepare (rate);
            comp.amount.rest (0.8f);
            comp.mix.setTarget (c.mixTarget);
            a = left;
            b = right;
            for (int start = 0, k = 0; start < n; ++k)
            {
                const int length = std::min (lengthAt (k), n - start);
                // Both pointers are handed over even in the mono cases, where the channel count
                // says how many to use.
                float* channels[2] = { a.data() + start, b.data() + start };
                comp.process (channels, c.channels, length);
                start += length;
            }
        };
        Compressor blocked, single;
        std::vector<float> a, b, expectedA, expectedB;
        run (blocked, a, b, [&c] (int k) { return c.blocks[(size_t) k % c.blocks.size()]; });
        run (single, expectedA, expectedB, [] (int) { return 1; });

        EXPECT_EQ (a, expectedA) << c.name;
        EXPECT_EQ (b, expectedB) << c.name;
        // Equal samples alone could hide a pipeline that ends a call with its state a chunk
        // behind, so the carried values are compared too.
        EXPECT_EQ (blocked.gainDb, single.gainDb) << c.name;
        EXPECT_EQ (blocked.makeupDb, single.makeupDb) << c.name;
        EXPECT_EQ (blocked.dcBlock[1].state, single.dcBlock[1].state) << c.name;
        if (c.mixTarget == 0.0f) // once the mix has reached dry, the input passes untouched
        {
            // The comparison starts where the mix ramp ends, since earlier samples are still
            // blended. The first channel is enough because the only case that goes to dry is mono.
            EXPECT_TRUE (std::equal (a.begin() + blocked.mix.length, a.end(), left.begin() + blocked.mix.length)) << c.name;
        }
    }
}

// The release's exponential skips the library where its own double-precision value cannot round
// another way; over the arguments the release produces at any rate, and around them, it must give
// the library's floats to the bit.
TEST (Compressor, ReleaseExponentialIsTheLibrarysToTheBit)
{
    std::uint32_t mismatches = 0;
    const auto check = [&] (float x)
    {
        const float ours = Compressor::releaseExponential (x);
        const float library = std::exp (x);
        // Comparing bytes tells 0 from -0 and can match a NaN, which == does not. Each mismatch is
        // counted but only the first five are printed.
        if (std::memcmp (&ours, &library, sizeof ours) != 0 && ++mismatches <= 5)
            ADD_FAILURE() << "e^" << x << ": " << ours << " instead of " << library;
    };

    // Every 61st float from 2^-40 to 2^-7, negative and positive.
    for (std::uint32_t bits = 0x2b800000u; bits <= 0x3c000100u; bits += 61)
    {
        float x;
        // Positive floats are ordered like their bit patterns, so stepping the integer walks up
        // through the values with the same number of probes in every octave.
        std::memcpy (&x, &bits, sizeof x);
        check (-x);
        check (x);
    }

    // The coefficients' own arguments: program 0 to 1, every release scale, 22.05 to 192 kHz.
    for (float sampleRate : { 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f })
        for (float releaseScale : { 0.15f, 0.437f, 0.756f, 1.0f })
            for (int k = 0; k <= 20000; ++k)
            {
                const float p = (float) k / 20000.0f;
                // The arguments run from about -0.0038, at program 0 with the shortest scale and
                // the lowest rate, to about -3.5e-6 at the other end. At 48 kHz with scale 1 and
                // program 0 the value is -1 / 3840.
                check (-1.0f / ((1.4f * p * p + 0.08f) * releaseScale * sampleRate));
            }

    // These lie outside the sweep or at special points: both zeros, e to the -104, which rounds to
    // 0 in float, and e to the 89, which overflows to infinity.
    for (float x : { 0.0f, -0.0f, -0x1p-8f, -0.5f, -20.0f, -104.0f, 1.0f, 89.0f })
        check (x);
    EXPECT_EQ (mismatches, 0u);
}

// The knee's logarithms and the gain's powers of ten are worked four at a time without the
// library; over the levels and gains the compressor meets, and beyond, and at arguments the
// library treats apart, they must be its floats to the bit.
TEST (Compressor, BlockLogarithmsAndPowersAreTheLibrarysToTheBit)
{
    struct Case
    {
        const char* name;
        void (*block) (float*, int);
        float (*library) (float);
        float from, to; // every 127th float between, and their negatives
    };
    const Case cases[] = {
        { "log10", Compressor::log10sInPlace, [] (float v) { return std::log10 (v); }, 1.0e-10f, 64.0f },
        { "10^", Compressor::powersOf10InPlace, [] (float v) { return std::pow (10.0f, v); }, 1.0e-12f, 4.0f },
    };
    // Covers both zeros, a subnormal, values near the top of the float range, powers that overflow
    // or leave the swept range, infinities and NaN. The negative values also make the logarithm
    // return NaN.
    const float odd[] = { 0.0f, -0.0f, 1.0f, 2.0f, 0.5f, 1.0e-40f, 3.0e38f, -1.0f, 17.0f, -17.0f, 40.0f, -50.0f,
                          INFINITY, -INFINITY, NAN };
    for (const Case& c : cases)
    {
        std::vector<float> in;
        const std::uint32_t first = std::bit_cast<std::uint32_t> (c.from), last = std::bit_cast<std::uint32_t> (c.to);
        for (std::uint32_t bits = first; bits <= last; bits += 127)
            for (float sign : { 1.0f, -1.0f })
                in.push_back (sign * std::bit_cast<float> (bits));
        in.insert (in.end(), std::begin (odd), std::end (odd));
        // The three extra values are what the tail loop cuts off, so none of the odd arguments is
        // lost. Four consecutive lengths cover each remainder of a division by four.
        in.resize (in.size() + 3, 0.25f); // and every tail length
        for (int tail = 0; tail < 4; ++tail)
        {
            std::vector<float> out (in.begin(), in.end() - tail);
            c.block (out.data(), (int) out.size());
            std::uint32_t mismatches = 0;
            for (size_t i = 0; i < out.size(); ++i)
            {
                const float expected = c.library (in[i]);
                // Bit patterns are compared because many expected results are NaN, which is never
                // equal to itself as a float.
                if (std::bit_cast<std::uint32_t> (out[i]) != std::bit_cast<std::uint32_t> (expected) && ++mismatches <= 5)
                    ADD_FAILURE() << c.name << " " << in[i] << ": " << out[i] << " instead of " << expected;
            }
            EXPECT_EQ (mismatches, 0u) << c.name << " with " << tail << " left over";
        }
    }
}

// A release step keeps its coefficient while the argument stays inside the span worked out with
// it; every argument inside a span, out to the floats at either end, must give that coefficient
// through the library's exponential, and most arguments must lie inside their own span.
TEST (Compressor, ReleaseSpansHoldTheirCoefficient)
{
    int tried = 0, inside = 0;
    std::uint32_t mismatches = 0;
    for (std::uint32_t bits = 0x80000001u;; bits += 241) // from the smallest negative float down to -2^-8
    {
        const float x = std::bit_cast<float> (bits);
        // Written as a negated comparison so that the loop would also end on a NaN. Rising bit
        // patterns with the sign bit set mean ever more negative values.
        if (! (x > -0x1p-8f))
            break;
        ++tried;
        const float c = 1.0f - std::exp (x);
        const Compressor::ReleaseSpan span = Compressor::releaseSpan (c);
        // Both ends are exclusive and are compared in double, since the bounds need not be
        // representable as floats.
        const auto within = [&span] (float y) { return (double) y > span.low && (double) y < span.high; };
        // An argument outside its own span is permitted and just means a missed shortcut. Only the
        // count at the end limits how often that may happen.
        if (! within (x))
            continue;
        ++inside;
        // Rounding a bound to float can land on it or beyond it, so a value outside is moved one
        // float inward: the low end towards 0, the high end towards -1. In a very narrow span that
        // step may cross the other end, which is why the loop below tests again.
        float lowest = (float) span.low, highest = (float) span.high;
        lowest = within (lowest) ? lowest : std::nextafter (lowest, 0.0f);
        highest = within (highest) ? highest : std::nextafter (highest, -1.0f);
        for (float y : { lowest, highest })
            if (within (y) && 1.0f - std::exp (y) != c && ++mismatches <= 5)
                ADD_FAILURE() << "e^" << y << " leaves the span of " << x;
    }
    EXPECT_EQ (mismatches, 0u);
    EXPECT_GT (inside, tried * 9 / 10);
}
