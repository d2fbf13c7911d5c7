#include "plugins/orlenby/engine/SpaceReverb.h"
#include "plugins/orlenby/tests/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST (SpaceVoicing, AnchorsHoldOutsideTheirSpan)
{
    struct Case
    {
        float amount;
        float preDelayMs, spread, decaySeconds, dampingHz;
    };
    const Case cases[] = { { 0.0f, 4.0f, 0.38f, 0.55f, 6500.0f },  { 0.12f, 4.0f, 0.38f, 0.55f, 6500.0f },
                           { 0.40f, 10.0f, 0.62f, 1.2f, 7000.0f }, { 0.66f, 24.0f, 1.0f, 2.3f, 4800.0f },
                           { 1.0f, 24.0f, 1.0f, 2.3f, 4800.0f } };

    for (const auto& c : cases)
    {
        const auto v = computeSpaceVoicing (c.amount);
        EXPECT_FLOAT_EQ (v.preDelayMs, c.preDelayMs) << c.amount;
        EXPECT_FLOAT_EQ (v.spread, c.spread) << c.amount;
        EXPECT_FLOAT_EQ (v.decaySeconds, c.decaySeconds) << c.amount;
        EXPECT_FLOAT_EQ (v.dampingHz, c.dampingHz) << c.amount;
    }

    const auto between = computeSpaceVoicing (0.26f); // half way: smoothstep gives exactly half
    EXPECT_NEAR (between.preDelayMs, 7.0f, 1e-4f);
}

TEST (SpaceVoicing, LevelCurvesInterpolateBetweenTheirPoints)
{
    EXPECT_FLOAT_EQ (computeSpaceVoicing (0.0f).wetDb, -40.0f);
    EXPECT_NEAR (computeSpaceVoicing (0.015f).wetDb, -28.5f, 1e-4f);
    EXPECT_NEAR (computeSpaceVoicing (0.5f).fdnDb, -3.2f + 2.6f / 1.5f, 1e-4f);
    EXPECT_FLOAT_EQ (computeSpaceVoicing (1.0f).earlyDb, 0.5f);
}

TEST (SpaceReverb, PlateAndNetworkHandOverAtTheirAnchors)
{
    struct Case
    {
        float amount;
        bool plate, network, early;
    };
    const Case cases[] = { { 0.3f, false, true, true },  { 0.74f, false, true, true }, { 0.8f, true, true, true },
                           { 0.88f, true, false, false }, { 1.0f, true, false, false } };

    SpaceReverb reverb;
    reverb.prepare (48000.0);
    for (const auto& c : cases)
    {
        reverb.setAmount (c.amount, false);
        EXPECT_EQ (reverb.plateGain != 0.0f, c.plate) << c.amount;
        EXPECT_EQ (reverb.fdnGain != 0.0f, c.network) << c.amount;
        EXPECT_EQ (reverb.earlyGain != 0.0f, c.early) << c.amount;
    }

    // The first 1 % fades the reverb in: half the curve's level at 0.005.
    reverb.setAmount (0.005f, false);
    const auto v = computeSpaceVoicing (0.005f);
    EXPECT_EQ (reverb.plateGain, 0.0f);
    EXPECT_NEAR (reverb.earlyGain, std::pow (10.0f, v.earlyDb * 0.05f) * 0.5f * std::pow (10.0f, v.wetDb * 0.05f) * v.earlyLevel, 1e-7f);
}

TEST (SpaceReverb, SilentAtAmountZeroAndWideForAnImpulse)
{
    SpaceReverb reverb;
    reverb.prepare (48000.0);

    std::vector<float> in (4096, 0.0f), left (4096), right (4096);
    in[0] = 1.0f;
    reverb.process (in.data(), left.data(), right.data(), 4096);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ (left[i] + right[i], 0.0f) << i;

    reverb.reset();
    reverb.amount.setTarget (0.5f);
    reverb.process (in.data(), left.data(), right.data(), 4096);
    double difference = 0.0, energy = 0.0;
    for (size_t i = 0; i < left.size(); ++i)
    {
        difference += std::abs (left[i] - right[i]);
        energy += std::abs (left[i]) + std::abs (right[i]);
    }
    EXPECT_GT (energy, 0.01);
    EXPECT_GT (difference, 0.01);
}

// Every amount at every rate stays inside its lines (the sanitizer build checks each read)
// and rings out finite.
TEST (SpaceReverb, AllVoicingsRunCleanAtEveryRate)
{
    for (double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        SpaceReverb reverb;
        reverb.prepare (rate);
        auto noise = makeNoise (256, 1.0f);
        float left[256], right[256];
        for (float amount : { 0.0f, 0.12f, 0.5f, 0.66f, 0.8f, 1.0f })
        {
            reverb.amount.setTarget (amount);
            for (int k = 0; k < 40; ++k)
                reverb.process (noise.data(), left, right, 256);
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << rate << " " << amount;
        }
    }
}

// The run forms of the line's reads and writes give what the per-sample ones give (and the
// smooth read what the general one gives), at every write position (so also across the end of
// storage) and for positions the clamp limits.
TEST (DelayLine, RunReadsAndWritesMatchSampleBySample)
{
    DelayLine bySample, byRun;
    bySample.prepare (45);
    byRun.prepare (45);
    const int storage = bySample.mask + 1;
    auto noise = makeNoise (4 * storage, 1.0f);

    const float positions[] = { -3.0f, 0.5f, 1.0f, 2.25f, 17.75f, 30.0f, 42.9f, 44.0f, 60.0f };
    constexpr int run = 11;
    int next = 0;
    for (int start = 0; start < 3 * storage; ++start)
    {
        // Both lines step one sample: the run line by a one-sample run.
        bySample.write (noise[(size_t) next]);
        byRun.appendRun (&noise[(size_t) next], 1);
        ++next;
        ASSERT_EQ (byRun.writeIndex, bySample.writeIndex);

        for (float p : positions)
        {
            float expected[run], got[run];
            float pos[run];
            std::fill (pos, pos + run, p);
            bySample.readRun (bySample.writeIndex, pos, expected, run);
            byRun.readRunAt (byRun.writeIndex, p, got, run);
            for (int i = 0; i < run; ++i)
                ASSERT_EQ (got[i], expected[i]) << start << " " << p << " " << i;
        }

        // Positions that move through the run: still in their whole part, creeping across one,
        // gliding across many (both ways), and running into the clamp at either end.
        struct Glide
        {
            float from, step;
        };
        const Glide glides[] = { { 17.25f, 0.0f }, { 17.9f, 0.02f }, { 20.5f, 0.45f }, { 30.0f, -1.3f },
                                 { 3.0f, -0.4f },  { 40.0f, 0.6f } };
        for (const auto& g : glides)
        {
            float expected[run], got[run];
            float pos[run];
            for (int i = 0; i < run; ++i)
                pos[i] = g.from + g.step * (float) i;
            bySample.readRun (bySample.writeIndex, pos, expected, run);
            byRun.readRunSmooth (byRun.writeIndex, pos, got, run);
            for (int i = 0; i < run; ++i)
                ASSERT_EQ (got[i], expected[i]) << start << " " << g.from << " " << g.step << " " << i;
        }

        float copied[run];
        byRun.copyRun (byRun.writeIndex - 20, copied, run);
        for (int i = 0; i < run; ++i)
            ASSERT_EQ (copied[i], bySample.tap (20 - i)) << start << " " << i;
    }

    // A longer run written at once, or worked in the line's room, lands where the sample writes
    // land.
    DelayLine inRoom = byRun;
    for (int start = 0; start < storage; start += 7)
    {
        for (int i = 0; i < run; ++i)
            bySample.write (noise[(size_t) (next + i)]);
        byRun.appendRun (&noise[(size_t) next], run);
        float scratch[run];
        float* room = inRoom.writeRoom (run, scratch);
        std::copy (&noise[(size_t) next], &noise[(size_t) next] + run, room);
        inRoom.commitRun (room, run);
        next = (next + run) % (2 * storage);
        ASSERT_EQ (byRun.writeIndex, bySample.writeIndex);
        ASSERT_EQ (byRun.data, bySample.data);
        ASSERT_EQ (inRoom.writeIndex, bySample.writeIndex);
        ASSERT_EQ (inRoom.data, bySample.data);
    }
}

// The modulators' cos and sin are the floats nearest the true values, through the wrap of the
// phase, for runs of every length, at the modulators' own speeds and at a speed whose runs spread
// too far for the short series.
TEST (SlowCosinesAndSines, NearestFloatsThroughAModulatorsRuns)
{
    constexpr float twoPi = 6.2831853071795864769f;
    struct Case
    {
        float hz;
        double rate;
    };
    const Case cases[] = { { 0.53f, 48000.0 }, { 0.81f, 44100.0 }, { 1.0f, 22050.0 },
                           { 1.0f, 8000.0 },   { 0.81f, 192000.0 }, { 500.0f, 48000.0 } };

    for (const auto& c : cases)
    {
        // A second modulator at another speed and phase runs beside the first, for the pairs.
        const float increment = (float) (c.hz / c.rate);
        const float otherIncrement = increment * 1.53f;
        float phase = 0.0f;
        float otherPhase = 0.37f;
        int checked = 0;
        while (checked < (int) c.rate * 3)
        {
            const int count = 1 + checked % 31;
            float angle[32], otherAngle[32], cosine[32], sine[32], otherSine[32];
            for (int t = 0; t < count; ++t)
            {
                phase += increment;
                if (phase >= 1.0f)
                    phase -= 1.0f;
                otherPhase += otherIncrement;
                if (otherPhase >= 1.0f)
                    otherPhase -= 1.0f;
                angle[t] = twoPi * phase;
                otherAngle[t] = twoPi * otherPhase;
            }
            std::copy (angle, angle + count, sine);
            slowCosinesAndSines (sine, cosine, sine, count);
            for (int t = 0; t < count; ++t)
            {
                const long double x = angle[t];
                ASSERT_EQ (sine[t], (float) std::sin (x)) << c.hz << " " << c.rate << " " << angle[t];
                ASSERT_EQ (cosine[t], (float) std::cos (x)) << c.hz << " " << c.rate << " " << angle[t];
            }

            std::copy (otherAngle, otherAngle + count, otherSine);
            slowSinePairs (angle, otherSine, sine, otherSine, count);
            for (int t = 0; t < count; ++t)
            {
                ASSERT_EQ (sine[t], (float) std::sin ((long double) angle[t])) << c.hz << " " << angle[t];
                ASSERT_EQ (otherSine[t], (float) std::sin ((long double) otherAngle[t])) << c.hz << " " << otherAngle[t];
            }
            checked += count;
        }
    }
}

// The network's sines from the series about each run's first angles are the floats nearest the
// true sines, around the whole turn, at the modulators' own speeds and at the fastest a run of 32
// may move within the series' reach.
TEST (SlowCosinesAndSines, SineSeriesGivesTheNearestFloatsWithinItsReach)
{
    using brnx::dsp::Double2;
    constexpr float twoPi = 6.2831853071795864769f;
    struct Case
    {
        double increment;
        int runLength;
    };
    const Case cases[] = { { 0.53 / 48000.0, 16 }, { 0.81 / 44100.0, 16 }, { 0.81 / 22050.0, 16 },
                           { 0.0078 / (6.2831853 * 32.0 * 1.53), 32 } };

    for (const auto& c : cases)
    {
        const float increment = (float) c.increment;
        const float otherIncrement = increment * 1.53f;
        float phase = 0.0f;
        float otherPhase = 0.37f;
        // Two turns of the slower lane; a run that holds a turn is worked another way, so skipped.
        for (int checked = 0; checked < (int) (2.0 / c.increment);)
        {
            float angle[32] = {}, otherAngle[32] = {};
            bool turns = false;
            for (int t = 0; t < c.runLength; ++t)
            {
                phase += increment;
                otherPhase += otherIncrement;
                turns = turns || phase >= 1.0f || otherPhase >= 1.0f;
                if (phase >= 1.0f)
                    phase -= 1.0f;
                if (otherPhase >= 1.0f)
                    otherPhase -= 1.0f;
                angle[t] = twoPi * phase;
                otherAngle[t] = twoPi * otherPhase;
            }
            checked += c.runLength;
            if (turns)
                continue;

            const Double2 first = { angle[0], otherAngle[0] };
            Double2 ca, sa;
            brnx::dsp::cosinesAndSines (first, ca, sa);
            const auto series = slow_sines::sineSeries (ca, sa);
            for (int t = 0; t < c.runLength; ++t)
            {
                const Double2 d = Double2 { angle[t], otherAngle[t] } - first;
                ASSERT_LE (std::abs (d[1]), 0.0078125);
                const Double2 s = slow_sines::sineAt (series, d);
                ASSERT_EQ ((float) s[0], (float) std::sin ((long double) angle[t])) << c.increment << " " << angle[t];
                ASSERT_EQ ((float) s[1], (float) std::sin ((long double) otherAngle[t])) << c.increment << " " << otherAngle[t];
            }
        }
    }
}

// The network's lengths and gains follow every change of decay time and rate, also while the size
// rests: each line loses 60 dB in the decay time.
TEST (FdnReverb, GainsFollowTheDecayTimeAndRateWhileTheSizeRests)
{
    constexpr double nominal[FdnReverb::numLines] = { 0.0317, 0.0373, 0.0419, 0.0467, 0.0533, 0.0599, 0.0673, 0.0741 };
    struct Case
    {
        double rate;
        float decay;
    };
    const Case cases[] = { { 48000.0, 1.0f }, { 48000.0, 2.3f }, { 48000.0, 0.55f }, { 96000.0, 0.55f }, { 44100.0, 1.2f } };

    FdnReverb fdn;
    double preparedRate = 0.0;
    float in[32] = {}, left[32], right[32];
    for (const auto& c : cases)
    {
        if (c.rate != preparedRate)
            fdn.prepare (c.rate);
        preparedRate = c.rate;
        fdn.decayTime = c.decay;
        fdn.process (in, left, right, 32);

        ASSERT_EQ (fdn.size, fdn.sizeTarget); // at rest since the reset
        for (int k = 0; k < FdnReverb::numLines; ++k)
        {
            const double seconds = nominal[k] * (double) fdn.sizeTarget;
            EXPECT_NEAR (fdn.lengths[k], seconds * c.rate, 1e-3 * seconds * c.rate) << c.rate << " " << k;
            EXPECT_NEAR (fdn.gains[k], std::pow (10.0, -3.0 * seconds / c.decay), 1e-5) << c.rate << " " << c.decay << " " << k;
        }
    }
}

// Where the size rests, two refresh periods run as one group; the network run in calls of one
// period, which never join, must give the same samples to the bit, resting or gliding.
TEST (FdnReverb, JoinedPeriodsGiveTheSamplesOfPeriodsRunApart)
{
    for (float sizeTarget : { 0.38f, 1.0f })
    {
        FdnReverb joined, apart;
        for (FdnReverb* fdn : { &joined, &apart })
        {
            fdn->prepare (48000.0);
            fdn->decayTime = 1.2f;
            fdn->modulationDepth = 10.0f;
            for (auto& d : fdn->damping)
                d.coefficient = 0.6f;
            fdn->sizeTarget = sizeTarget; // 1.0 glides from the rest size of 0.38 for the whole run
        }

        const int n = 32 * 600;
        const auto noise = makeNoise (n, 0.5f);
        std::vector<float> joinedLeft ((size_t) n), joinedRight ((size_t) n), apartLeft ((size_t) n), apartRight ((size_t) n);
        for (int start = 0; start < n; start += 32)
            joined.process (noise.data() + start, joinedLeft.data() + start, joinedRight.data() + start, 32);
        for (int start = 0; start < n; start += 16)
            apart.process (noise.data() + start, apartLeft.data() + start, apartRight.data() + start, 16);

        for (size_t i = 0; i < (size_t) n; ++i)
        {
            ASSERT_EQ (joinedLeft[i], apartLeft[i]) << sizeTarget << " " << i;
            ASSERT_EQ (joinedRight[i], apartRight[i]) << sizeTarget << " " << i;
        }
        EXPECT_GT (*std::max_element (joinedLeft.begin(), joinedLeft.end()), 0.01f);
    }
}

// The reverb reads its pre-delay line before writing a slice where every read reaches behind the
// slice, and after writing it otherwise (a pre-delay shorter than a slice). Either way the
// network's input and the reflections must be the samples of the input filters, the gliding
// pre-delay and the twelve taps worked one sample at a time; also once the glides rest, long
// enough for the line to wrap.
TEST (SpaceReverb, ReflectionsAndNetworkInputFollowTheSampleBySampleSends)
{
    struct Tap
    {
        float timeMs, gain, leftShare;
    };
    const Tap taps[] = { { 7.1f, 0.85f, 0.9f },   { 11.3f, 0.8f, 0.15f },  { 16.9f, 0.72f, 0.7f },
                         { 19.7f, 0.68f, 0.3f },  { 25.3f, 0.6f, 0.85f },  { 31.1f, 0.55f, 0.1f },
                         { 37.9f, 0.48f, 0.6f },  { 43.3f, 0.44f, 0.4f },  { 52.1f, 0.38f, 0.95f },
                         { 61.7f, 0.32f, 0.05f }, { 70.3f, 0.28f, 0.75f }, { 81.9f, 0.24f, 0.25f } };

    struct Case
    {
        double rate;
        float amount;
        int readsBehind; // whether a slice's nearest read reaches behind its writes
        bool glides;     // false: the pre-delay and spread start at their targets
    };
    for (const Case c : { Case { 48000.0, 0.45f, 1, true }, Case { 6000.0, 0.2f, 0, true },
                          Case { 48000.0, 0.7f, 1, false }, Case { 6000.0, 0.1f, 0, false } })
    {
        SpaceReverb reverb;
        reverb.prepare (c.rate);
        reverb.setAmount (c.amount, ! c.glides); // a glide starts from the amount-0 values
        reverb.amount.rest (c.amount);
        ASSERT_EQ (reverb.preDelayTarget >= (float) (SpaceReverb::sliceLength + 1), c.readsBehind == 1) << c.rate;

        DelayLine line = reverb.preDelay;
        Biquad highPass = reverb.inputHighPass;
        float lowPass = 0.0f, earlyLeft = 0.0f, earlyRight = 0.0f;
        float pre = reverb.preDelaySamples, spread = reverb.spreadSamples;
        ASSERT_EQ (pre != reverb.preDelayTarget, c.glides) << c.rate;

        const int slices = c.glides ? 200 : 2 * (line.mask + 1) / SpaceReverb::sliceLength;
        const auto noise = makeNoise (SpaceReverb::sliceLength * slices, 0.8f);
        float left[SpaceReverb::sliceLength], right[SpaceReverb::sliceLength];
        for (size_t start = 0; start < noise.size(); start += SpaceReverb::sliceLength)
        {
            reverb.process (noise.data() + start, left, right, SpaceReverb::sliceLength);
            for (int i = 0; i < SpaceReverb::sliceLength; ++i)
            {
                lowPass += (highPass.process (noise[start + (size_t) i]) - lowPass) * reverb.inputLowPassCoeff;
                line.write (lowPass);
                pre += (reverb.preDelayTarget - pre) * reverb.smoothCoeff;
                spread += (reverb.spreadTarget - spread) * reverb.smoothCoeff;
                float l = 0.0f, r = 0.0f;
                for (const Tap& tap : taps)
                {
                    const float v = line.read (spread * tap.timeMs + pre) * tap.gain;
                    l += tap.leftShare * v;
                    r += (1.0f - tap.leftShare) * v;
                }
                earlyLeft += (l - earlyLeft) * reverb.earlyLowPassCoeffLeft;
                earlyRight += (r - earlyRight) * reverb.earlyLowPassCoeffRight;
                const float dry = line.read (pre);

                ASSERT_EQ (reverb.plateInput[i], dry) << c.rate << " " << start + (size_t) i;
                ASSERT_EQ (reverb.earlyLeftOut[i], earlyLeft) << c.rate << " " << start + (size_t) i;
                ASSERT_EQ (reverb.earlyRightOut[i], earlyRight) << c.rate << " " << start + (size_t) i;
                ASSERT_EQ (reverb.fdnInput[i], dry + 0.25f * (earlyLeft + earlyRight)) << c.rate;
            }
        }
    }
}

// The plate and the network work their modulators' sines about the first angle of a run, in the
// loop of the phases, except in a run where a phase turns over. Filled with noise, then run in
// calls of one sample (where hardly any run holds a turn) and of a whole slice from phases just
// before their turn, both must give the same samples to the bit.
TEST (SpaceReverb, ModulatorsTurningOverGiveTheSamplesOfSingleSampleCalls)
{
    struct Case
    {
        double rate;
        int stepsBeforeTurn;
    };
    const Case cases[] = { { 48000.0, 1 }, { 48000.0, 5 }, { 48000.0, 40 }, { 44100.0, 17 }, { 8000.0, 3 } };

    for (const auto& c : cases)
    {
        const int fill = 8192;
        const int n = SpaceReverb::sliceLength * 40;
        const auto noise = makeNoise (fill + n, 0.5f);
        auto runBoth = [&] (auto& whole, auto& single, auto turnSoon, const char* name)
        {
            std::vector<float> wholeLeft ((size_t) (fill + n)), wholeRight (wholeLeft.size()),
                singleLeft (wholeLeft.size()), singleRight (wholeLeft.size());
            for (int start = 0; start < fill; start += SpaceReverb::sliceLength)
                for (auto* r : { &whole, &single })
                    r->process (noise.data() + start, wholeLeft.data() + start, wholeRight.data() + start,
                                SpaceReverb::sliceLength);
            turnSoon (whole);
            turnSoon (single);
            for (int start = fill; start < fill + n; start += SpaceReverb::sliceLength)
                whole.process (noise.data() + start, wholeLeft.data() + start, wholeRight.data() + start,
                               SpaceReverb::sliceLength);
            for (int i = fill; i < fill + n; ++i)
                single.process (noise.data() + i, singleLeft.data() + i, singleRight.data() + i, 1);
            for (size_t i = fill; i < wholeLeft.size(); ++i)
            {
                ASSERT_EQ (wholeLeft[i], singleLeft[i]) << name << " " << c.rate << " " << c.stepsBeforeTurn << " " << i;
                ASSERT_EQ (wholeRight[i], singleRight[i]) << name << " " << c.rate << " " << c.stepsBeforeTurn << " " << i;
            }
            EXPECT_GT (*std::max_element (wholeLeft.begin() + fill, wholeLeft.end()), 0.001f) << name;
        };

        PlateReverb wholePlate, singlePlate;
        for (PlateReverb* plate : { &wholePlate, &singlePlate })
            plate->prepare (c.rate);
        runBoth (wholePlate, singlePlate, [&] (PlateReverb& plate)
                 { plate.lfoPhase = 1.0f - (float) c.stepsBeforeTurn * plate.lfoIncrement; }, "plate");

        FdnReverb wholeNetwork, singleNetwork;
        for (FdnReverb* fdn : { &wholeNetwork, &singleNetwork })
        {
            fdn->prepare (c.rate);
            fdn->decayTime = 1.2f;
            fdn->modulationDepth = 10.0f;
            for (auto& d : fdn->damping)
                d.coefficient = 0.6f;
        }
        // The first modulator turns over in the first slice, the second a few slices on.
        runBoth (wholeNetwork, singleNetwork, [&] (FdnReverb& fdn)
                 {
                     fdn.lfoPhase1 = 1.0f - (float) c.stepsBeforeTurn * fdn.lfoIncrement1;
                     fdn.lfoPhase2 = 1.0f - (float) (c.stepsBeforeTurn + 70) * fdn.lfoIncrement2;
                 }, "network");
    }
}
