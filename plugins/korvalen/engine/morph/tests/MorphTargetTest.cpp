/*
 * Checks where the automatic morph wants to be and how the real morph follows. computeMorphTarget
 * turns the transport, the cycle settings and any hold into a target from 0 (A) to 1 (B) and notes
 * its source in morphMode; updateMorphMotion then moves morphPosition towards that target. Most
 * tests call computeMorphTarget directly with a chosen beat position, so no audio has to run.
 */
#include "plugins/korvalen/engine/morph/MorphEngine.h"

#include <gtest/gtest.h>

#include <memory>

using krvn::dsp::HostTransport;
using krvn::dsp::MorphEngine;

namespace
{
// In these tests shape 0 is the swing and 1 the ramp; sync 0 measures the cycle in bars and 1 in
// seconds, so only one of bars and seconds matters at a time.
std::unique_ptr<MorphEngine> autoEngine (int shape, int sync, int bars, float seconds)
{
    auto engine = std::make_unique<MorphEngine>();
    engine->currentSound.morphAuto = true;
    engine->currentSound.morphShape = shape;
    engine->currentSound.morphSync = sync;
    engine->currentSound.morphBars = bars;
    engine->currentSound.morphSeconds = seconds;
    engine->prepare (48000.0, 512);
    return engine;
}

// isPlaying keeps its default, so the target depends on the given beat alone and repeated calls
// can jump to any point of the cycle.
HostTransport stoppedAt (double ppq, int numerator = 4, int denominator = 4, double bpm = 120.0)
{
    HostTransport t;
    t.ppqValid = true;
    t.ppqPosition = ppq;
    t.bpm = bpm;
    t.timeSigNumerator = numerator;
    t.timeSigDenominator = denominator;
    return t;
}

TEST (KorvalenMorphTarget, RampRisesFallsAndRestsByCycleLength)
{
    struct Case
    {
        float cycleSeconds;
        double rise, fall;
    };
    // 2 s: rise 0.925, fall 0.06, rest 0.015 of the cycle; 0.5 s: 0.76, 0.18, 0.06.
    const Case cases[] = { { 2.0f, 0.925, 0.06 }, { 0.5f, 0.76, 0.18 } };
    for (const auto& c : cases)
    {
        auto engine = autoEngine (1, 1, 2, c.cycleSeconds);
        // With a 2 s cycle, half the rise is 0.4625 cycles or 0.925 s, which is passed as 1.85
        // beats.
        auto at = [&] (double cycles)
        {
            // Stopped host in "Seconds": the position is the host's, seconds = beats / 2 at 120 bpm.
            return engine->computeMorphTarget (stoppedAt (cycles * c.cycleSeconds * 2.0), 0, 32);
        };
        EXPECT_NEAR (at (c.rise * 0.5), 0.5f, 1.0e-4f) << c.cycleSeconds;
        EXPECT_NEAR (at (c.rise - 1.0e-6), 1.0f, 1.0e-4f) << c.cycleSeconds;
        EXPECT_NEAR (at (c.rise + c.fall * 0.5), 0.5f, 1.0e-4f) << c.cycleSeconds;
        EXPECT_NEAR (at (c.rise + c.fall + 1.0e-6), 0.0f, 1.0e-4f) << c.cycleSeconds;
        EXPECT_EQ (at (0.999), 0.0f) << c.cycleSeconds; // resting at A
        EXPECT_EQ (engine->morphMode, 3);
    }
}

// Two bars of 4/4 make a cycle of 8 beats: out to B by beat 4, back at A by beat 8, and half way
// at beat 2.
TEST (KorvalenMorphTarget, SwingCrossesOneBarEachWay)
{
    auto engine = autoEngine (0, 0, 2, 2.0f);
    EXPECT_NEAR (engine->computeMorphTarget (stoppedAt (0.0), 0, 32), 0.0f, 1.0e-6f);
    EXPECT_NEAR (engine->computeMorphTarget (stoppedAt (2.0), 0, 32), 0.5f, 1.0e-6f);
    EXPECT_NEAR (engine->computeMorphTarget (stoppedAt (4.0), 0, 32), 1.0f, 1.0e-6f);
    EXPECT_NEAR (engine->computeMorphTarget (stoppedAt (8.0), 0, 32), 0.0f, 1.0e-6f);

    // 0/0 counts as 1/1 (4 beats a bar), a tempo of 1 or less as 120.
    EXPECT_NEAR (engine->computeMorphTarget (stoppedAt (4.0, 0, 0, 0.5), 0, 32), 1.0f, 1.0e-6f);
    // The origin moves the cycle.
    engine->autoOrigin.store (4.0);
    EXPECT_NEAR (engine->computeMorphTarget (stoppedAt (4.0), 0, 32), 0.0f, 1.0e-6f);
}

TEST (KorvalenMorphTarget, PlayingHostPositionIncludesTheSubBlockOffset)
{
    auto engine = autoEngine (0, 0, 2, 2.0f);
    auto t = stoppedAt (0.0);
    // Only a playing host gets the offset added. The 48000 samples passed below are 2 beats at 120
    // bpm, a quarter of the 8-beat cycle, hence 0.5.
    t.isPlaying = true;
    // 24000 samples at 120 bpm are one beat: a quarter of the way from A to B and back.
    EXPECT_NEAR (engine->computeMorphTarget (t, 48000, 32), 0.5f, 1.0e-5f);
    EXPECT_EQ (engine->morphMode, 1);
}

TEST (KorvalenMorphTarget, AutoOffFreesTheHoldAndFollowsTheParameter)
{
    MorphEngine engine;
    engine.prepare (48000.0, 512);
    engine.autoHoldEnd.store (1);
    engine.autoFreeRun.store (true);
    // Out of range on purpose: the target has to be clamped to 1.
    engine.currentSound.morph = 1.7f;
    EXPECT_EQ (engine.computeMorphTarget ({}, 0, 32), 1.0f);
    EXPECT_EQ (engine.autoHoldEnd.load(), -1);
    EXPECT_FALSE (engine.autoFreeRun.load());
    EXPECT_EQ (engine.morphMode, 0);
}

// An empty transport has no valid position, so the engine falls back on its own clock, mode 2.
// Restarting at B after the release keeps the morph from jumping away from the end it was held at.
TEST (KorvalenMorphTarget, HoldPinsAnEndAndReleaseRestartsOneCycleOn)
{
    auto engine = autoEngine (0, 0, 2, 2.0f);
    engine->autoHoldEnd.store (1);
    EXPECT_EQ (engine->computeMorphTarget ({}, 0, 32), 1.0f);
    EXPECT_EQ (engine->morphMode, 11);
    engine->autoHoldEnd.store (-1);
    // On the engine's own clock the cycle restarts at B (one cycle after the origin).
    EXPECT_NEAR (engine->computeMorphTarget ({}, 0, 32), 1.0f, 1.0e-4f);
    EXPECT_EQ (engine->morphMode, 2);
}

TEST (KorvalenMorphTarget, ARestingMorphReachesItsTargetExactly)
{
    for (const float target : { 0.0f, 1.0f, 0.37f })
    {
        MorphEngine engine;
        // Starting at the mirrored value gives the morph a way to go, for instance from 0.63 to
        // 0.37. The match must be exact, since a smoother that stalled just short would never
        // count as resting.
        engine.currentSound.morph = 1.0f - target;
        engine.prepare (48000.0, 512);
        engine.currentSound.morph = target;
        juce::AudioBuffer<float> buffer (2, 512);
        for (int b = 0; b < 100; ++b)
        {
            buffer.clear();
            engine.process (buffer, 2, 2, {});
        }
        EXPECT_EQ (krvn::dsp::EngineReadout::load (engine.readout.morph), target);
    }
}

// The first update after a reset jumps to its target. The hold then changes the mode while the
// transport stands still, so the glide to B is all that moves.
TEST (KorvalenMorphTarget, ModeChangeGlidesInHalfASecond)
{
    auto engine = autoEngine (0, 0, 2, 2.0f);
    engine->updateMorphMotion (engine->computeMorphTarget (stoppedAt (0.0), 0, 32), 32); // reset jump
    EXPECT_EQ (engine->morphPosition, 0.0f);
    engine->autoHoldEnd.store (1);
    int subBlocks = 0;
    // The cap ends the test with a wrong count instead of an endless loop if the morph never
    // reaches 1.
    while (engine->morphPosition < 1.0f && subBlocks < 10000)
    {
        engine->updateMorphMotion (engine->computeMorphTarget (stoppedAt (0.0), 0, 32), 32);
        ++subBlocks;
    }
    EXPECT_NEAR (subBlocks, 750, 1); // 0.5 s of 32-sample sub-blocks
}
} // namespace
