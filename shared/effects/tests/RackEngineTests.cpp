/*
 * Drives a set of three effect-chain engines, and the output stage behind them, with short
 * synthetic signals and checks their levels, states and samples. The usual path is to build a
 * chain from slot values, prepare the set at 48 kHz, load the chain and feed it in host-sized
 * blocks with an advancing beat position; two tests work on single engines instead. Preparing
 * comes before loading throughout. Times given in seconds become sample counts at that rate, and
 * several checks sit within a block or so of such a count, so a changed rate or block size means
 * working them out again.
 */
#include "shared/effects/EffectSpec.h"
#include "shared/effects/RackEngineSet.h"
#include "shared/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace brnx;

namespace
{
constexpr double rate = 48000.0;

ChainSlot slot (int type, int variant, float v0, float v1, float v2, float v3, bool bypassed = false)
{
    ChainSlot s;
    s.type = type;
    s.variant = variant;
    s.values[0] = v0;
    s.values[1] = v1;
    s.values[2] = v2;
    s.values[3] = v3;
    s.bypassed = bypassed;
    return s;
}

// Appends the slots in order and counts them as it goes, so the order of the list is the order of
// the chain. The list must fit the fixed slots array, because nothing here checks the count
// against it.
ChainSpec chain (std::initializer_list<ChainSlot> slots)
{
    ChainSpec chainSpec;
    for (const auto& s : slots)
        chainSpec.slots[chainSpec.count++] = s;
    return chainSpec;
}

// Tremolo locked to the beat: its phase is set from the position at every call, so it shows
// which position each sub-block was given.
ChainSpec inTimeTremolo()
{
    return chain ({ slot (4, 1, 0.5f, 1.0f, 0.5f, 0.0f) });
}

std::vector<float> sine (size_t n, double hz, float amplitude)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * (float) std::sin (2.0 * 3.141592653589793 * hz * (double) i / rate);
    return x;
}

struct Output
{
    std::vector<float> left, right;
};

// Runs the set over the input in host blocks of `block` samples, position advancing at `bpm`.
Output runSet (RackEngineSet& set, const std::vector<float>& in, int block, double bpm, double ppq = 0.0,
               bool playing = false)
{
    Output out { std::vector<float> (in.size()), std::vector<float> (in.size()) };
    for (size_t o = 0; o < in.size(); o += (size_t) block)
    {
        // The last block takes what is left: 100 samples in blocks of 32 run as 32, 32, 32 and 4.
        const int n = (int) std::min ((size_t) block, in.size() - o);
        // Beats moved since the start, at bpm / (60 * rate) per sample: 32 samples at 120 bpm move
        // 0.00133 beats. The tempo is limited to 30 to 300 here, but the set gets the raw bpm
        // below, so at 500 bpm the two agree only if the set advances its own position at 300.
        const double position = ppq + (double) o * std::clamp (bpm, 30.0, 300.0) / (60.0 * rate);
        set.processEngines (in.data() + o, in.data() + o, out.left.data() + o, out.right.data() + o, n, bpm,
                            position, playing);
    }
    return out;
}
} // namespace

// One call of 100 samples must give exactly the same floats as calls of 32, 32, 32 and 4 that each
// carry their own position. That holds only if the set advances the position inside a long call
// just as runSet does between short ones.
TEST (RackEngine, SubBlocksCarryTheirOwnPosition)
{
    struct Case
    {
        const char* name;
        double bpm;
    };
    for (const auto& c : { Case { "120 bpm", 120.0 }, Case { "500 bpm moves at 300", 500.0 } })
    {
        const auto in = sine (100, 220.0, 0.5f);
        RackEngineSet whole, pieces;
        whole.prepare (rate);
        pieces.prepare (rate);
        whole.setEnginesNow (inTimeTremolo());
        pieces.setEnginesNow (inTimeTremolo());

        const auto a = runSet (whole, in, 100, c.bpm, 3.3, true);
        const auto b = runSet (pieces, in, 32, c.bpm, 3.3, true);
        EXPECT_EQ (a.left, b.left) << c.name;

        // Without its own position per sub-block the tremolo would sound different.
        RackEngineSet stale;
        // This set hears the same input, but each call repeats position 3.3, so from sample 32 on
        // its tremolo lags behind. It proves that the equality above is not met by an effect that
        // ignores position.
        stale.prepare (rate);
        stale.setEnginesNow (inTimeTremolo());
        Output s { std::vector<float> (100), std::vector<float> (100) };
        for (int o = 0; o < 100; o += 32)
            stale.processEngines (in.data() + o, in.data() + o, s.left.data() + o, s.right.data() + o,
                                  std::min (32, 100 - o), c.bpm, 3.3, true);
        EXPECT_NE (a.left, s.left) << c.name;
    }
}

// With all three slots bypassed, the input should pass unchanged, so the first output sample shows
// the engine's level directly. Had the chain been faded in, that sample would lie near 0 instead
// of 0.5.
TEST (RackEngine, SetEnginesNowPlaysAtFullLevelAtOnce)
{
    RackEngineSet set;
    set.prepare (rate);
    set.setEnginesNow (chain ({ slot (0, 0, 0.5f, 0.5f, 0.5f, 0.5f, true), slot (2, 0, 0.5f, 0.5f, 0.5f, 0.5f, true),
                                slot (6, 0, 0.5f, 0.5f, 0.5f, 0.5f, true) }));
    const std::vector<float> in (64, 0.5f);
    const auto out = runSet (set, in, 64, 120.0);
    EXPECT_NEAR (out.left[0], 0.5f, 1e-3f);
    EXPECT_EQ (set.getEngine (0).getOutGain(), 1.0f);
}

// Follows one cross-fade through its states by counting samples. The fade of 0.03 s is 1440
// samples and the release of 4 s is 192000, both counted from the cross-fade call.
TEST (RackEngine, CrossFadeKeepsTheOldTailThenFades)
{
    RackEngineSet set;
    set.prepare (rate);
    const auto reverb = chain ({ slot (6, 0, 0.9f, 0.2f, 1.0f, 1.0f) });
    set.setEnginesNow (reverb);
    runSet (set, sine (4800, 300.0, 0.5f), 512, 120.0);

    set.crossFadeTo (chain ({ slot (2, 0, 0.5f, 0.5f, 0.5f, 0.0f) }), 0.03f, 4.0f);
    // These references stay bound to the engines, so the later checks read their current state.
    // The first chain sits in engine 0 and the new one takes engine 1.
    const auto& old = set.getEngine (0);
    const auto& fresh = set.getEngine (1);
    EXPECT_EQ (old.getState(), RackEngine::releasing);
    EXPECT_EQ (fresh.getState(), RackEngine::active);
    EXPECT_EQ (fresh.getOutGain(), 0.0f);

    // The extra 32 samples take the run one block past the end of the fade, so the gains can be
    // compared exactly with 0 and 1.
    const std::vector<float> silence (1440 + 32, 0.0f);
    runSet (set, silence, 32, 120.0);
    EXPECT_EQ (old.getFeedGain(), 0.0f);      // the old chain hears nothing after 0.03 s
    EXPECT_EQ (old.getOutGain(), 1.0f);       // but still rings
    EXPECT_EQ (fresh.getOutGain(), 1.0f);

    // The 1472 samples already run plus these 190464 make 191936, which is 64 short of the release
    // time, so the old engine must still be releasing. The next 64 samples reach 192000 and start
    // its fade-out, and 1472 more outlast that fade of 1440.
    runSet (set, std::vector<float> ((size_t) (4.0 * rate) - 1440 - 64 - 32, 0.0f), 32, 120.0);
    EXPECT_EQ (old.getState(), RackEngine::releasing);
    runSet (set, std::vector<float> (64, 0.0f), 32, 120.0);
    EXPECT_EQ (old.getState(), RackEngine::fadingOut);
    runSet (set, std::vector<float> (1440 + 32, 0.0f), 32, 120.0);
    EXPECT_EQ (old.getState(), RackEngine::idle);
}

// The rolls come 32 samples apart, far less than the 1440 of one fade, so no engine can finish by
// itself. The first chain and three rolls need four places among three engines, which forces the
// last roll to take over engine 0. Engine 2 then holds the previous chain, still releasing, and
// engine 1 the one before it, already fading out although its 4 s have not passed.
TEST (RackEngine, QuickCrossFadesReuseTheThreeEngines)
{
    RackEngineSet set;
    set.prepare (rate);
    const auto chainSpec = chain ({ slot (6, 0, 0.5f, 0.5f, 0.5f, 0.5f) });
    set.setEnginesNow (chainSpec);
    const std::vector<float> block (32, 0.1f);
    for (int roll = 0; roll < 3; ++roll)
    {
        set.crossFadeTo (chainSpec, 0.03f, 4.0f);
        runSet (set, block, 32, 120.0);
    }
    // Engine 0 was cut to idle and reused only when none was free; one chain is active.
    int activeCount = 0;
    for (int i = 0; i < 3; ++i)
        activeCount += set.getEngine (i).getState() == RackEngine::active ? 1 : 0;
    EXPECT_EQ (activeCount, 1);
    EXPECT_EQ (set.getEngine (0).getState(), RackEngine::active);
    EXPECT_EQ (set.getEngine (1).getState(), RackEngine::fadingOut);
    EXPECT_EQ (set.getEngine (2).getState(), RackEngine::releasing);
}

// The first use of a type gets instance 0, and the count runs per type, so type 2 in between also
// gets 0. A third use of type 5 shares instance 1 with the second rather than asking for another.
TEST (RackEngine, RepeatedTypesPlayOnTheSecondInstanceSet)
{
    RackEngine engine;
    engine.prepare (rate);
    engine.load (chain ({ slot (5, 3, 0.5f, 0.5f, 0.5f, 0.5f), slot (2, 0, 0.5f, 0.5f, 0.5f, 0.5f),
                          slot (5, 1, 0.5f, 0.5f, 0.5f, 0.5f), slot (5, 2, 0.5f, 0.5f, 0.5f, 0.5f) }),
                 0.0f);
    EXPECT_EQ (engine.getSlotInstance (0), 0);
    EXPECT_EQ (engine.getSlotInstance (1), 0);
    EXPECT_EQ (engine.getSlotInstance (2), 1);
    EXPECT_EQ (engine.getSlotInstance (3), 1);
}

// Two engines get the same single impulse, and only one is muted from sample 4800 to 9600. Both
// numbers are multiples of 32, which the equality tests in the loop need in order to be true at
// all.
TEST (RackEngine, MuteFadesWhileTheEffectRunsOn)
{
    const auto playing = chain ({ slot (6, 0, 0.9f, 0.2f, 1.0f, 1.0f) });
    auto muted = playing;
    muted.slots[0].bypassed = true;

    RackEngine reference, engine;
    for (auto* e : { &reference, &engine })
    {
        e->prepare (rate);
        e->load (playing, 0.0f);
    }

    const TransportInfo transport;
    const int total = 20000;
    std::vector<float> ref (total), out (total);
    float zeros[32] = {};
    for (int o = 0; o < total; o += 32)
    {
        if (o == 4800)
            engine.updateValues (muted, 1.0f);
        if (o == 9600)
            engine.updateValues (playing, 1.0f);
        // The buffers are made anew and zeroed for each block, so the impulse sounds only in the
        // first one and no output carries over into the next.
        float in[32] = {};
        if (o == 0)
            in[0] = 1.0f;
        float sumL[32] = {}, sumR[32] = {}, refL[32] = {}, refR[32] = {};
        engine.processChain (in, in, sumL, sumR, 32, transport);
        reference.processChain (in, in, refL, refR, 32, transport);
        std::copy (sumL, sumL + 32, out.begin() + o);
        std::copy (refL, refL + 32, ref.begin() + o);
        (void) zeros;
    }

    // Sample 900 of the 960 in the fade is still audible, so the mute is a ramp and not a sudden
    // cut.
    EXPECT_NE (out[4800 + 900], 0.0f);
    for (int i = 4800 + 961; i < 9600; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << i; // 960 samples at 48 kHz
    // The tail that comes back is the one that kept running while muted.
    for (int i = 9600 + 961; i < total; ++i)
        ASSERT_EQ (out[(size_t) i], ref[(size_t) i]) << i;
    // Without this check, a tail that had already died to zero would make the exact comparison
    // above pass without proving anything.
    EXPECT_NE (out[12000], 0.0f);
}

TEST (RackEngine, OutputStageLimitsAndMatches)
{
    {
        // A resonant band pass lifts a sine at its centre by about 18 dB.
        RackEngineSet set;
        set.prepare (rate);
        set.setEnginesNow (chain ({ slot (2, 1, 0.5f, 1.0f, 0.0f, 0.0f) }));
        // At 18 dB, a gain of about 7.9, the 0.5 sine would peak near 4, so the limiter has to
        // act. The lower bound of 0.9 checks that it does not pull the signal far below the
        // ceiling.
        const auto in = sine (512, 1118.034, 0.5f);
        const auto out = runSet (set, in, 512, 120.0);
        float peak = 0.0f;
        for (size_t i = 0; i < out.left.size(); ++i)
            peak = std::max ({ peak, std::abs (out.left[i]), std::abs (out.right[i]) });
        EXPECT_LE (peak, RackEngineSet::limiterCeiling);
        EXPECT_GT (peak, 0.9f);
        EXPECT_LT (set.getMinLimiterGain(), 1.0f);
    }
    {
        // A wavefolder at gain 1.905, full mix and bright tone doubles a quiet low sine.
        RackEngineSet set;
        set.prepare (rate);
        // Solves 8^knob = 2 / 1.05 for the knob, which gives about 0.31. A doubled level should
        // then be matched by a gain of about 0.5, and the run of 4 s gives the matching time to
        // settle.
        const float gainKnob = std::log (2.0f / 1.05f) / std::log (8.0f);
        set.setEnginesNow (chain ({ slot (13, 0, gainKnob, 0.0f, 1.0f, 1.0f) }));
        runSet (set, sine ((size_t) (4.0 * rate), 100.0, 0.01f), 512, 120.0);
        EXPECT_NEAR (set.getMatchGain(), 0.5f, 0.03f);
        // Once the input power has fallen away, silence leaves the target where it was, even
        // though the output power goes on falling.
        runSet (set, std::vector<float> ((size_t) (6.0 * rate), 0.0f), 512, 120.0);
        const float target = set.getMatchTarget();
        EXPECT_GT (target, 0.3f);
        runSet (set, std::vector<float> ((size_t) (2.0 * rate), 0.0f), 512, 120.0);
        EXPECT_EQ (set.getMatchTarget(), target) << "silence keeps the match target";
    }
}

// The infinity reaches both channels, since runSet feeds one input to each. That sample must leave
// as an exact zero, and sample 300, in the same host block of 512, must already sound again. The
// level reading is checked as well, because a running average that took in an infinity would not
// become finite again.
TEST (RackEngine, NonFiniteSampleLeavesAsSilenceAndResetsTheStage)
{
    RackEngineSet set;
    set.prepare (rate);
    // Effects without audio memory, so the chain itself recovers after the bad sample.
    set.setEnginesNow (chain ({ slot (4, 0, 0.5f, 0.5f, 0.5f, 0.5f), slot (8, 0, 0.5f, 0.5f, 0.5f, 0.5f),
                                slot (1, 0, 1.0f, 0.0f, 1.0f, 0.0f) }));
    auto in = sine (4096, 300.0, 0.3f);
    runSet (set, in, 512, 120.0);
    in[100] = std::numeric_limits<float>::infinity();
    const auto out = runSet (set, in, 512, 120.0);
    EXPECT_EQ (out.left[100], 0.0f);
    EXPECT_EQ (out.right[100], 0.0f);
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << i;
    EXPECT_NE (out.left[300], 0.0f);
    EXPECT_TRUE (std::isfinite (set.getOutputLevel()));
}

TEST (RackEngine, ProcessingNeverAllocates)
{
    RackEngineSet set;
    set.prepare (rate);
    const auto a = chain ({ slot (5, 10, 0.5f, 0.5f, 0.5f, 0.5f), slot (15, 0, 0.5f, 0.5f, 0.5f, 0.5f),
                            slot (10, 0, 0.9f, 0.5f, 0.5f, 0.5f), slot (14, 1, 0.5f, 0.5f, 0.5f, 0.5f),
                            slot (9, 0, 0.5f, 0.5f, 0.5f, 0.5f), slot (3, 0, 0.5f, 0.5f, 0.5f, 0.5f) });
    auto b = a;
    b.slots[1].bypassed = true;
    b.slots[0].values[0] = 0.9f;
    const auto in = sine (1000, 440.0, 0.5f);
    std::vector<float> l (1000), r (1000);

    // The counter is made after the chains and buffers, so their own allocations stay out of the
    // count.
    tolvane::testing::AllocationCounter counter;
    set.setEnginesNow (a);
    for (int i = 0; i < 40; ++i)
    {
        // Cross-fades come at i = 3, 13, 23 and 33, in turn to b and a, with value updates four
        // calls later. The calls from 3 to 12 process 5285 samples, more than the 2400 of release
        // and 1440 of fade-out, so an engine also goes through its whole cycle while allocations
        // are counted.
        if (i % 10 == 3)
            set.crossFadeTo (i % 20 == 3 ? b : a, 0.03f, 0.05f);
        if (i % 10 == 7)
            set.updateValues (b, 1.5f);
        // Gives uneven lengths from 1 to 1000, which is the size of the buffers: i = 0 gives 1, i
        // = 10 gives 971 and i = 11 gives 68.
        const int n = 1 + (i * 97) % 1000;
        set.processEngines (in.data(), in.data(), l.data(), r.data(), n, 90.0 + i * 10.0, i * 0.5, i % 2 == 0);
    }
    EXPECT_EQ (counter.count(), 0);
}
