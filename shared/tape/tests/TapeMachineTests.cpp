/*
 * Pins down the behaviour of a single TapeMachine: its latency, pan and level gains, delay line
 * limits, drive switching and modulation. Most tests prepare a machine from settings, run noise,
 * an impulse or a constant through process, and compare the added output with a value worked out
 * by hand or with a second machine. Where two routes should do the same arithmetic, equality is
 * exact, so a change that only reorders float operations can fail here. Output buffers start from
 * known contents because process adds to them.
 */
#include "shared/tape/TapeMachine.h"
#include "shared/tape/tests/TestNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Turns off delay, modulation and drive and leaves the rest at the DeckSettings defaults. Tests
// that expect an exact copy of the input also rely on those defaults being neutral: level at
// unity, pan in the centre and both cuts out of the signal.
DeckSettings cleanSettings()
{
    DeckSettings s;
    s.delayMs = 0.0f;
    s.depthMs = 0.0f;
    s.wow = 0.0f;
    s.flutter = 0.0f;
    s.drive = 0.0f;
    return s;
}

// Settings go in before prepare because the tests expect the first block to be at its settings
// already, with no glide towards them. A deck prepared at 10 ms, for instance, must report a
// steady tape speed from its first block.
void prepareWith (TapeMachine& machine, const DeckSettings& s, double rate = 48000.0, int seed = 4097)
{
    machine.settings = s;
    machine.updateCutFilters();
    machine.prepare (rate, seed);
}

using tape_test::noise;
} // namespace

// The 23 samples are latency that remains with the drive at 0. Equality is exact, so no gain,
// filter or interpolation may touch the signal on this route, not even by rounding.
TEST (TapeMachine, ZeroDelayDeckIsItsInputExactlyTwentyThreeSamplesLate)
{
    struct Case
    {
        const char* name;
        float lowCutHz, highCutHz;
    };
    // The switch thresholds themselves must leave the filters out of the signal.
    const Case cases[] = { { "filters at their ends", 20.0f, 20000.0f }, { "low cut at 20.5 Hz", 20.5f, 20000.0f },
                           { "high cut at 19950 Hz", 20.0f, 19950.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto s = cleanSettings();
        s.lowCutHz = c.lowCutHz;
        s.highCutHz = c.highCutHz;
        TapeMachine machine;
        prepareWith (machine, s);

        const int n = 600;
        // Different seeds for left and right, so swapped or mixed channels would fail.
        const auto left = noise (n, 1), right = noise (n, 2);
        std::vector<float> out0 ((size_t) n, 0.0f), out1 ((size_t) n, 0.0f);
        // Two blocks, so the delay line's continuity across blocks is covered too.
        machine.process (left.data(), right.data(), out0.data(), out1.data(), 250);
        machine.process (left.data() + 250, right.data() + 250, out0.data() + 250, out1.data() + 250, n - 250);
        for (int i = 0; i < n; ++i)
        {
            // The first 23 outputs must be exactly 0, as the delay line holds nothing yet.
            const float expectedLeft = i >= 23 ? left[(size_t) (i - 23)] : 0.0f;
            const float expectedRight = i >= 23 ? right[(size_t) (i - 23)] : 0.0f;
            ASSERT_EQ (out0[(size_t) i], expectedLeft) << "sample " << i;
            ASSERT_EQ (out1[(size_t) i], expectedRight) << "sample " << i;
        }
        EXPECT_FLOAT_EQ (machine.speedRatio, 1.0f);
        EXPECT_FLOAT_EQ (machine.currentDelayMs, 0.0f);
    }
}

// A mono input is panned at equal power, so the centre gives cos 45 degrees = 0.7071 on each side.
// A stereo input uses the same curve scaled by the square root of 2: the centre becomes 0.7071 *
// 1.4142 = 1, and hard left becomes 1 * 1.4142 on the left with 0 on the right.
TEST (TapeMachine, PanGainsPerPath)
{
    struct Case
    {
        const char* name;
        bool stereo;
        float pan;
        float left, right;
    };
    const Case cases[] = {
        { "mono to stereo, hard left", false, -1.0f, 1.0f, 0.0f },
        { "mono to stereo, centre", false, 0.0f, 0.70710678f, 0.70710678f },
        { "mono to stereo, hard right", false, 1.0f, 0.0f, 1.0f },
        { "stereo, centre is unity", true, 0.0f, 1.0f, 1.0f },
        { "stereo, balance left", true, -1.0f, 1.4142135f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto s = cleanSettings();
        s.pan = c.pan;
        TapeMachine machine;
        prepareWith (machine, s);
        std::vector<float> in (64, 0.0f), out0 (64, 0.0f), out1 (64, 0.0f);
        // With a unit impulse the sample at the latency, index 23, is the gain itself.
        in[0] = 1.0f;
        machine.process (in.data(), c.stereo ? in.data() : nullptr, out0.data(), out1.data(), 64);
        EXPECT_NEAR (out0[23], c.left, 1.0e-6f);
        EXPECT_NEAR (out1[23], c.right, 1.0e-6f);
    }
}

// A null second output selects the mono path. The impulse at 3 arrives at 3 + 23 = 26 with its
// full 0.5, so the 0.7071 centre gain of the mono-to-stereo path must not be applied here.
TEST (TapeMachine, MonoPathWritesOnlyTheFirstOutput)
{
    TapeMachine machine;
    prepareWith (machine, cleanSettings());
    std::vector<float> in (40, 0.0f), out0 (40, 0.0f);
    in[3] = 0.5f;
    machine.process (in.data(), nullptr, out0.data(), nullptr, 40);
    EXPECT_EQ (out0[26], 0.5f);
}

// Sizes are powers of two because positions in the line wrap with a bit mask of size - 1. Doubling
// the rate from 48 to 96 kHz doubles the line, which keeps its length in time: 8192 / 48000 and
// 16384 / 96000 are both about 171 ms.
TEST (TapeMachine, DelayLineSizePerSampleRate)
{
    struct Case
    {
        double rate;
        int size;
    };
    for (const auto& c : { Case { 44100.0, 8192 }, Case { 48000.0, 8192 }, Case { 96000.0, 16384 }, Case { 192000.0, 32768 } })
    {
        EXPECT_EQ (TapeMachine::delayLineSize (c.rate), c.size) << c.rate;
        TapeMachine machine;
        machine.prepare (c.rate, 1);
        // Looks at the second channel, so a prepare that sized only the first would fail.
        EXPECT_EQ ((int) machine.channels[1].delayBuffer.size(), c.size);
    }
}

// The limit is the mask less 4, here 8191 - 4 = 8187. Interpolation also reads two samples older
// than the delay and one newer, and the limit keeps those from wrapping round to the newest
// samples.
TEST (TapeMachine, LongestReadableDelayAt48kIs8187Samples)
{
    TapeMachine machine;
    machine.prepare (48000.0, 1);
    auto& channel = machine.channels[0];
    // Fills the whole line with each sample's own index, so a read returns the newest index minus
    // the delay: 8191 - 8187 = 4. Whole delays skip the interpolation, which is why exact
    // comparison works.
    for (int i = 0; i < 8192; ++i)
        channel.write ((float) i);
    // The newest sample is 8191; reads beyond 8187 samples are held there.
    EXPECT_EQ (channel.readHermite (8187.0f), 8191.0f - 8187.0f);
    EXPECT_EQ (channel.readHermite (9000.0f), 8191.0f - 8187.0f);
    // A negative delay is held at 0 and gives the newest sample.
    EXPECT_EQ (channel.readHermite (-5.0f), 8191.0f);
}

// Near the ends the conversion snaps. At -59.9 dB and below the gain is exactly 0, while -59.8 dB
// still gives 10^(-59.8 / 20) = 0.001023; within 0.00009 dB of 0 the gain is exactly 1. Code that
// tests for silence or unity can then compare exactly.
TEST (TapeMachine, DecibelsToGainEdges)
{
    struct Case
    {
        float dB, gain;
    };
    const Case cases[] = { { -60.0f, 0.0f }, { -59.9f, 0.0f }, { -59.8f, 0.00102329f }, { 0.00009f, 1.0f },
                           { -0.00009f, 1.0f }, { -6.0f, 0.50118723f }, { 6.0f, 1.9952623f } };
    for (const auto& c : cases)
    {
        // The snapped values must be exact; the others get a tolerance relative to their size,
        // since a fixed one would be too loose near -60 dB.
        if (c.gain == 0.0f || c.gain == 1.0f)
            EXPECT_EQ (decibelsToGain (c.dB), c.gain) << c.dB;
        else
            EXPECT_NEAR (decibelsToGain (c.dB), c.gain, c.gain * 1.0e-5f) << c.dB;
    }
}

// Settings build up from step to step: invert is still on when mute is set, so the last check also
// shows that mute wins over it.
TEST (TapeMachine, TargetGainFollowsMuteInvertAndLevel)
{
    TapeMachine machine;
    machine.settings.levelDb = -6.0f;
    EXPECT_NEAR (machine.getTargetGain(), 0.501187f, 1.0e-5f);
    machine.settings.invert = true;
    EXPECT_NEAR (machine.getTargetGain(), -0.501187f, 1.0e-5f);
    machine.settings.mute = true;
    EXPECT_EQ (machine.getTargetGain(), 0.0f);
}

// Tape speed follows the slope of the delay: a delay growing by 0.25 samples per sample is read at
// 0.75 speed, a steady one at 1. A one-sample block must leave the last ratio as it was, not reset
// it to 1.
TEST (TapeMachine, SpeedRatioIsOneForASteadyDelayAndKeptAfterOneSampleBlock)
{
    auto s = cleanSettings();
    s.delayMs = 10.0f;
    TapeMachine machine;
    prepareWith (machine, s);
    std::vector<float> in (256, 0.0f), out0 (256, 0.0f), out1 (256, 0.0f);
    machine.process (in.data(), nullptr, out0.data(), out1.data(), 256);
    EXPECT_FLOAT_EQ (machine.speedRatio, 1.0f);
    EXPECT_NEAR (machine.currentDelayMs, 10.0f, 1.0e-4f);

    // A rising delay plays the tape slower than nominal.
    machine.settings.delayMs = 40.0f;
    machine.process (in.data(), nullptr, out0.data(), out1.data(), 256);
    const float slowed = machine.speedRatio;
    EXPECT_LT (slowed, 1.0f);
    machine.process (in.data(), nullptr, out0.data(), out1.data(), 1);
    EXPECT_EQ (machine.speedRatio, slowed);
}

// Compares separate machines prepared alike: the same settings and seed must give identical output
// over 4000 samples, so no modulation state may come from outside prepare. Only the left outputs
// are compared; scratch just takes the right ones.
TEST (TapeMachine, ResetRepeatsTheModulationOfAPreparedDeck)
{
    auto s = cleanSettings();
    s.delayMs = 12.0f;
    s.depthMs = 1.0f;
    s.wow = 0.5f;
    s.flutter = 0.5f;
    s.spread = 0.5f;
    TapeMachine a;
    prepareWith (a, s, 48000.0, 8194);
    const auto in = noise (4000, 7);
    std::vector<float> first (4000, 0.0f), second (4000, 0.0f), scratch (4000, 0.0f);
    a.process (in.data(), in.data(), first.data(), scratch.data(), 4000);

    TapeMachine b;
    prepareWith (b, s, 48000.0, 8194);
    std::fill (scratch.begin(), scratch.end(), 0.0f);
    b.process (in.data(), in.data(), second.data(), scratch.data(), 4000);
    EXPECT_EQ (first, second);

    // A different seed must give a different drift.
    TapeMachine c;
    prepareWith (c, s, 48000.0, 12291);
    std::vector<float> third (4000, 0.0f);
    c.process (in.data(), in.data(), third.data(), scratch.data(), 4000);
    EXPECT_NE (first, third);
}

// A drive of 0.0005 counts as off, and the constant input must come through unchanged. Index 100
// lies well past the 23-sample latency, where the output has settled at 0.1.
TEST (TapeMachine, DriveStageRunsOnlyAboveItsThreshold)
{
    auto s = cleanSettings();
    s.drive = 0.0005f;
    TapeMachine machine;
    prepareWith (machine, s);
    std::vector<float> in (480, 0.1f), out0 (480, 0.0f), out1 (480, 0.0f);
    machine.process (in.data(), in.data(), out0.data(), out1.data(), 480);
    EXPECT_FALSE (machine.channels[0].driveActive);
    EXPECT_EQ (out0[100], 0.1f);

    machine.settings.drive = 0.8f;
    machine.process (in.data(), in.data(), out0.data(), out1.data(), 480);
    EXPECT_TRUE (machine.channels[0].driveActive);
    // The gain grows with the square of the drive: 15 * 0.8 * 0.8 + 1 = 10.6.
    EXPECT_NEAR (machine.driveGain, 15.0f * 0.64f + 1.0f, 1.0e-5f);

    // Lowering the drive fades the shaper out over the 20 ms mix smoothing before it stops.
    machine.settings.drive = 0.0f;
    // 240 samples are 5 ms, well inside the fade, so the stage must still be running. The 20
    // blocks that follow last 200 ms, long enough for the mix to die away and the stage to stop.
    machine.process (in.data(), in.data(), out0.data(), out1.data(), 240);
    EXPECT_TRUE (machine.channels[0].driveActive);
    for (int block = 0; block < 20; ++block)
        machine.process (in.data(), in.data(), out0.data(), out1.data(), 480);
    EXPECT_FALSE (machine.channels[0].driveActive);
}

// A deck shares its output buffer with others, so what is already there must survive. Before the
// impulse arrives the 0.25 stays as it was, and at index 23 it becomes 0.25 + 1. Both values are
// exact in a float.
TEST (TapeMachine, ProcessAddsIntoTheOutput)
{
    TapeMachine machine;
    prepareWith (machine, cleanSettings());
    std::vector<float> in (48, 0.0f), out0 (48, 0.25f), out1 (48, 0.25f);
    in[0] = 1.0f;
    machine.process (in.data(), in.data(), out0.data(), out1.data(), 48);
    EXPECT_EQ (out0[0], 0.25f);
    EXPECT_EQ (out0[23], 1.25f);
}

TEST (TapeMachine, ModulationThatFadesInAfterSilenceMatchesOneThatRanThroughout)
{
    // A deck whose depth, wow and flutter sit at 0 still runs its sources, so raising them later
    // gives the same modulation as a deck that had them on a hair above 0 all along.
    auto s = cleanSettings();
    s.delayMs = 15.0f;
    TapeMachine quiet, running;
    prepareWith (quiet, s, 48000.0, 8194);
    auto t = s;
    // Not 0, so a test for a source at rest does not apply, yet far too small to alter a 15 ms
    // delay once added to it in a float.
    t.depthMs = 1.0e-30f;
    t.wow = 1.0e-30f;
    t.flutter = 1.0e-30f;
    prepareWith (running, t, 48000.0, 8194);

    const auto in = noise (30000, 9);
    std::vector<float> a (30000, 0.0f), b (30000, 0.0f), scratch (30000, 0.0f);
    quiet.process (in.data(), in.data(), a.data(), scratch.data(), 20000);
    running.process (in.data(), in.data(), b.data(), scratch.data(), 20000);
    for (auto* m : { &quiet, &running })
    {
        // Both decks are raised at the same sample, 20000, without another prepare, which would
        // restart the sources and hide a sequence that had fallen behind.
        m->settings.depthMs = 2.0f;
        m->settings.wow = 0.6f;
        m->settings.flutter = 0.6f;
        m->settings.spread = 0.7f;
        m->settings.shape = 2;
    }
    quiet.process (in.data() + 20000, in.data() + 20000, a.data() + 20000, scratch.data(), 10000);
    running.process (in.data() + 20000, in.data() + 20000, b.data() + 20000, scratch.data(), 10000);
    // Only the samples after the change are compared, and with a tolerance, because the two decks
    // reach the new settings from slightly different starting values.
    for (int i = 20000; i < 30000; ++i)
        ASSERT_NEAR (a[(size_t) i], b[(size_t) i], 1.0e-5f) << i;
    EXPECT_NE (a[29999], in[29999 - 23]);
}

// A failure here usually means that state is not carried correctly from one piece of a block to
// the next, or that something is computed per block when it should be per sample.
TEST (TapeMachine, BlockSizeNeverChangesASample)
{
    // The deck works through long blocks in pieces; one 1500-sample block must give the very
    // samples that single samples and uneven blocks give, on every path and with every stage on.
    auto s = cleanSettings();
    s.delayMs = 9.0f;
    s.depthMs = 1.2f;
    s.wow = 0.6f;
    s.flutter = 0.4f;
    s.spread = 0.7f;
    s.drive = 0.8f;
    s.lowCutHz = 120.0f;
    s.highCutHz = 7000.0f;
    s.pan = 0.3f;
    s.shape = 2;

    struct Path
    {
        const char* name;
        bool secondInput, secondOutput;
    };
    const Path paths[] = { { "stereo", true, true }, { "mono to stereo", false, true }, { "mono", false, false } };
    const int total = 1500;
    const auto left = noise (total, 3);
    const auto right = noise (total, 5);

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.name);
        std::vector<std::vector<float>> results;
        // The single 1500-sample block is the reference. Blocks of 257 are one more than
        // WowFlutterLfo::maxRun, and both 257 and 64 leave a shorter last block, of 215 and 28
        // samples.
        for (int blockSize : { total, 1, 257, 64 })
        {
            TapeMachine machine;
            prepareWith (machine, s);
            std::vector<float> out0 ((size_t) total, 0.0f), out1 ((size_t) total, 0.0f);
            for (int start = 0; start < total; start += blockSize)
            {
                const int n = std::min (blockSize, total - start);
                machine.process (left.data() + start, path.secondInput ? right.data() + start : nullptr, out0.data() + start,
                                 path.secondOutput ? out1.data() + start : nullptr, n);
            }
            // The right output is appended to the left so that one comparison covers both. On the
            // mono path that half stays zero.
            out0.insert (out0.end(), out1.begin(), out1.end());
            results.push_back (out0);
        }
        for (size_t r = 1; r < results.size(); ++r)
            EXPECT_EQ (results[r], results[0]) << "run " << r;
        EXPECT_GT (std::abs (results[0][1000]), 0.0f);
    }
}

// The reference machine is prepared but its process is never called, so its mixes and gain keep
// the values prepare gave them. That is enough for a steady deck, and it is why the settings do
// not change during this test.
TEST (TapeMachine, MonoBlocksGiveTheSamplesOfTheOneSampleStep)
{
    // The mono path works through a chunk stage by stage; a steady deck must give exactly what
    // writing and reading its line one sample at a time gives, whatever the block size.
    struct Case
    {
        const char* name;
        float delayMs, drive, lowCutHz, highCutHz, levelDb;
        bool invert;
    };
    // At 48 kHz, 9.37 ms is 449.76 samples and 0.41 ms is 19.68, so those reads interpolate; 24 ms
    // is 1152 and 0 ms is 0, which return stored samples.
    const Case cases[] = {
        { "drive and both cuts, reading between samples", 9.37f, 0.8f, 120.0f, 7000.0f, 0.0f, false },
        { "drive alone, inverted and quieter", 0.41f, 0.3f, 20.0f, 20000.0f, -6.0f, true },
        { "both cuts without drive", 24.0f, 0.0f, 90.0f, 12000.0f, 0.0f, false },
        { "full drive on whole samples", 0.0f, 1.0f, 20.0f, 15000.0f, 0.0f, false },
    };
    const int total = 2100;
    const auto in = noise (total, 13);
    for (const auto& c : cases)
        for (int blockSize : { total, 1, 5, 256, 700 })
        {
            SCOPED_TRACE (std::string (c.name) + ", blocks of " + std::to_string (blockSize));
            auto s = cleanSettings();
            s.delayMs = c.delayMs;
            s.drive = c.drive;
            s.lowCutHz = c.lowCutHz;
            s.highCutHz = c.highCutHz;
            s.levelDb = c.levelDb;
            s.invert = c.invert;
            TapeMachine deck, reference;
            prepareWith (deck, s);
            prepareWith (reference, s);

            std::vector<float> out ((size_t) total, 0.0f);
            for (int start = 0; start < total; start += blockSize)
                deck.process (in.data() + start, nullptr, out.data() + start, nullptr, std::min (blockSize, total - start));

            // Without modulation the read sits at the base delay, in samples at 48 kHz.
            const float delaySamples = c.delayMs * 48.0f;
            for (int i = 0; i < total; ++i)
            {
                // processChannelSample returns the channel before the output gain, so the gain is
                // applied here. It is negative in the inverted case, at about -0.501 for -6 dB.
                const float expected = reference.processChannelSample (reference.channels[0], in[(size_t) i], delaySamples,
                                                                       reference.lowCutMix.value, reference.highCutMix.value,
                                                                       reference.driveMix.value)
                                       * reference.gain.value;
                ASSERT_EQ (out[(size_t) i], expected) << "sample " << i;
            }
        }
}

TEST (TapeMachine, MonoDeckGivesTheFirstChannelOfTheStereoPathWithEveryModulation)
{
    // The mono path steps its oscillator, flutter and drift through a chunk in loops of its own;
    // the stereo path steps them sample by sample. At pan 0 the stereo path's left output is its
    // first channel at unity, which the mono deck must give to the bit, moving delay and all,
    // through a settings change half-way and whatever the block size.
    struct Case
    {
        const char* name;
        float delayMs, rateHz, depthMs, wow, flutter, drive, lowCutHz, highCutHz, spread;
        int shape;
    };
    // A short delay keeps the finest steps of the modulation in the read position's float.
    const Case cases[] = {
        { "slow sine, wow, flutter, light drive and a high cut", 6.0f, 0.85f, 1.593f, 0.25f, 0.175f, 0.2f, 20.0f, 15000.0f, 0.0f, 0 },
        { "sine turning many times, full drive, both cuts and spread", 6.0f, 19.0f, 3.0f, 0.8f, 0.9f, 1.0f, 150.0f, 6000.0f, 0.6f, 0 },
        { "fast sine and flutter on a short delay", 0.5f, 19.0f, 0.4f, 0.1f, 0.9f, 0.3f, 20.0f, 20000.0f, 0.0f, 0 },
        { "sine without flutter", 6.0f, 3.0f, 2.0f, 0.5f, 0.0f, 0.5f, 20.0f, 20000.0f, 0.0f, 0 },
        { "flutter without the oscillator", 6.0f, 3.0f, 0.0f, 0.0f, 0.7f, 0.0f, 80.0f, 20000.0f, 0.0f, 0 },
        { "triangle", 6.0f, 3.0f, 1.5f, 0.3f, 0.3f, 0.3f, 20.0f, 12000.0f, 0.2f, 1 },
    };
    const int total = 7000, change = 5200;
    // The right input is unrelated noise, so any leak from the second channel into the first would
    // show.
    const auto left = noise (total, 21), right = noise (total, 22);
    for (const auto& c : cases)
        for (int blockSize : { 512, 1, 7, 300 })
        {
            SCOPED_TRACE (std::string (c.name) + ", blocks of " + std::to_string (blockSize));
            auto s = cleanSettings();
            s.delayMs = c.delayMs;
            s.rateHz = c.rateHz;
            s.depthMs = c.depthMs;
            s.wow = c.wow;
            s.flutter = c.flutter;
            s.drive = c.drive;
            s.lowCutHz = c.lowCutHz;
            s.highCutHz = c.highCutHz;
            s.spread = c.spread;
            s.shape = c.shape;
            TapeMachine mono, stereo;
            // Both decks need the same seed, or their random drift and flutter would differ from
            // the first sample.
            prepareWith (mono, s, 48000.0, 8194);
            prepareWith (stereo, s, 48000.0, 8194);

            std::vector<float> monoOut ((size_t) total, 0.0f), stereoOut0 ((size_t) total, 0.0f), stereoOut1 ((size_t) total, 0.0f);
            for (int start = 0; start < total; start += blockSize)
            {
                // True for exactly one block in each run, the first that starts at or after 5200:
                // 5632 for blocks of 512, 5200 for 1, 5201 for 7 and 5400 for 300. Both decks
                // change before the same block.
                if (start >= change && start < change + blockSize)
                    for (auto* m : { &mono, &stereo })
                        m->settings.delayMs = c.delayMs + 3.5f;
                const int n = std::min (blockSize, total - start);
                mono.process (left.data() + start, nullptr, monoOut.data() + start, nullptr, n);
                stereo.process (left.data() + start, right.data() + start, stereoOut0.data() + start, stereoOut1.data() + start, n);
                // Checking the state after each block shows where the modulation first parted,
                // before the sample comparison reports its effect on the sound.
                ASSERT_EQ (mono.channels[0].wowFlutterValue, stereo.channels[0].wowFlutterValue) << "block at " << start;
                ASSERT_EQ (mono.currentDelayMs, stereo.currentDelayMs) << "block at " << start;
            }
            for (int i = 0; i < total; ++i)
                ASSERT_EQ (monoOut[(size_t) i], stereoOut0[(size_t) i]) << "sample " << i;
        }
}
