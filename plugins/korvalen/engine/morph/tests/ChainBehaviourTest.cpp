/*
 * Runs the whole engine on silence and checks the state of its chains rather than their sound:
 * order fades, module weights, knock-outs and waking. The tests change currentSound or the
 * accident state between calls to process, then count 32-sample sub-blocks until the chain has
 * followed. At 48 kHz, 1500 sub-blocks are one second.
 */
#include "plugins/korvalen/engine/morph/MorphEngine.h"

#include <gtest/gtest.h>

#include <memory>

using krvn::dsp::MorphEngine;

namespace
{
// The order is set before prepare, so the chain starts in it and has no fade to finish first.
std::unique_ptr<MorphEngine> runningEngine()
{
    auto engine = std::make_unique<MorphEngine>();
    engine->currentSound.order = 138;
    engine->prepare (48000.0, 32);
    return engine;
}

void runSubBlocks (MorphEngine& engine, int count)
{
    juce::AudioBuffer<float> buffer (2, 32);
    for (int i = 0; i < count; ++i)
    {
        // process works in place, so the buffer is cleared to give silent input again.
        buffer.clear();
        engine.process (buffer, 2, 2, {});
    }
}

TEST (KorvalenChain, OrderChangeFadesOutWaitsAndFadesIn)
{
    auto engine = runningEngine();
    runSubBlocks (*engine, 10);
    auto& chain = engine->chains[0];
    ASSERT_EQ (chain.currentOrderIndex, 138);
    ASSERT_EQ (chain.orderFade, 1.0f);

    engine->currentSound.order = 0;
    int fadeOut = 0;
    // The cap ends the loop if the order never changes, and the checks below then fail.
    while (chain.currentOrderIndex != 0 && fadeOut < 1000)
    {
        runSubBlocks (*engine, 1);
        ++fadeOut;
    }
    EXPECT_NEAR (fadeOut, 15, 1); // 10 ms of 32-sample sub-blocks
    EXPECT_EQ (chain.orderFade, 0.0f);
    EXPECT_EQ (chain.holdOff, engine->getLatencySamples() + 32);
    EXPECT_EQ (chain.order, (std::array<int, 8> { 0, 1, 2, 3, 4, 5, 6, 7 }));

    int dry = 0;
    while (chain.orderFade == 0.0f && dry < 1000)
    {
        runSubBlocks (*engine, 1);
        ++dry;
    }
    // 516 samples of hold-off are 17 sub-blocks; the fade-in starts in the next.
    EXPECT_EQ (dry, 18);

    // Starts at 1 because the last pass of the loop above already made the first fade-in step.
    int fadeIn = 1;
    while (chain.orderFade < 1.0f && fadeIn < 1000)
    {
        runSubBlocks (*engine, 1);
        ++fadeIn;
    }
    EXPECT_NEAR (fadeIn, 15, 1);
}

TEST (KorvalenChain, NewestOrderWinsDuringTheFadeOut)
{
    auto engine = runningEngine();
    runSubBlocks (*engine, 10);
    engine->currentSound.order = 0;
    runSubBlocks (*engine, 5);
    engine->currentSound.order = 40319;
    // The two runs make 17 sub-blocks, just past a fade-out of about 15. A fade restarted by the
    // second change would still be running after 12.
    runSubBlocks (*engine, 12);
    EXPECT_EQ (engine->chains[0].currentOrderIndex, 40319);
}

TEST (KorvalenChain, SoloMovesWeightsWithinThirtyMilliseconds)
{
    auto engine = runningEngine();
    runSubBlocks (*engine, 10);
    engine->currentSound.solo = 3;
    runSubBlocks (*engine, 46); // 30 ms, and one sub-block for float rounding of the steps
    // Solo brings in module 3 although its own switch is off, and the weights must land exactly on
    // 0 and 1.
    for (int m = 0; m < 8; ++m)
        EXPECT_EQ (engine->chains[0].module (m).moduleWeight, m == 3 ? 1.0f : 0.0f) << m;

    engine->currentSound.solo = -1;
    runSubBlocks (*engine, 46);
    EXPECT_EQ (engine->chains[0].module (0).moduleWeight, 1.0f);
    EXPECT_EQ (engine->chains[0].module (3).moduleWeight, 0.0f);
}

TEST (KorvalenChain, KnockOutTakesHalfASecondEachWay)
{
    auto engine = runningEngine();
    // A knock-out inverts a module: one that is on fades to 0, one that is off fades to 1.
    runSubBlocks (*engine, 10);
    // Squash (on) and filter (off) knocked out for one second.
    engine->accident.knockOutEnds[1] = engine->engineTime + 1.0;
    engine->accident.knockOutEnds[3] = engine->engineTime + 1.0;
    runSubBlocks (*engine, 375); // 0.25 s
    EXPECT_NEAR (engine->chains[0].module (1).moduleWeight, 0.5f, 0.01f);
    EXPECT_NEAR (engine->chains[0].module (3).moduleWeight, 0.5f, 0.01f);
    EXPECT_TRUE (krvn::dsp::EngineReadout::load (engine->readout.knockedOut[1]));
    runSubBlocks (*engine, 375);
    EXPECT_EQ (engine->chains[0].module (1).moduleWeight, 0.0f);
    EXPECT_EQ (engine->chains[0].module (3).moduleWeight, 1.0f);
    // These 1125 sub-blocks end at 1.25 s, a quarter second after the knock-out's end, so the
    // weights are half-way back.
    runSubBlocks (*engine, 750 + 375); // past the end, half-way back
    EXPECT_NEAR (engine->chains[0].module (1).moduleWeight, 0.5f, 0.02f);
    EXPECT_FALSE (krvn::dsp::EngineReadout::load (engine->readout.knockedOut[1]));
    // The remaining way takes 375 sub-blocks; the extra 25 let the mark clear.
    runSubBlocks (*engine, 400);
    EXPECT_EQ (engine->chains[0].module (1).moduleWeight, 1.0f);
    EXPECT_EQ (engine->chains[0].module (3).moduleWeight, 0.0f);
    EXPECT_FALSE (engine->knockOutMarks[1]);
}

TEST (KorvalenChain, AWakingChainTakesItsSistersWeights)
{
    auto engine = runningEngine();
    runSubBlocks (*engine, 10);
    // A value between 0 and 1 cannot be mistaken for the weight of a module simply switched on or
    // off.
    engine->chains[0].module (5).moduleWeight = 0.25f;
    ASSERT_TRUE (engine->chains[1].asleep);
    engine->wakeChain (1);
    EXPECT_EQ (engine->chains[1].module (5).moduleWeight, 0.25f);
    EXPECT_FALSE (engine->chains[1].asleep);
    EXPECT_EQ (engine->chains[1].currentOrderIndex, 138);
}
} // namespace
