/*
 * Drives the engine's event clock directly, without audio, and checks when accidents and kick hits
 * begin and how they move the module values. The tests write currentSound, call updateBlend so
 * that the change reaches the blended records, then step updateEvents with a fresh context. The
 * jitter tests also pass a copy of blendEdited to applyValueJitter. Fixed seeds make the scheduled
 * events repeatable.
 */
#include "plugins/korvalen/engine/morph/MorphEngine.h"

#include <gtest/gtest.h>

#include <memory>

using krvn::dsp::HostTransport;
using krvn::dsp::ModuleContext;
using krvn::dsp::MorphEngine;

namespace
{
// The sound and the seed are set before prepare, and updateBlend at weight 0 selects the edited
// sound alone.
std::unique_ptr<MorphEngine> eventEngine (float kaputt, int accidents, int seed = 1234)
{
    auto engine = std::make_unique<MorphEngine>();
    engine->currentSound.kaputt = kaputt;
    engine->currentSound.accidents = accidents;
    engine->seed.store (seed);
    engine->prepare (48000.0, 512);
    engine->updateBlend (0.0f);
    return engine;
}

// Runs the event clock for a number of seconds in 32-sample steps; counts scheduled accidents.
int countScheduledAccidents (MorphEngine& engine, double seconds)
{
    int started = 0;
    // 600 seconds make 900000 steps.
    const int steps = (int) (seconds * 48000.0 / 32.0);
    for (int i = 0; i < steps; ++i)
    {
        ModuleContext context;
        engine.updateEvents (context, {}, 0, 32);
        // Kick hits raise events as well, so they are left out of the count.
        if (context.eventBegan && ! context.firstKickHit && ! context.repeatedKickHit)
            ++started;
    }
    return started;
}

TEST (KorvalenAccidents, NeverOrNoKaputtSchedulesNothing)
{
    struct Case
    {
        const char* name;
        float kaputt;
        int accidents;
        bool expectSome;
    };
    const Case cases[] = {
        { "never", 1.0f, 0, false },
        { "no kaputt", 0.0f, 2, false },
        { "often and broken", 1.0f, 2, true },
    };
    for (const auto& c : cases)
    {
        auto engine = eventEngine (c.kaputt, c.accidents);
        const int started = countScheduledAccidents (*engine, 600.0);
        // At 0.15 per second, ten minutes give about 90 events, so a bound of 30 leaves a wide
        // margin for chance.
        if (c.expectSome)
            EXPECT_GT (started, 30) << c.name; // about 0.15 per second
        else
            EXPECT_EQ (started, 0) << c.name;
        EXPECT_EQ (engine->scheduledAccident, c.expectSome) << c.name;
    }
}

TEST (KorvalenAccidents, NoProbabilityFindsNoEvent)
{
    for (const double seconds : { 0.0, 3.7, 1000.25 })
    {
        // A strength of 0 and an index of -1 together mean that no event was found.
        const auto event = krvn::dsp::findAccident (seconds, 0.0f, 0.5f, 1.8f, 1234u ^ 0xACC1u);
        EXPECT_EQ (event.strength, 0.0f);
        EXPECT_EQ (event.index, -1);
    }
}

TEST (KorvalenAccidents, SameSeedAndPositionRepeatTheSameEventsAndJitter)
{
    auto run = [] (int seed)
    {
        auto engine = eventEngine (0.8f, 2, seed);
        engine->currentSound.kick = true;
        engine->updateBlend (0.0f);
        std::vector<float> trace;
        HostTransport transport;
        transport.ppqValid = true;
        transport.isPlaying = true;
        for (int i = 0; i < 3000; ++i)
        {
            // One beat is 24000 samples, which is 120 bpm at 48 kHz, so 3000 steps run from beat
            // 16 almost to beat 20.
            transport.ppqPosition = 16.0 + i * 32.0 / 24000.0;
            ModuleContext context;
            engine->updateEvents (context, transport, 0, 32);
            // A new copy in each step keeps one step's jitter from adding to the next one's.
            auto settings = engine->blendEdited;
            engine->applyValueJitter (settings, context, 32);
            trace.push_back (settings.tapeDrive);
            trace.push_back (settings.filterMove);
            trace.push_back (context.accidentIntensity);
            trace.push_back ((float) context.eventNumber);
        }
        trace.push_back ((float) engine->accident.accidentModule);
        trace.push_back ((float) engine->accident.swapPosition);
        return trace;
    };
    // The traces are compared exactly, without a tolerance: the same seed must give identical
    // floats.
    EXPECT_EQ (run (77), run (77));
    EXPECT_NE (run (77), run (78));
}

TEST (KorvalenAccidents, HeldKickRepeatsEveryEighthAndBuildsShake)
{
    auto engine = eventEngine (0.0f, 0);
    engine->currentSound.kick = true;
    engine->updateBlend (0.0f);
    HostTransport transport; // 120 bpm
    std::vector<double> hits;
    float shakeAfterFirst = 0.0f;
    for (int i = 0; i < 1500; ++i) // one second
    {
        ModuleContext context;
        engine->updateEvents (context, transport, 0, 32);
        if (context.firstKickHit || context.repeatedKickHit)
            hits.push_back (engine->engineTime);
        if (context.firstKickHit)
            shakeAfterFirst = engine->shake;
    }
    // An eighth at 120 bpm lasts 0.25 s, so one second holds the first hit and three repeats.
    ASSERT_EQ (hits.size(), 4u);
    EXPECT_NEAR (shakeAfterFirst, 0.22f, 1.0e-3f);
    // Hits can start only on a step, so a gap may be off by one step of 32 samples.
    for (size_t h = 1; h < hits.size(); ++h)
        EXPECT_NEAR (hits[h] - hits[h - 1], 0.25, 32.0 / 48000.0 + 1.0e-9);
    // Three repeats add 0.05 each, less a second of decay; the first hit alone would be near 0.16.
    EXPECT_GT (engine->shake, 0.27f);
    // Without decay the shake would reach 0.22 + 3 * 0.05 = 0.37, so staying below that shows that
    // it decays.
    EXPECT_LT (engine->shake, 0.37f);
    // A kick picks a module too, yet it must not count as a scheduled accident.
    EXPECT_GE (engine->accident.accidentModule, 0);
    EXPECT_FALSE (engine->scheduledAccident);
}

TEST (KorvalenAccidents, JitterDiesAwayAndThenLeavesValuesAlone)
{
    auto engine = eventEngine (0.0f, 0);
    engine->currentSound.kick = true;
    engine->updateBlend (0.0f);
    ModuleContext first;
    engine->updateEvents (first, {}, 0, 32);
    auto settings = engine->blendEdited;
    EXPECT_GT (engine->applyValueJitter (settings, first, 32), 0.0f);

    engine->currentSound.kick = false;
    engine->updateBlend (0.0f);
    float amount = 1.0f;
    // The limit of 48000 steps is 32 seconds of engine time, so jitter that never dies fails the
    // test instead of hanging it.
    for (int i = 0; i < 48000 && amount > 0.0f; ++i)
    {
        ModuleContext context;
        engine->updateEvents (context, {}, 0, 32);
        settings = engine->blendEdited;
        amount = engine->applyValueJitter (settings, context, 32);
    }
    EXPECT_EQ (amount, 0.0f);
    // Exact equality: once the amount is 0, the value must come through untouched.
    EXPECT_EQ (settings.tapeDrive, engine->blendEdited.tapeDrive);
}

TEST (KorvalenAccidents, ResetRestoresFullAccidentLevels)
{
    auto engine = eventEngine (1.0f, 2);
    for (int m = 0; m < 8; ++m)
        EXPECT_EQ (engine->accidentLevels[(size_t) m], 1.0f);
    // Here -1 stands for no module and no swap; no event step has run since prepare.
    EXPECT_EQ (engine->accident.accidentModule, -1);
    EXPECT_EQ (engine->accident.swapPosition, -1);
}
} // namespace
