/*
 * Runs the engine on known input and compares what comes out with numbers worked out by hand. An
 * engine test fills in the settings, calls prepare, sends a buffer through in place and then reads
 * the samples or the engine's getters. Settings must be in place before prepare, which is where
 * the seed is taken up; tests that compare audio fix it so that a failure repeats. The display
 * ring and the curves are also tested alone, without an engine.
 */
#include "plugins/gattery/engine/BbdModulator.h"
#include "plugins/gattery/engine/Curves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace gtry::dsp;

namespace
{
// The seed fixes the samples, so two calls with the same arguments give identical buffers. Values
// lie between -0.5 and 0.5.
juce::AudioBuffer<float> noise (int channels, int samples, int seed)
{
    juce::AudioBuffer<float> b (channels, samples);
    juce::Random r (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, r.nextFloat() - 0.5f);
    return b;
}

void runInBlocks (BbdModulator& engine, juce::AudioBuffer<float>& buffer, int ins, int outs, int block = 512)
{
    for (int start = 0; start < buffer.getNumSamples(); start += block)
    {
        auto n = juce::jmin (block, buffer.getNumSamples() - start);
        // The view points into the caller's memory, so the engine's output replaces the input
        // there. The last block may be short: 4800 samples end with one of 192.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        engine.process (view, ins, outs);
    }
}
} // namespace

TEST (BbdModulator, TheSameSeedRendersTheSameOutput)
{
    // Each render has its own engine and the same input noise, so nothing but the seed can make
    // two outputs differ.
    auto render = [] (std::uint32_t seed)
    {
        BbdModulator engine;
        engine.settings.seed = seed;
        engine.settings.rate = 0.7f;
        engine.prepare (48000.0);
        auto b = noise (2, 48000, 3);
        runInBlocks (engine, b, 2, 2);
        return b;
    };

    auto a = render (12345), b = render (12345), c = render (999);
    bool same = true, differs = false;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 48000; ++i)
        {
            // Results are gathered into two flags, to give one failure message instead of one per
            // sample. Equality is exact on purpose.
            same = same && a.getSample (ch, i) == b.getSample (ch, i);
            differs = differs || a.getSample (ch, i) != c.getSample (ch, i);
        }
    EXPECT_TRUE (same);
    EXPECT_TRUE (differs) << "another seed should give another pattern";
}

TEST (BbdModulator, ASeedOfZeroDrawsAFreshOddSeedAtEveryPrepare)
{
    BbdModulator engine;
    engine.prepare (48000.0);
    auto first = engine.getSeedInUse();
    engine.prepare (48000.0);
    // The seed setting was left at its default of 0. The lowest bit must be set, and an odd number
    // can never be 0, the value that asks for a new draw.
    EXPECT_NE (first, engine.getSeedInUse());
    EXPECT_EQ (first & 1u, 1u);
}

TEST (BbdModulator, AtDepthZeroTheDelayIsTenMilliseconds)
{
    BbdModulator engine;
    engine.settings.seed = 7;
    engine.settings.depth = 0.0f;
    // With lpg at 1 the gate is fully open at any level, so it cannot dim the impulse. Depth 0
    // keeps the clock at its resting rate.
    engine.settings.lpg = 1.0f;
    engine.prepare (48000.0);

    juce::AudioBuffer<float> b (2, 4800);
    b.clear();
    b.setSample (0, 0, 0.5f);
    b.setSample (1, 0, 0.5f);
    runInBlocks (engine, b, 2, 2);

    EXPECT_FLOAT_EQ (engine.getClockHz(), 102400.0f);
    // The search starts from sample 0 and moves only to a strictly larger value. An impulse that
    // came out undelayed would leave the peak at 0 and fail the lower bound.
    int peak = 0;
    for (int i = 1; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (0, i)) > std::abs (b.getSample (0, peak)))
            peak = i;
    // 1024 / 102400 Hz is 10 ms, or 480 samples at 48 kHz; the upper bound leaves 20 samples for
    // the filters.
    EXPECT_GE (peak, 480);
    EXPECT_LE (peak, 500) << "1024 buckets at 102.4 kHz, plus the filters' few samples";
}

TEST (BbdModulator, MixZeroGivesTheDryInputTimesTheVolumeGain)
{
    BbdModulator engine;
    engine.settings.seed = 7;
    engine.settings.mix = 0.0f;
    engine.settings.volume = 0.3f;
    engine.prepare (48000.0);

    auto input = noise (2, 4096, 5);
    // A copy is kept because the engine overwrites the buffer it is given.
    auto b = input;
    runInBlocks (engine, b, 2, 2);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; i += 37)
            ASSERT_FLOAT_EQ (b.getSample (ch, i), input.getSample (ch, i) * volumeGain (0.3f)) << i;
}

TEST (BbdModulator, ChannelCountsDecideWhatIsProcessed)
{
    BbdModulator engine;
    engine.settings.seed = 7;
    engine.prepare (48000.0);

    auto b = noise (2, 512, 1);
    // The buffer goes in full of noise, so a zero magnitude shows that the engine cleared it.
    engine.process (b, 0, 2);
    EXPECT_EQ (b.getMagnitude (0, 512), 0.0f) << "no input channel: silence";

    auto mono = noise (2, 4096, 2);
    runInBlocks (engine, mono, 1, 2);
    // Channel 1 started with noise of its own. With one input that noise must be ignored and the
    // result of channel 0 repeated.
    for (int i = 0; i < 4096; i += 11)
        ASSERT_EQ (mono.getSample (1, i), mono.getSample (0, i));
    // Without this check, two silent channels would pass the comparison above.
    EXPECT_GT (mono.getMagnitude (0, 0, 4096), 0.0f);
}

TEST (BbdModulator, SilenceSettlesTheGateAtTheLpgSetting)
{
    // Silence means level 0, where the gate curve gives just lpg. Both ends and a middle value are
    // tried, each with one second to settle.
    for (float lpg : { 0.0f, 0.3f, 1.0f })
    {
        BbdModulator engine;
        engine.settings.seed = 7;
        engine.settings.lpg = lpg;
        engine.prepare (48000.0);
        juce::AudioBuffer<float> b (2, 48000);
        b.clear();
        runInBlocks (engine, b, 2, 2);
        EXPECT_NEAR (engine.getGateLevel(), lpg, 1.0e-4f) << lpg;
        EXPECT_EQ (b.getMagnitude (0, 48000), 0.0f) << "no hiss in silence";
    }
}

TEST (BbdModulator, ALowOrMissingSampleRateStillRuns)
{
    // NaN is listed apart from zero and negative rates because every ordered comparison with it is
    // false, so a plain "rate <= 0" test would let it through.
    for (double rate : { 0.0, -44100.0, std::nan (""), 8000.0 })
    {
        BbdModulator engine;
        engine.settings.seed = 3;
        engine.settings.rate = 1.0f;
        engine.prepare (rate);
        auto b = noise (2, 2048, 4);
        runInBlocks (engine, b, 2, 2);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 2048; ++i)
                ASSERT_TRUE (std::isfinite (b.getSample (ch, i))) << rate;
    }
}

TEST (BbdModulator, PublishesOneDisplayEntryEveryTenMilliseconds)
{
    BbdModulator engine;
    engine.settings.seed = 7;
    engine.prepare (48000.0);
    auto b = noise (2, 48000, 9);
    runInBlocks (engine, b, 2, 2);
    // One second at 48 kHz holds 100 steps of 480 samples.
    EXPECT_EQ (engine.getDisplayFifo().getNumReady(), 100);

    // Nobody reads: the ring fills and then drops, it never waits.
    for (int i = 0; i < 11; ++i)
    {
        // Eleven more seconds bring the entries offered to 1200, more than the ring can hold.
        auto more = noise (2, 48000, i);
        runInBlocks (engine, more, 2, 2);
    }
    EXPECT_EQ (engine.getDisplayFifo().getNumReady(), DisplayFifo::capacity - 1);
}

TEST (DisplayFifo, ReadsAtMost256OldestFirstAndDropsWhenFull)
{
    DisplayFifo fifo;
    // The index serves as the modulation value, so a read shows which entries were kept. 0 to 1022
    // fit; the last 77 are dropped.
    for (int i = 0; i < 1100; ++i)
        fifo.push ((float) i, 0.0f, 0.0f);
    EXPECT_EQ (fifo.getNumReady(), 1023);

    DisplayEntry out[DisplayFifo::maxRead];
    EXPECT_EQ (fifo.read (out), 256);
    EXPECT_EQ (out[0].modulation, 0.0f);
    EXPECT_EQ (out[255].modulation, 255.0f);

    // The read above made room, so this entry is accepted behind the 767 still waiting. Those 768
    // are then read out, and a read of nothing ends the loop.
    fifo.push (5000.0f, 0.0f, 0.0f);
    int total = 256, n = 0;
    float last = 0.0f;
    while ((n = fifo.read (out)) > 0)
    {
        total += n;
        last = out[n - 1].modulation;
    }
    EXPECT_EQ (total, 1024);
    EXPECT_EQ (last, 5000.0f);
}

TEST (Curves, AnchorValues)
{
    struct Case { const char* what; float got, expected; };
    const Case cases[] = {
        { "rate 0", rateToHz (0.0f), 0.2f }, { "rate 1", rateToHz (1.0f), 20.0f },
        { "damp 1", dampToSeconds (1.0f), 1.0f }, { "volume 0.5", volumeGain (0.5f), 1.0f },
        { "volume 1", volumeGain (1.0f), 4.0f }, { "softClip 3", softClip (3.0f), 1.0f },
        { "softClip 9", softClip (9.0f), 1.0f }, { "level -36 dB", levelToUnit (0.015849f), 0.0f },
        { "level -12 dB", levelToUnit (0.251189f), 1.0f }, { "gate closed", gateOpenness (0.3f, 0.0f), 0.3f },
        { "clock rest", clockForModulation (0.0f), 102400.0f }, { "clock +1", clockForModulation (1.0f), 10240.0f },
        { "clock -1", clockForModulation (-1.0f), 204800.0f }, { "clock clamp", clockForModulation (-7.0f), 204800.0f },
    };
    // The tolerance is relative above 1 and absolute below: 102.4 Hz for the resting clock, but
    // 0.001 for the 0.2 Hz rate.
    for (auto& c : cases)
        EXPECT_NEAR (c.got, c.expected, 1.0e-3f * std::max (1.0f, c.expected)) << c.what;
}

TEST (Curves, GateOpennessWithAKeptPowerIsTheCurveItself)
{
    // The engine keeps lpg^0.75 while the lpg ramp holds; the curve it then runs must be the
    // one worked out afresh, lpg + (1 - lpg) 1.05 lpg^0.75 level, clamped, on and off the range.
    const float lpgs[] = { -0.5f, 0.0f, 0.1f, 0.3f, 0.5f, 0.77f, 1.0f, 1.5f };
    const float levels[] = { -1.0f, 0.0f, 0.25f, 0.6f, 1.0f, 2.0f };
    for (float lpg : lpgs)
        for (float level : levels)
        {
            const double l = std::clamp ((double) lpg, 0.0, 1.0);
            // Worked out in double, apart from the code under test. For lpg 0.5 and level 1 it is
            // 0.5 + 0.5 * 1.05 * 0.5946, about 0.812. The lists run past 0 and 1 to cover the
            // clamps too.
            const double expected = std::clamp (l + (1.0 - l) * 1.05 * std::pow (l, 0.75) * std::clamp ((double) level, 0.0, 1.0), 0.0, 1.0);
            const float kept = gateOpenness (lpg, gateLpgPower (lpg), level);
            EXPECT_NEAR (kept, expected, 1.0e-6) << lpg << " " << level;
            // Exact equality here: keeping the power must not change even the last bit.
            EXPECT_EQ (kept, gateOpenness (lpg, level)) << lpg << " " << level;
        }
}
