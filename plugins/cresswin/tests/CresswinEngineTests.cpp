/*
 * Feeds generated audio straight into CresswinEngine, with no processor or host around it, and
 * checks the output samples and the published displayValues. The engine works in place, so the
 * buffers handed to process hold the result afterwards. Settings go into engine.params before
 * prepare, and the comparison of the two copies also swaps them between blocks. Transport
 * positions are computed from sample counts, so that beats and bar lines fall on known samples.
 */
#include "plugins/cresswin/engine/CresswinEngine.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
struct Stereo
{
    std::vector<float> left, right;
    explicit Stereo (int n) : left ((size_t) n), right ((size_t) n) {}
};

// Equal n and seed give equal samples, which the bit-exact comparison further down relies on. Left
// and right are drawn in turn from one sequence, so they differ; values run from -0.5 up to just
// below 0.5.
Stereo noise (int n, int seed = 1)
{
    Stereo s (n);
    juce::Random r (seed);
    for (int i = 0; i < n; ++i)
    {
        s.left[(size_t) i] = r.nextFloat() - 0.5f;
        s.right[(size_t) i] = r.nextFloat() - 0.5f;
    }
    return s;
}

// Processes s in place. The last block is whatever remains: 4800 samples give nine blocks of 512
// and one of 192. Each block gets the same transport, so a position in it does not advance.
void run (CresswinEngine& engine, Stereo& s, int block = 512, HostTransport transport = {})
{
    for (int start = 0; start < (int) s.left.size(); start += block)
    {
        auto n = std::min (block, (int) s.left.size() - start);
        engine.process (s.left.data() + start, s.right.data() + start, n, transport);
    }
}

float peakOf (const Stereo& s, int from = 0)
{
    float p = 0.0f;
    for (size_t i = (size_t) from; i < s.left.size(); ++i)
        p = std::max ({ p, std::abs (s.left[i]), std::abs (s.right[i]) });
    return p;
}
} // namespace

TEST (CresswinEngine, ANonFiniteInputSilencesOnlyItsBlock)
{
    CresswinEngine engine;
    engine.prepare (48000.0);
    // Sound goes through first, so the silence checked below comes from the bad sample and not
    // from an engine that has only just started.
    auto warm = noise (4800);
    run (engine, warm);

    auto block = noise (512, 2);
    // One NaN in one channel is enough to clear all 512 samples of both.
    block.left[100] = std::nanf ("");
    engine.process (block.left.data(), block.right.data(), 512, {});
    EXPECT_EQ (peakOf (block), 0.0f);
    EXPECT_EQ (engine.displayValues[CresswinEngine::spaceLamp], 0.0f);

    // Sound in the very next block, with finite samples, means the NaN was not kept in the
    // engine's feedback.
    auto next = noise (512, 3);
    engine.process (next.left.data(), next.right.data(), 512, {});
    EXPECT_GT (peakOf (next), 0.0f);
    for (auto v : next.left)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (CresswinEngine, EchoLineHoldsOnePointTwoSeconds)
{
    CresswinEngine engine;
    engine.prepare (44100.0);
    // 44100 * 1.2 is 52920; the remaining 4 samples are room beyond the 1.2 seconds.
    EXPECT_EQ (engine.getEchoLineSize(), 52924);
}

TEST (CresswinEngine, ManualSetsTheDelayAtDepthZero)
{
    struct Case { float manual; float seconds; };
    // The points fit an exponential curve from 0.6 ms at 0.0968 to 80 ms at 0.9032. 0.35 lies
    // 0.314 of the way along, and 0.0006 * 133.3^0.314 is about 0.00279 s, inside the 2 percent
    // allowed.
    for (auto c : { Case { 0.0968f, 0.0006f }, Case { 0.9032f, 0.08f }, Case { 0.35f, 0.0028f } })
    {
        CresswinEngine engine;
        engine.params.depth = 0.0f;
        engine.params.manual = c.manual;
        engine.prepare (48000.0);
        auto s = noise (24000);
        run (engine, s);
        EXPECT_NEAR (engine.displayValues[CresswinEngine::delaySeconds], c.seconds, c.seconds * 0.02f) << c.manual;
    }
}

TEST (CresswinEngine, WithBothPathsOffTheInputPassesAtItsGain)
{
    CresswinEngine engine;
    engine.params.time = false;
    engine.params.space = false;
    engine.prepare (48000.0);

    Stereo s (48000);
    for (int i = 0; i < 48000; ++i)
        s.left[(size_t) i] = s.right[(size_t) i] = 0.3f * std::sin (2.0f * 3.14159265f * 1000.0f * (float) i / 48000.0f);
    auto input = s;
    run (engine, s);

    double error = 0.0, energy = 0.0;
    // The first half second is left out so that the start-up transient can fade. Left energy is
    // doubled because both inputs hold the same sine. A power ratio of 1e-4 is an error of 1
    // percent in amplitude.
    for (size_t i = 24000; i < 48000; ++i)
    {
        error += std::pow (s.left[i] - input.left[i], 2.0) + std::pow (s.right[i] - input.right[i], 2.0);
        energy += std::pow (input.left[i], 2.0) * 2.0;
    }
    EXPECT_LT (error / energy, 1.0e-4) << "only the 5 Hz high-passes stand between input and output";
}

TEST (CresswinEngine, TheLimiterHoldsUnderSelfOscillation)
{
    CresswinEngine engine;
    engine.params.inputGain = 1.0f;
    engine.params.reaction = 1.0f;
    engine.params.regenTrim = 1.0f;
    engine.params.loop = true;
    engine.params.echoRepeats = 0.95f;
    engine.params.echoTone = 1.0f;
    engine.prepare (48000.0);
    auto s = noise (96000);
    // Left now reaches from -2 to 2 while right stays within 0.5, on top of full gain and
    // feedback.
    for (auto& v : s.left)
        v *= 4.0f;
    run (engine, s);
    EXPECT_LE (peakOf (s), 0.944f + 1.0e-6f);
}

namespace
{
// A fixed-tempo transport starting at a quarter-note position, block by block.
float phaseAfter (int trig, double startPpq, int blocks, bool playing, int numerator = 4, int denominator = 4, double barStart = 0.0)
{
    CresswinEngine engine;
    // Rate 0 is 0.04 Hz, or 25 seconds a cycle, and the longest run here lasts 1.5 seconds. The
    // phase cannot wrap, so it tells how many samples have passed since the last restart.
    engine.params.rate = 0.0f;
    engine.params.trig = trig;
    engine.prepare (48000.0);

    // Quarter notes per sample: two a second over 48000 samples, or 1/24000.
    const double qn = 120.0 / 60.0 / 48000.0;
    std::vector<float> l (512), r (512);
    for (int b = 0; b < blocks; ++b)
    {
        HostTransport t;
        t.positionKnown = true;
        t.playing = playing;
        t.ppqPosition = startPpq + b * 512 * qn;
        t.numerator = numerator;
        t.denominator = denominator;
        // In quarter notes: 6/8 gives 6 * 4.0 / 8 = 3.
        auto barLength = numerator * 4.0 / denominator;
        t.lastBarStart = barStart >= 0.0 ? std::floor (t.ppqPosition / barLength) * barLength : 0.0;
        engine.process (l.data(), r.data(), 512, t);
    }
    return engine.displayValues[CresswinEngine::lfoPhase];
}
} // namespace

TEST (CresswinEngine, TrigRestartsTheLfoOnBeatsAndBars)
{
    // Phase gained per sample. 47 blocks are 24064 samples, so the beat falls 448 samples into the
    // last block and 64 are left to count. 141 blocks are 72192 samples, 192 past the 6/8 bar
    // line. The tolerance is two samples either way.
    const float inc = 0.04f / 48000.0f;
    // 120 bpm at 48 kHz: a beat every 24000 samples, a 6/8 bar (3 quarter notes) every 72000.
    EXPECT_NEAR (phaseAfter (1, 0.0, 47, true), 64 * inc, 2 * inc) << "beat at sample 24000";
    EXPECT_NEAR (phaseAfter (2, 0.0, 47, true), 24064 * inc, 2 * inc) << "no bar line yet in 4/4";
    EXPECT_NEAR (phaseAfter (2, 0.0, 141, true, 6, 8), 192 * inc, 2 * inc) << "6/8 bar at sample 72000";
    EXPECT_NEAR (phaseAfter (1, 0.0, 47, false), 24064 * inc, 2 * inc) << "stopped: runs free";
    EXPECT_NEAR (phaseAfter (0, 0.0, 47, true), 24064 * inc, 2 * inc) << "trig off";

    const double qn = 120.0 / 60.0 / 48000.0;
    // Starts 100 samples before quarter note -1, so that beat falls inside the only block, yet the
    // phase counts all 512 samples.
    EXPECT_NEAR (phaseAfter (1, -1.0 - 100 * qn, 1, true), 512 * inc, 2 * inc) << "a count-in crossing mid-block does not restart";
}

TEST (CresswinEngine, WideCopyGivesThePortableCopysSamplesToTheBit)
{
    if (! CresswinEngine::wideCopyAvailable())
        GTEST_SKIP() << "no copy for x86-64-v3 here, or a processor without it";

    // Settings that reach both paths, their shapes, the echo line and the synced LFO, changed
    // half way through; stereo buffers and one shared buffer.
    CresswinEngineParams both;
    both.space = both.time = both.stereo = true;
    both.depth = 0.8f;
    both.echoRepeats = 0.6f;
    CresswinEngineParams shaped = both;
    shaped.spaceShape = shaped.timeShape = shaped.loop = true;
    shaped.trig = 2;
    shaped.rate = 0.7f;
    shaped.manual = 0.8f;
    shaped.regenTrim = 0.5f;
    CresswinEngineParams spaceOnly;
    spaceOnly.space = true;
    spaceOnly.time = false;
    spaceOnly.action = 1.0f;
    struct Case
    {
        const char* name;
        CresswinEngineParams first, second;
        bool oneBuffer;
    };
    const Case cases[] = { { "both paths, then shapes, loop and trig", both, shaped, false },
                           { "shapes, then space alone", shaped, spaceOnly, false },
                           { "one buffer", both, shaped, true } };
    HostTransport transport;
    transport.positionKnown = transport.playing = true;
    transport.bpm = 133.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Stereo outputs[2] { Stereo (0), Stereo (0) };
        std::array<float, CresswinEngine::numDisplayValues> displays[2];
        for (int k = 0; k < 2; ++k)
        {
            CresswinEngine engine;
            // Run 0 takes the portable copy and run 1 the wide one. Noise, block sizes and the
            // point of the switch are the same in both, so a difference can only come from the
            // copy.
            engine.wideInstructions = k == 1;
            engine.params = c.first;
            engine.prepare (48000.0);
            auto s = noise (48000, 5);
            if (c.oneBuffer)
                s.right = s.left;
            HostTransport t = transport;
            bool switched = false;
            for (int start = 0, b = 0; start < (int) s.left.size(); ++b)
            {
                // Settings change between blocks only. Blocks come in rounds of 512 + 333 + 333 =
                // 1178 samples, so the first start at or past 24000 is 24072.
                if (! switched && start >= 24000)
                {
                    engine.params = c.second;
                    switched = true;
                }
                // 333 is no multiple of eight, the number of floats in a 256-bit register, so
                // blocks that leave a remainder are covered too.
                const int n = std::min (b % 3 == 0 ? 512 : 333, (int) s.left.size() - start);
                float* left = s.left.data() + start;
                // With one buffer both channel pointers are the same, and s.right keeps its input
                // in both runs.
                engine.process (left, c.oneBuffer ? left : s.right.data() + start, n, t);
                t.ppqPosition += n * t.bpm / 60.0 / 48000.0;
                start += n;
            }
            outputs[k] = s;
            displays[k] = engine.displayValues;
        }
        // The first sample where the copies part, if any (printing 48000 samples helps nobody).
        const auto parting = [] (const std::vector<float>& a, const std::vector<float>& b) {
            return std::mismatch (a.begin(), a.end(), b.begin()).first - a.begin();
        };
        // Two silent outputs would also match, so sound is required first.
        EXPECT_GT (peakOf (outputs[0]), 0.0f);
        EXPECT_EQ (parting (outputs[1].left, outputs[0].left), 48000);
        EXPECT_EQ (parting (outputs[1].right, outputs[0].right), 48000);
        EXPECT_EQ (displays[1], displays[0]);
    }
}
