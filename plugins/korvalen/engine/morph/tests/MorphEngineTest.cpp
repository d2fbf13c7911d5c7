/*
 * Runs a MorphEngine on whole host blocks and compares the samples, meters, scope and chain states
 * it leaves with exact values. With the modules off the engine reduces to gain stages and a fixed
 * delay of 484 samples, so many expectations here are simply the input shifted by 484. The sound
 * is set before prepare, which resets the engine to it; a second sound is handed over through
 * setOtherSound and taken up by a later process call or by prepare. The closing tests feed two
 * engines the same input by different code paths and demand identical output, so their noise,
 * settings and order of calls must stay matched.
 */
#include "plugins/korvalen/engine/morph/MorphEngine.h"
#include "plugins/korvalen/engine/tests/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace krvn::testing;
using krvn::dsp::EngineReadout;
using krvn::dsp::HostTransport;
using krvn::dsp::MorphEngine;

namespace
{
// The sound is copied into the engine, so a test may go on changing its own copy afterwards and
// build a second engine from it.
std::unique_ptr<MorphEngine> makeEngine (const krvn::SoundSettings& sound, int block = 512)
{
    auto engine = std::make_unique<MorphEngine>();
    engine->currentSound = sound;
    // The sound has to be in place before this call, since prepare settles the morph and the chain
    // in charge from currentSound. Set later, the engine would start from the default sound and
    // glide towards the new one.
    engine->prepare (48000.0, block);
    return engine;
}

// Gain, limiter, mono and morph keep their defaults, so a test can switch on just the stage it
// measures.
krvn::SoundSettings silentModules()
{
    krvn::SoundSettings sound;
    sound.order = 138;
    switchAllModulesOff (sound);
    return sound;
}

// start is the absolute position of the buffer's first sample, not a phase. Passing b * 512 for
// block b lets the tone run on without a step at the block edges, which a limiter or a peak
// reading would otherwise pick up. The rate is fixed at 48 kHz, and every channel gets the same
// samples.
void fillSine (juce::AudioBuffer<float>& buffer, int start, double amplitude, double frequency = 441.0)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (start + i) / 48000.0)));
}

// The impulse goes in at sample 0 and must come out at 484 with the same bits and with nothing
// around it. Both paths are held to the same delay, so switching the bypass does not shift the
// signal in time. The block is also twice the prepared 512, so the impulse and its answer lie
// within the first of two chunks.
TEST (KorvalenMorphEngine, ModulesOffPassAnImpulseBitExactProcessedOrBypassed)
{
    for (const bool bypassed : { false, true })
    {
        auto engine = makeEngine (silentModules());
        auto block = impulseBlock (1024, 0, 0.5f);
        bypassed ? engine->processBypassed (block, 2) : engine->process (block, 2, 2, {});
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1024; ++i)
                ASSERT_EQ (block.getSample (ch, i), i == 484 ? 0.5f : 0.0f) << "ch " << ch << " sample " << i << " bypassed " << bypassed;
    }
}

TEST (KorvalenMorphEngine, LimiterHoldsTheCeilingAndOffLetsTheGainThrough)
{
    for (const bool limit : { true, false })
    {
        auto sound = silentModules();
        sound.input = 12.0f;
        sound.outLimit = limit;
        auto engine = makeEngine (sound);
        float peak = 0.0f;
        for (int b = 0; b < 40; ++b)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            fillSine (buffer, b * 512, 1.0);
            engine->process (buffer, 2, 2, {});
            // The peak is taken over every block from the first, so an overshoot at the onset of
            // the tone fails the test as well as one in the steady state.
            peak = std::max (peak, buffer.getMagnitude (0, 512));
        }
        if (limit)
            EXPECT_LE (peak, 0.966f * (1.0f + 1.0e-6f)); // the ceiling, up to float rounding
        else
            EXPECT_NEAR (peak, 3.98f, 0.02f);
    }
}

TEST (KorvalenMorphEngine, LimiterNeverBoostsAndLetsGoAfterABurst)
{
    // The same input through a limited and an unlimited engine: a loud burst, then two seconds
    // of a quiet tone that stays far under the ceiling.
    auto sound = silentModules();
    sound.input = 12.0f;
    sound.outLimit = true;
    auto limited = makeEngine (sound);
    // The first engine holds its own copy of the sound, so clearing the flag here leaves its
    // limiter on.
    sound.outLimit = false;
    auto open = makeEngine (sound);
    // 190 blocks of 512 samples are 97280 samples, about 2.03 s at 48 kHz. The quiet tone reaches
    // 0.05 * 3.98 = 0.2 after the gain, well below 0.966, so the limiter has nothing left to hold
    // during that time.
    constexpr int loudBlocks = 20, blocks = loudBlocks + 190;
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> a (2, 512), o (2, 512);
        fillSine (a, b * 512, b < loudBlocks ? 1.0 : 0.05);
        // process works in place, so the second engine needs its own copy of the input before the
        // first one overwrites it.
        o.makeCopyOf (a);
        limited->process (a, 2, 2, {});
        open->process (o, 2, 2, {});
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < 512; ++i)
            {
                const float y = a.getSample (ch, i), x = o.getSample (ch, i);
                // Both engines have the same delay, so sample i of one belongs to sample i of the
                // other, and a limiter gain above 1 would show at once as a larger magnitude.
                ASSERT_LE (std::abs (y), std::abs (x)) << "block " << b << " sample " << i;
                // Back within 100 dB of unity gain: the float recovery step stalls a few
                // millionths short of 1.
                if (b == blocks - 1)
                {
                    ASSERT_NEAR (y, x, 1.0e-5f * std::abs (x)) << "sample " << i;
                }
            }
        }
    }
}

// The modules run here, yet at mix 0 nothing of them may reach the output. The comparison is
// exact, so even a tiny remainder of the wet signal, or a dry gain just off 1, fails it.
TEST (KorvalenMorphEngine, MixZeroLeavesTheDelayedDrySignal)
{
    krvn::SoundSettings sound; // every default module on
    sound.order = 138;
    sound.mix = 0.0f;
    auto engine = makeEngine (sound);
    juce::Random random (3);
    std::vector<float> input;
    // The blocks are shorter than or close to the delay, so the dry signal has to be carried from
    // one block to the next for the comparison to hold.
    for (int b = 0; b < 8; ++b)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int i = 0; i < 512; ++i)
        {
            const float x = random.nextFloat() * 0.5f - 0.25f;
            input.push_back (x);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        engine->process (buffer, 2, 2, {});
        for (int i = 0; i < 512; ++i)
        {
            // n is the input sample due at this output sample. In block 0 it is negative up to i =
            // 483, where silence is expected; block 1 starts with n = 512 - 484 = 28.
            const int n = b * 512 + i - 484;
            ASSERT_EQ (buffer.getSample (0, i), n >= 0 ? input[(size_t) n] : 0.0f) << "sample " << b * 512 + i;
        }
    }
}

// With 0.4 on the left and -0.2 on the right the mid is (0.4 - 0.2) / 2 = 0.1. The first block
// fills the 484-sample delay with these constant sides, so any change in the second block comes
// from the mono switch alone and not from the signal.
TEST (KorvalenMorphEngine, MonoReachesTheMidWithinTenMilliseconds)
{
    auto sound = silentModules();
    auto engine = makeEngine (sound);
    juce::AudioBuffer<float> buffer (2, 512);
    // The sides have to be written anew for each block, because process leaves its output in the
    // same buffer.
    auto fillSides = [&buffer]
    {
        for (int i = 0; i < 512; ++i)
        {
            buffer.setSample (0, i, 0.4f);
            buffer.setSample (1, i, -0.2f);
        }
    };
    fillSides();
    engine->process (buffer, 2, 2, {});
    engine->currentSound.mono = true;
    fillSides();
    engine->process (buffer, 2, 2, {});
    // 480 samples after the switch both sides carry the mid, and so does the scope.
    for (int i = 480; i < 512; ++i)
    {
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), 0.1f);
        EXPECT_FLOAT_EQ (buffer.getSample (1, i), 0.1f);
    }
    // Channels 1 and 2 of the scope are left and right, and age 0 is the newest frame, which here
    // is the last sample of the second block.
    const auto count = engine->scope.writeCount.load();
    EXPECT_FLOAT_EQ (engine->scope.read (1, count, 0), engine->scope.read (2, count, 0));
}

// Noise between -0.1 and 0.1 runs for 300 blocks, about 3.2 s, so that the match finds a gain.
// Silence then gives it nothing to measure: a ratio of two vanishing powers could drift anywhere
// if it were still followed.
TEST (KorvalenMorphEngine, MatchHoldsItsGainThroughSilence)
{
    krvn::SoundSettings sound;
    sound.order = 138;
    sound.outMatch = true;
    sound.spaceMix = 0.8f;
    auto engine = makeEngine (sound);
    juce::Random random (11);
    for (int b = 0; b < 300; ++b)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, (random.nextFloat() - 0.5f) * 0.2f);
        engine->process (buffer, 2, 2, {});
    }
    // Each block gets a freshly cleared buffer, since the tail of the modules left in the last one
    // would otherwise come back as input.
    auto runSilence = [&engine] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            engine->process (buffer, 2, 2, {});
        }
    };
    // The measurement freezes once the fast input power has fallen away; the gain settles on the
    // frozen ratio and then stays there however long the silence lasts.
    runSilence (300);
    // The first 3.2 s of silence are for settling and are not judged; only the 6.4 s after this
    // reading must leave the gain where it is.
    const float settled = engine->matchEnd;
    runSilence (600);
    EXPECT_NEAR (engine->matchEnd, settled, 1.0e-3f);
    // A match that never did anything would hold its gain perfectly at 1, so the test also asks
    // for a gain that has moved. The two bounds below are -12 dB and +12 dB, or about 0.25 and
    // 3.98.
    EXPECT_NE (settled, 1.0f);
    EXPECT_GE (settled, std::pow (10.0f, -0.6f));
    EXPECT_LE (settled, std::pow (10.0f, 0.6f));
}

// 3000 samples split into five chunks of 512 and a last one of 440. The impulses sit in the first
// and the last chunk to tell the two kinds of meter apart: inputPeak ends at the last chunk's 0.3,
// while peaks keeps the largest value of the whole block, 0.9 on the left.
TEST (KorvalenMorphEngine, LongBlocksRunInPreparedChunks)
{
    auto engine = makeEngine (silentModules(), 512);
    juce::AudioBuffer<float> buffer (2, 3000);
    buffer.clear();
    buffer.setSample (0, 100, 0.9f);  // first chunk
    buffer.setSample (1, 2700, 0.3f); // last chunk, 2560..2999
    engine->process (buffer, 2, 2, {});
    EXPECT_FLOAT_EQ (EngineReadout::load (engine->readout.inputPeak), 0.3f);
    EXPECT_FLOAT_EQ (EngineReadout::load (engine->readout.peaks[0]), 0.9f);
    EXPECT_FLOAT_EQ (EngineReadout::load (engine->readout.peaks[1]), 0.3f);
    // 100 + 484 = 584 lies in the second chunk, so the delayed sample has crossed a chunk boundary
    // unchanged.
    EXPECT_EQ (buffer.getSample (0, 584), 0.9f);

    // Peaks keep their maxima over later blocks until the reader exchanges them.
    juce::AudioBuffer<float> quiet (2, 512);
    quiet.clear();
    engine->process (quiet, 2, 2, {});
    EXPECT_FLOAT_EQ (EngineReadout::load (engine->readout.peaks[0]), 0.9f);
    // Reading by exchange hands over the held peak and puts 0 in its place in one step, so no peak
    // written in between is lost. The silent block that follows leaves it at 0.
    EXPECT_FLOAT_EQ (engine->readout.peaks[0].exchange (0.0f), 0.9f);
    engine->process (quiet, 2, 2, {});
    EXPECT_GT (EngineReadout::load (engine->readout.peaks[2]), 0.0f); // the delayed impulse left in this block
    EXPECT_EQ (EngineReadout::load (engine->readout.peaks[0]), 0.0f);
}

// The second and third arguments of process are the numbers of input and output channels. They may
// be smaller than the buffer's channel count, so they, and not the buffer, decide what counts as
// input.
TEST (KorvalenMorphEngine, OneInputChannelIsCopiedAndOneOutputGetsTheAverage)
{
    auto engine = makeEngine (silentModules());
    auto block = impulseBlock (1024, 0, 0.0f);
    block.setSample (0, 0, 0.5f);
    block.setSample (1, 0, 0.25f); // not an input: must be overwritten by the left channel
    engine->process (block, 1, 2, {});
    EXPECT_EQ (block.getSample (0, 484), 0.5f);
    EXPECT_EQ (block.getSample (1, 484), 0.5f);

    auto engine2 = makeEngine (silentModules());
    auto stereo = impulseBlock (1024, 0, 0.0f);
    stereo.setSample (0, 0, 0.5f);
    stereo.setSample (1, 0, 0.25f);
    // Two inputs to one output give (0.5 + 0.25) / 2 = 0.375, an average and not a sum, so a
    // signal equal on both sides keeps its level.
    engine2->process (stereo, 2, 1, {});
    EXPECT_EQ (stereo.getSample (0, 484), 0.375f);

    auto engine3 = makeEngine (silentModules());
    // Here the buffer itself has one channel, so process has no second channel to read or to
    // write.
    juce::AudioBuffer<float> mono (1, 1024);
    mono.clear();
    mono.setSample (0, 0, 0.5f);
    engine3->process (mono, 1, 1, {});
    EXPECT_EQ (mono.getSample (0, 484), 0.5f);
}

// writeCount is an unsigned 32-bit count of frames that is allowed to overflow. Readers subtract
// an age from it, which stays right across the wrap only if the position in the ring also runs on
// without a jump there.
TEST (KorvalenMorphEngine, ScopeCountWrapsWithoutLosingOrMisplacingFrames)
{
    auto engine = makeEngine (silentModules());
    // This is 2^32 - 100, so the count passes zero after 100 frames and ends at 924.
    const std::uint32_t start = 0xFFFFFFFFu - 99u;
    engine->scope.writeCount.store (start);
    juce::AudioBuffer<float> input (2, 1024);
    // A ramp gives each frame its own value, so a frame lost or stored one place off cannot go
    // unnoticed. Steps of 1/2048 are exact in float.
    for (int i = 0; i < 1024; ++i)
    {
        input.setSample (0, i, (float) i / 2048.0f);
        input.setSample (1, i, -(float) i / 2048.0f);
    }
    juce::AudioBuffer<float> work;
    work.makeCopyOf (input);
    engine->process (work, 2, 2, {});

    const auto count = engine->scope.writeCount.load();
    EXPECT_EQ (count, start + 1024u); // wrapped past zero
    EXPECT_LT (count, start);
    for (std::uint32_t age = 0; age < 1024; ++age)
    {
        // Age 0 is the last sample, 1023, and age 1023 is sample 0. Ages from 924 up were written
        // before the wrap.
        const int i = 1023 - (int) age;
        // The scope is compared with the processed buffer, so it records the output after the
        // delay. Channel 0 holds the mean of the two sides.
        ASSERT_EQ (engine->scope.read (1, count, age), work.getSample (0, i)) << age;
        ASSERT_EQ (engine->scope.read (2, count, age), work.getSample (1, i)) << age;
        ASSERT_EQ (engine->scope.read (0, count, age), (work.getSample (0, i) + work.getSample (1, i)) * 0.5f);
    }
}

// The scope keeps one frame out of every decimation samples, so its frame rate stays near 44.1 or
// 48 kHz: 88200 / 2 = 44100 and 192000 / 4 = 48000. A block of 512 samples then adds 512, 256 or
// 128 frames.
TEST (KorvalenMorphEngine, ScopeDecimatesAtHighRates)
{
    const std::pair<double, int> cases[] = { { 48000.0, 1 }, { 88200.0, 2 }, { 192000.0, 4 } };
    for (const auto& [rate, decimation] : cases)
    {
        MorphEngine engine;
        engine.currentSound = silentModules();
        engine.prepare (rate, 512);
        EXPECT_EQ (engine.scope.decimation.load(), decimation) << rate;
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        engine.process (buffer, 2, 2, {});
        EXPECT_EQ (engine.scope.writeCount.load(), 512u / (unsigned) decimation) << rate;
    }
}

// setOtherSound only leaves the sound waiting behind pendingFlag; process takes it over at a block
// of its own choosing. While hold is set the sound must keep waiting, and it must not be lost.
TEST (KorvalenMorphEngine, OtherSoundWaitsWhileHeldAndArrivesAfter)
{
    auto engine = makeEngine (silentModules());
    auto other = silentModules();
    other.spaceOn = true;
    engine->setOtherSound (other, 0, true);
    engine->hold.store (true);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    engine->process (buffer, 2, 2, {});
    EXPECT_FALSE (engine->hasOther);
    EXPECT_TRUE (engine->pendingFlag.load());

    engine->hold.store (false);
    engine->process (buffer, 2, 2, {});
    EXPECT_TRUE (engine->hasOther);
    EXPECT_TRUE (engine->otherSound.spaceOn);
    EXPECT_FALSE (engine->pendingFlag.load());

    // A busy lock never blocks the audio thread: the hand-over waits for a later block.
    engine->setOtherSound (silentModules(), 1, true);
    {
        // The test holds the lock on the very thread that calls process. SpinLock cannot be
        // entered twice, so a process that waited for it instead of trying once would hang here
        // for good. The edited slot therefore still reads A, from the first hand-over.
        const juce::SpinLock::ScopedLockType lock (engine->pendingLock);
        engine->process (buffer, 2, 2, {});
        EXPECT_FALSE (engine->editedIsB);
    }
    engine->process (buffer, 2, 2, {});
    EXPECT_TRUE (engine->editedIsB);
}

// Two sounds that differ in a stepped value cannot be blended into one set of settings, so each
// gets its own chain and the outputs are cross-faded. The 200 blocks, about 2.1 s, give the
// smoothed mix time to arrive.
TEST (KorvalenMorphEngine, ChainsCrossFadeOnlyWhenSoundsDiffer)
{
    auto sound = krvn::SoundSettings();
    sound.order = 138;
    auto other = sound;
    other.spaceType = 2; // a stepped value of a module both have on
    auto engine = makeEngine (sound);
    engine->setOtherSound (other, 0, true);
    engine->currentSound.morph = 0.5f;
    juce::AudioBuffer<float> buffer (2, 512);
    for (int b = 0; b < 200; ++b)
    {
        buffer.clear();
        engine->process (buffer, 2, 2, {});
    }
    EXPECT_TRUE (engine->chainsDiffer);
    EXPECT_NEAR (engine->chainMix, 0.5f, 1.0e-4f);
    EXPECT_FALSE (engine->chains[0].asleep);
    EXPECT_FALSE (engine->chains[1].asleep);

    // chainMix is not simply the morph: at 0.2 it has to end at exactly 0. Only an exact 0 lets
    // the second chain sleep, so a fade that merely came close would keep both chains running.
    engine->currentSound.morph = 0.2f;
    for (int b = 0; b < 200; ++b)
        engine->process (buffer, 2, 2, {});
    EXPECT_EQ (engine->chainMix, 0.0f);
    EXPECT_TRUE (engine->chains[1].asleep);
}
} // namespace

namespace
{
// The morph runs from 0 at A to 1 at B whichever slot is edited, and chain 0 belongs to A and
// chain 1 to B. So chainMix must come out as 0 or 1 by the nearer sound, not by the edited one.
TEST (KorvalenMorphEngine, ResetPutsTheNearerSoundsChainInCharge)
{
    struct Case
    {
        const char* name;
        int editedSlot;
        float morph;
        float chainMix;
    };
    // Equal stepped settings: the chain of the sound nearer to the morph carries it.
    const Case cases[] = {
        { "A edited, at A", 0, 0.0f, 0.0f },
        { "A edited, near B", 0, 0.8f, 1.0f },
        { "B edited, at B", 1, 1.0f, 1.0f },
        { "B edited, near A", 1, 0.2f, 0.0f },
    };
    for (const auto& c : cases)
    {
        MorphEngine engine;
        engine.currentSound.order = 138;
        engine.currentSound.morph = c.morph;
        auto other = engine.currentSound;
        other.spaceMix = 0.9f; // continuous only: the chains do not differ
        engine.setOtherSound (other, c.editedSlot, true);
        // The other sound is handed over before this call and no block is processed after it, so
        // prepare itself has to take the waiting sound and settle the mix at once, without a fade.
        engine.prepare (48000.0, 512);
        EXPECT_FALSE (engine.chainsDiffer) << c.name;
        EXPECT_EQ (engine.chainMix, c.chainMix) << c.name;
        EXPECT_EQ (engine.chains[(size_t) engine.carryingChainIndex()].asleep, false) << c.name;
    }
}
} // namespace

namespace
{
// Two engines get the same sounds, noise and transport and differ only in wideInstructions. An
// operation fused or reordered in one copy alone would change the rounding, and feedback in the
// modules would carry the difference on.
TEST (KorvalenMorphEngine, WideCopyGivesThePortableCopysSamplesToTheBit)
{
    if (! MorphEngine::wideCopyAvailable())
        GTEST_SKIP() << "no copy for x86-64-v3 here, or a processor without it";

    // Every module on in both sounds, the sounds apart in their stepped values and the morph
    // half way, so both chains run all eight; accidents, kicks and kaputt reach the modules'
    // rarer paths, and the other sound's flanger and worn tape theirs.
    krvn::SoundSettings sound;
    sound.order = 138;
    for (int m = 0; m < 8; ++m)
        sound.moduleOn (m) = true;
    sound.kaputt = 0.6f;
    sound.accidents = 2;
    sound.kick = true;
    sound.morph = 0.5f;
    // Copied after the shared settings are made, so the other sound also has all eight modules on
    // and differs only in what is set below.
    auto other = sound;
    other.rotorSpeed = 2;
    other.phaseType = 1;
    other.tapeAge = 2;
    other.squashType = 2;
    other.filterType = 0;
    other.spaceType = 2;
    other.order = 4000;

    // Noise throughout, and noise broken by silence and held values, where the shapers meet
    // inputs that barely move and take their steady paths.
    for (const bool held : { false, true })
    {
        std::vector<float> outputs[2];
        for (int k = 0; k < 2; ++k)
        {
            auto engine = makeEngine (sound);
            engine->wideInstructions = k == 1;
            engine->setOtherSound (other, 0, true);
            // The same seed for both engines gives them the same noise. A number is drawn for
            // every sample, even where the held input does not use it, so the sequence does not
            // depend on the branch taken.
            juce::Random random (3);
            HostTransport transport;
            transport.ppqValid = transport.isPlaying = true;
            transport.bpm = 128.0;
            // The lengths start 64, 101, 138 and stay within 64 to 511, so no block exceeds the
            // prepared 512.
            for (int b = 0; b < 120; ++b)
            {
                // Blocks of changing lengths, so sub-blocks of every length come round.
                juce::AudioBuffer<float> buffer (2, 64 + (b * 37) % 448);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                    {
                        const float noise = random.nextFloat() - 0.5f;
                        // With held input the blocks go round in threes: noise, silence, then a
                        // constant of 0.3 on the left and 0.3 - 0.5 = -0.2 on the right.
                        buffer.setSample (ch, i, ! held || b % 3 == 0 ? noise : (b % 3 == 1 ? 0.0f : 0.3f - 0.5f * ch));
                    }
                engine->process (buffer, 2, 2, transport);
                // The position moves on by the beats just played: 64 samples at 128 bpm are 64 *
                // 128 / 60 / 48000 = 0.0028 beats. Left standing, it would restart tempo-bound
                // modules at the same place in each block.
                transport.ppqPosition += buffer.getNumSamples() * transport.bpm / 60.0 / 48000.0;
                // Each block is stored as its left samples followed by its right ones, so the
                // parting index reported below counts through this list and is not a time in
                // samples.
                for (int ch = 0; ch < 2; ++ch)
                    outputs[k].insert (outputs[k].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + buffer.getNumSamples());
            }
            // If a chain had fallen asleep its modules would not have been compared, and the test
            // would pass on less than it claims.
            EXPECT_FALSE (engine->chains[0].asleep);
            EXPECT_FALSE (engine->chains[1].asleep);
        }
        ASSERT_EQ (outputs[0].size(), outputs[1].size());
        const auto parting = std::mismatch (outputs[0].begin(), outputs[0].end(), outputs[1].begin()).first - outputs[0].begin();
        EXPECT_EQ (parting, (long) outputs[0].size()) << (held ? "held input: " : "noise: ") << "the copies part at sample " << parting;
    }
}
} // namespace

namespace
{
TEST (KorvalenMorphEngine, RotorsSideBySideGiveTheSamplesOfTheChainsInTurn)
{
    // Every module on in both sounds, the sounds apart and the morph half way, so both chains
    // run, with the rotor at its own place in each order. Two engines in the same state take
    // the same sub-blocks, one through the chains in turn and the other with the rotors side by
    // side, and with the modules that run in pairs side by side where both chains come to them
    // before their rotors: their wet sums must be the same to the bit, and so must everything
    // after, where any state one chain's run left in the other's would show. Part of the way
    // through, the second sound's order moves its rotor, so its chain fades while the first's
    // does not, its phase may turn to the flanger or off and its filter and squash to another
    // kind.
    struct Case
    {
        const char* name;
        // Each array lists the module numbers in the order they run, and 7 is the rotor.
        // laterOrderB replaces orderB from round 12 on.
        std::array<int, 8> orderA, orderB, laterOrderB;
        bool rotorOn;
        int laterPhaseTypeB = 0;
        bool laterPhaseOnB = true;
        int laterKindB = 1; // the filter's and the squash's
    };
    // In the last three cases modules 0 to 3 all come before the rotor in both starting orders,
    // though not always in the same sequence, so these can be paired. The last case keeps B's
    // order to the end, so no order fade mixes into it.
    const Case cases[] = {
        { "rotor first in A, last in B", { 7, 0, 1, 2, 3, 4, 5, 6 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, { 0, 1, 7, 2, 3, 4, 5, 6 }, true },
        { "rotor at different places inside both", { 0, 1, 7, 2, 3, 4, 5, 6 }, { 3, 2, 1, 0, 4, 7, 5, 6 }, { 7, 3, 2, 1, 0, 4, 5, 6 }, true },
        { "rotor at the same place", { 0, 1, 2, 3, 7, 4, 5, 6 }, { 6, 5, 4, 3, 7, 2, 1, 0 }, { 6, 5, 4, 3, 2, 1, 0, 7 }, true },
        { "rotors asleep", { 7, 0, 1, 2, 3, 4, 5, 6 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, { 0, 1, 7, 2, 3, 4, 5, 6 }, false },
        { "the modules before both rotors shared, B's phase turning to the flanger", { 0, 1, 3, 2, 7, 4, 5, 6 },
          { 1, 0, 3, 2, 7, 6, 5, 4 }, { 1, 3, 0, 2, 6, 7, 5, 4 }, true, 1, true, 2 },
        { "the modules before both rotors shared, B's phase switched off", { 0, 1, 3, 2, 7, 4, 5, 6 }, { 0, 1, 3, 2, 7, 6, 5, 4 },
          { 2, 1, 3, 0, 7, 6, 5, 4 }, true, 0, false, 0 },
        { "the modules before both rotors shared, the rotors asleep", { 3, 2, 1, 0, 7, 4, 5, 6 }, { 3, 2, 0, 1, 7, 6, 5, 4 },
          { 3, 2, 0, 1, 7, 6, 5, 4 }, false },
    };
    for (const auto& c : cases)
    {
        krvn::SoundSettings sound;
        for (int m = 0; m < 8; ++m)
            sound.moduleOn (m) = true;
        sound.rotorOn = c.rotorOn;
        sound.rotorDrive = 0.9f;
        sound.kaputt = 0.4f;
        sound.morph = 0.5f;
        sound.order = krvn::encodeOrder (c.orderA.data());
        auto other = sound;
        other.rotorSpeed = 2;
        other.rotorDrive = 0.2f;
        other.rotorBalance = -0.5f;
        other.order = krvn::encodeOrder (c.orderB.data());

        std::array<std::unique_ptr<MorphEngine>, 2> engines;
        for (auto& engine : engines)
        {
            engine = makeEngine (sound);
            engine->setOtherSound (other, 0, true);
        }
        // Engine 1 takes the chains side by side, engine 0 in turn.
        const auto runChains = [] (MorphEngine& engine, bool sideBySide, const float* left, const float* right) {
            const std::array<float, 2> weights { 1.0f - engine.chainMix, engine.chainMix };
            std::fill (engine.wetL.begin(), engine.wetL.end(), 0.0f);
            std::fill (engine.wetR.begin(), engine.wetR.end(), 0.0f);
            const std::array<const krvn::SoundSettings*, 2> settings { &engine.blendEdited, &engine.blendOther };
            if (sideBySide)
                engine.runChainsSideBySide (left, right, settings, engine.context, MorphEngine::maxSubBlock, weights, weights);
            else
                for (int chain = 0; chain < 2; ++chain)
                {
                    engine.runChain (chain, left, right, *settings[(size_t) chain], engine.context, MorphEngine::maxSubBlock,
                                     weights[(size_t) chain], weights[(size_t) chain]);
                    engine.chains[(size_t) chain].stepClearing();
                }
        };

        NoiseSource noise;
        std::vector<float> outputs[2];
        int partedWet = -1;
        for (int round = 0; round < 40; ++round)
        {
            // Twelve rounds of 256 samples, 64 ms, run on the first settings. The new ones are
            // then written straight into otherSound on both engines, between blocks, so both meet
            // them in the same process call.
            if (round == 12)
                for (auto& engine : engines)
                {
                    engine->otherSound.order = krvn::encodeOrder (c.laterOrderB.data());
                    engine->otherSound.phaseType = c.laterPhaseTypeB;
                    engine->otherSound.phaseOn = c.laterPhaseOnB;
                    engine->otherSound.filterType = engine->otherSound.squashType = c.laterKindB;
                }
            juce::AudioBuffer<float> block (2, 256);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (ch, i, noise.next());
            float left[MorphEngine::maxSubBlock], right[MorphEngine::maxSubBlock];
            for (int i = 0; i < MorphEngine::maxSubBlock; ++i)
            {
                left[i] = noise.next();
                right[i] = noise.next();
            }
            for (int e = 0; e < 2; ++e)
            {
                // process overwrites its buffer, so each engine gets a copy of the same noise.
                juce::AudioBuffer<float> buffer (block);
                engines[(size_t) e]->process (buffer, 2, 2, {});
                for (int ch = 0; ch < 2; ++ch)
                    outputs[e].insert (outputs[e].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + buffer.getNumSamples());
                // This must follow process, which brings the blended settings up to date. It also
                // moves the chains' state on, so a difference it leaves behind shows in the next
                // round's output even if the wet sums agreed.
                runChains (*engines[(size_t) e], e == 1, left, right);
            }
            // Comparing bytes is stricter than ==, since it also tells 0 from -0. sizeof counts
            // the samples only for a type that stores them in itself, like std::array; for a
            // std::vector it would give the size of the handle.
            const auto sameBits = [] (const auto& a, const auto& b) { return std::memcmp (a.data(), b.data(), sizeof (a)) == 0; };
            // Only the first round that differs is kept, as later ones may differ merely because
            // the state already has.
            if (partedWet < 0 && ! (sameBits (engines[0]->wetL, engines[1]->wetL) && sameBits (engines[0]->wetR, engines[1]->wetR)))
                partedWet = round;
        }
        EXPECT_EQ (partedWet, -1) << c.name << ": the wet sums part in round " << partedWet;
        const auto parting = std::mismatch (outputs[0].begin(), outputs[0].end(), outputs[1].begin()).first - outputs[0].begin();
        EXPECT_EQ (parting, (long) outputs[0].size()) << c.name << ": the outputs part at sample " << parting;

        // These checks show that the comparison covered what the case is named for: both chains
        // awake, the rotors running or not as asked, and the change of B's order completed within
        // the 40 rounds.
        const auto& engine = *engines[1];
        EXPECT_FALSE (engine.chains[0].asleep) << c.name;
        EXPECT_FALSE (engine.chains[1].asleep) << c.name;
        EXPECT_EQ (engine.chains[0].rotor.moduleWeight > 0.0f, c.rotorOn) << c.name;
        EXPECT_EQ (engine.chains[1].rotor.moduleWeight > 0.0f, c.rotorOn) << c.name;
        EXPECT_EQ (engine.chains[1].order, c.laterOrderB) << c.name;
        // Two silent wet sums would also be equal, so some signal must be present.
        EXPECT_GT (std::abs (engine.wetL[0]) + std::abs (engine.wetL[31]), 0.0f) << c.name;
    }
}
} // namespace
