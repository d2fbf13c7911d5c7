#include "plugins/korvalen/engine/phase/PhaseModule.h"
#include "plugins/korvalen/engine/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

using namespace krvn::dsp;
using namespace krvn::dsp::testing;

TEST (KorvalenPhase, DepthZeroLeavesTheSignalUnchanged)
{
    for (int kind : { 0, 1 })
    {
        PhaseModule phase;
        phase.prepare (48000.0);
        krvn::SoundSettings s;
        s.phaseDepth = 0.0f;
        s.phaseType = kind;
        ModuleContext context;
        context.kaputt = 1.0f;
        const auto input = noise (4800, 0.5f);
        auto output = input;
        run (phase, output, 48000.0, context, s);
        EXPECT_EQ (output.left, input.left) << kind;
        EXPECT_EQ (output.right, input.right) << kind;
    }
}

TEST (KorvalenPhase, OneBarSweepTakesTwoSecondsAt120BpmWithRightAQuarterLater)
{
    const double fs = 48000.0;
    PhaseModule phase;
    phase.prepare (fs);
    krvn::SoundSettings s;
    s.phaseRate = 2; // 1 bar
    ModuleContext context;
    struct Probe
    {
        size_t sample;
        float left, right;
    } probes[] = { { 0, 0.0f, 0.5f }, { 24000, 0.5f, 1.0f }, { 48000, 1.0f, 0.5f }, { 72000, 0.5f, 0.0f }, { 96000, 0.0f, 0.5f } };
    size_t next = 0;
    Stereo signal (96032);
    run (phase, signal, fs, context, s, 1.0f, 32, [&] (ModuleContext&, size_t pos) {
        // The sweep is read after the block that starts at the probe.
        if (next < 5 && pos == probes[next].sample + 32)
        {
            EXPECT_NEAR (phase.getSweep (0), probes[next].left, 2.0e-3f) << probes[next].sample;
            EXPECT_NEAR (phase.getSweep (1), probes[next].right, 2.0e-3f) << probes[next].sample;
            EXPECT_EQ (phase.displayValue, phase.getSweep (0));
            ++next;
        }
    });
    EXPECT_EQ (next, 4u);
}

TEST (KorvalenPhase, KindCrossFadesOverFiftyMilliseconds)
{
    const double fs = 48000.0;
    PhaseModule phase;
    phase.prepare (fs);
    krvn::SoundSettings s;
    ModuleContext context;
    Stereo block (960);
    run (phase, block, fs, context, s);
    EXPECT_EQ (phase.getKind(), 0.0f);
    s.phaseType = 1;
    Stereo half (1200);
    run (phase, half, fs, context, s);
    EXPECT_NEAR (phase.getKind(), 0.5f, 1.0e-3f);
    Stereo rest (1184);
    run (phase, rest, fs, context, s);
    EXPECT_LT (phase.getKind(), 1.0f);
    Stereo last (32);
    run (phase, last, fs, context, s);
    EXPECT_EQ (phase.getKind(), 1.0f);
}

TEST (KorvalenPhase, AccidentsCannotMakeTheSweepJump)
{
    const double fs = 48000.0;
    PhaseModule phase;
    phase.prepare (fs);
    krvn::SoundSettings s;
    s.phaseDepth = 1.0f;
    ModuleContext context;
    context.kaputt = 1.0f;
    auto signal = noise (48000, 0.5f);
    float previous = -1.0f, largestStep = 0.0f;
    int block = 0;
    run (phase, signal, fs, context, s, 1.0f, 32, [&] (ModuleContext& c, size_t) {
        if (previous >= 0.0f)
            largestStep = std::max (largestStep, std::abs (phase.getSweep (0) - previous));
        previous = phase.getSweep (0);
        c.accidentIntensity = (block & 8) ? 1.0f : 0.0f;
        c.eventNumber = block / 16;
        ++block;
    });
    EXPECT_LE (largestStep, 0.02f + 1.0e-6f);
    EXPECT_GT (largestStep, 0.019f); // the accidents did push against the limit
    EXPECT_TRUE (allFinite (signal));
}
