#include "plugins/korvalen/engine/phase/PhaseModule.h"
#include "plugins/korvalen/engine/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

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

// With the song clock held the sweep stands still, and the phaser is a linear filter: six equal
// first-order all-passes A(z) = (k + 1/z) / (1 + k/z) in a row, their output fed back one sample
// late, half of it plus half the input wet. A steady sine must come out with that filter's gain
// and phase, worked out here in complex doubles from the sweep the module reports.
TEST (KorvalenPhase, PhaserAnswersASteadySineAsItsAllPassesTransferFunction)
{
    const double fs = 48000.0;
    struct Case
    {
        double beat;     // held; a one-bar sweep puts left at 0 on beat 0 and right a quarter on
        float depth;
        double frequency; // whole cycles in the measured half second
    } cases[] = { { 0.0, 0.5f, 1000.0 }, { 1.0, 1.0f, 400.0 }, { 0.6, 0.8f, 2500.0 }, { 2.7, 0.3f, 130.0 } };
    for (const auto& c : cases)
    {
        PhaseModule phase;
        phase.prepare (fs);
        krvn::SoundSettings s;
        s.phaseRate = 2;
        s.phaseType = 0;
        s.phaseDepth = c.depth;
        ModuleContext context;
        auto signal = sine (48000, c.frequency, fs, 0.25f);
        const auto input = signal;
        run (phase, signal, fs, context, s, 1.0f, 32, [&] (ModuleContext& ctx, size_t) { ctx.beatPosition = c.beat; });

        const double w = 2.0 * 3.141592653589793 * c.frequency / fs;
        const std::complex<double> delay = std::polar (1.0, -w);
        const double feedback = std::min (0.65 * c.depth, 0.93), wet = std::min (1.6 * c.depth, 1.0);
        for (int channel = 0; channel < 2; ++channel)
        {
            const double sweep = phase.getSweep (channel);
            const double t = std::tan (3.141592653589793 * std::min (0.45 * fs, 180.0 * std::pow (23.333334, sweep)) / fs);
            const double k = (t - 1.0) / (t + 1.0);
            const auto allPasses = std::pow ((k + delay) / (1.0 + k * delay), 6);
            const auto phased = allPasses / (1.0 - feedback * delay * allPasses);
            const auto expected = 1.0 + wet * (0.5 * (phased + 1.0) - 1.0);

            const auto& x = channel == 0 ? input.left : input.right;
            const auto& y = channel == 0 ? signal.left : signal.right;
            std::complex<double> in, out;
            for (size_t i = 24000; i < 48000; ++i)
            {
                const auto turn = std::polar (1.0, -w * static_cast<double> (i));
                in += static_cast<double> (x[i]) * turn;
                out += static_cast<double> (y[i]) * turn;
            }
            const auto measured = out / in;
            EXPECT_NEAR (measured.real(), expected.real(), 2.0e-4) << "beat " << c.beat << ", channel " << channel;
            EXPECT_NEAR (measured.imag(), expected.imag(), 2.0e-4) << "beat " << c.beat << ", channel " << channel;
        }
    }
}

// Two phases taken as a pair must give the samples and states of each taken alone, whether the
// two sweep alike (one rate: the second borrows the first's targets and curves) or apart, hear
// the phaser, the flanger or a fade between them, and whether one of them sleeps for a while.
TEST (KorvalenPhase, APairGivesTheSamplesOfEachAlone)
{
    const double fs = 48000.0;
    struct Case
    {
        const char* name;
        int rateB, kindB, laterKindB;
        bool bSleepsAWhile;
    } cases[] = {
        { "one rate, phasers", 3, 0, 0, false },
        { "one rate, B fades to the flanger", 3, 0, 1, false },
        { "two rates, phasers", 5, 0, 0, false },
        { "one rate, B a flanger", 3, 1, 1, false },
        { "one rate, B asleep a while", 3, 0, 0, true },
    };
    for (const auto& c : cases)
    {
        PhaseModule alone[2], paired[2];
        for (auto* phase : { &alone[0], &alone[1], &paired[0], &paired[1] })
            phase->prepare (fs);
        krvn::SoundSettings settings[2];
        settings[0].phaseRate = 3;
        settings[0].phaseDepth = 0.7f;
        settings[1].phaseRate = c.rateB;
        settings[1].phaseDepth = 0.4f;
        settings[1].phaseType = c.kindB;
        Stereo signals[2] { noise (9600, 0.4f, 1u), noise (9600, 0.4f, 2u) };
        Stereo pairedSignals[2] { signals[0], signals[1] };
        ModuleContext context;
        context.kaputt = 0.3f;
        for (size_t pos = 0; pos + 32 <= signals[0].left.size(); pos += 32)
        {
            context.beatPosition = static_cast<double> (pos) / 24000.0;
            context.seconds = static_cast<double> (pos) / fs;
            if (pos == 4800)
                settings[1].phaseType = c.laterKindB;
            const bool bAwake = ! (c.bSleepsAWhile && pos >= 2400 && pos < 4800);
            const float weights[2] { 1.0f, bAwake ? 1.0f : 0.0f };
            for (int m = 0; m < 2; ++m)
                alone[m].process (signals[m].left.data() + pos, signals[m].right.data() + pos, 32, context, settings[m], weights[m],
                                  weights[m]);
            PhaseModule::processPair (paired[0], { pairedSignals[0].left.data() + pos, pairedSignals[0].right.data() + pos, settings[0], 1.0f, 1.0f },
                                      paired[1], { pairedSignals[1].left.data() + pos, pairedSignals[1].right.data() + pos, settings[1], weights[1], weights[1] },
                                      32, context);
        }
        for (int m = 0; m < 2; ++m)
        {
            EXPECT_EQ (pairedSignals[m].left, signals[m].left) << c.name << ", module " << m;
            EXPECT_EQ (pairedSignals[m].right, signals[m].right) << c.name << ", module " << m;
            EXPECT_EQ (paired[m].getSweep (1), alone[m].getSweep (1)) << c.name << ", module " << m;
        }
        EXPECT_NE (signals[1].left, noise (9600, 0.4f, 2u).left) << c.name;
    }
}
