/*
 * Drives the eight sound modules directly, without the plugin around them, and checks their
 * output. The first two tests send noise through a chain in 32-sample blocks while a small clock
 * fires kicks and scheduled accidents, then judge whether the sound stays finite and within a
 * peak. The next two switch modules off and demand that the input comes back sample for sample,
 * shifted by a fixed delay. The last one measures speed. Modules work in place on the caller's
 * buffers and keep state between blocks, so each test, and each rate or module looped over in the
 * first and third, starts from a newly prepared set.
 */
#include "plugins/korvalen/engine/morph/AccidentDraws.h"
#include "plugins/korvalen/engine/echo/EchoModule.h"
#include "plugins/korvalen/engine/filter/FilterModule.h"
#include "plugins/korvalen/engine/pan/PanModule.h"
#include "plugins/korvalen/engine/phase/PhaseModule.h"
#include "plugins/korvalen/engine/rotor/RotorModule.h"
#include "plugins/korvalen/engine/space/SpaceModule.h"
#include "plugins/korvalen/engine/squash/SquashModule.h"
#include "plugins/korvalen/engine/tape/TapeModule.h"
#include "plugins/korvalen/engine/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace krvn::dsp;
using namespace krvn::dsp::testing;

namespace
{
struct Modules
{
    TapeModule tape;
    SquashModule squash;
    PhaseModule phase;
    FilterModule filter;
    EchoModule echo;
    SpaceModule space;
    PanModule pan;
    RotorModule rotor;

    void prepare (double fs)
    {
        tape.prepare (fs);
        squash.prepare (fs);
        phase.prepare (fs);
        filter.prepare (fs);
        echo.prepare (fs);
        space.prepare (fs);
        pan.prepare (fs);
        rotor.prepare (fs);
    }

    // The numbers are the module ids used in the order arrays below, not positions in a chain. 7
    // and any other number reach the rotor through default, so a wrong id is not reported. w0 and
    // w1 are the module's weight at the start and end of the block.
    void processModule (int m, float* l, float* r, int n, const ModuleContext& c, const krvn::SoundSettings& s, float w0, float w1)
    {
        switch (m)
        {
            case 0: tape.process (l, r, n, c, s, w0, w1); break;
            case 1: squash.process (l, r, n, c, s, w0, w1); break;
            case 2: phase.process (l, r, n, c, s, w0, w1); break;
            case 3: filter.process (l, r, n, c, s, w0, w1); break;
            case 4: echo.process (l, r, n, c, s, w0, w1); break;
            case 5: space.process (l, r, n, c, s, w0, w1); break;
            case 6: pan.process (l, r, n, c, s, w0, w1); break;
            default: rotor.process (l, r, n, c, s, w0, w1); break;
        }
    }

    bool allAsleep() const
    {
        return tape.asleep && squash.asleep && phase.asleep && filter.asleep && echo.asleep && space.asleep && pan.asleep
               && rotor.asleep;
    }
};

// The song clock with scheduled accidents ("Often" at kaputt 1) and a kick pulsed every few
// seconds, in the spirit of the engine's scheduler.
struct EventClock
{
    double fs;
    int seed = 4711;
    float shake = 0.0f;
    float envelope = 0.0f, envelopeTarget = 0.0f;
    std::int64_t lastEvent = -1;
    AccidentState accident;
    float timeSince = 1.0e9f;
    int eventNumber = 0;

    // Call once per block, before the modules run. The scheduled accident is handled after the
    // kick, so when both fall in one block the scheduled roll and number replace the kick's.
    void advance (ModuleContext& c, int n, bool kick)
    {
        const double dt = n / fs;
        c.seconds = c.beatPosition * 60.0 / c.tempo;
        c.seed = seed;
        c.kaputt = 1.0f;
        timeSince = std::min (1.0e9f, timeSince + static_cast<float> (dt));
        // The small linear part brings shake to exactly zero, which the exponential alone would
        // only approach. One kick from rest gives 0.22, which falls to about 0.16 after one second
        // and reaches 0 after nearly six.
        shake = std::max (0.0f, shake * static_cast<float> (std::exp (-dt / 5.0)) - 0.02f * static_cast<float> (dt));
        if (kick)
        {
            shake = std::min (1.0f, shake + 0.22f);
            envelopeTarget = 1.0f;
            // Numbers kicks by quarter beat and sets high bits, so they stay apart from small
            // scheduled indices. Beat 1.5 gives 6, hence 0x4B1C0006.
            eventNumber = static_cast<int> (std::floor (c.beatPosition * 4.0)) ^ 0x4B1C0000;
            rollKickAccident (accident, eventNumber, seed, shake);
            timeSince = 0.0f;
        }
        const auto event = findAccident (c.seconds, 0.15f, 0.5f, 1.8f, static_cast<std::uint32_t> (seed) ^ 0xACC1u);
        // An event keeps its strength over many blocks. Comparing the index rolls it once and
        // restarts its time once, instead of in every block.
        if (event.strength > 0.0f && event.index != lastEvent)
        {
            lastEvent = event.index;
            eventNumber = static_cast<int> (event.index);
            rollAccident (accident, eventNumber, seed, shake);
            timeSince = 0.0f;
        }
        // The envelope follows its target with a 4 ms time constant, while the target itself fades
        // over 0.8 s. Both factors come from n and fs, so the shape is the same at each sample
        // rate. At 48 kHz a 32-sample block covers about 15 % of the remaining distance.
        envelope += (envelopeTarget - envelope) * static_cast<float> (1.0 - std::exp (-n / (0.004 * fs)));
        envelopeTarget *= static_cast<float> (std::exp (-n / (0.8 * fs)));
        c.accidentIntensity = std::max (event.strength, envelope);
        c.eventNumber = eventNumber;
        c.shakeLevel = shake;
        c.accidentTime = timeSince;
        c.tapeAccidentKind = accident.tapeAccidentKind;
        c.accidentDepth = accident.accidentDepth;
    }
};

// peak and finite are accumulated, so the caller must start them at 0 and true. `order` must hold
// at least `count` ids.
void runChain (Modules& modules, const int* order, int count, double fs, double seconds, float& peak, bool& finite)
{
    krvn::SoundSettings settings;
    settings.kaputt = 1.0f;
    settings.accidents = 2;
    settings.echoRepeats = 1.0f;
    settings.spaceSize = 1.0f;
    settings.filterMove = -0.7f;
    settings.rotorSpeed = 2;
    ModuleContext context;
    EventClock clock { fs };
    std::uint32_t rng = 99;
    float left[32], right[32];
    // A partial last block is dropped: 60 s at 44100 Hz is 82687.5 blocks, so 82687 run.
    const auto blocks = static_cast<std::int64_t> (seconds * fs / 32.0);
    for (std::int64_t b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < 32; ++i)
        {
            rng = rng * 1664525u + 1013904223u;
            left[i] = 0.7f * (static_cast<float> (rng >> 8) / 8388608.0f - 1.0f);
            rng = rng * 1664525u + 1013904223u;
            right[i] = 0.7f * (static_cast<float> (rng >> 8) / 8388608.0f - 1.0f);
        }
        const double t = static_cast<double> (b) * 32.0 / fs;
        // Kicks fall on eighth-second edges within the first second of every three: a kick comes
        // when this block's slot differs from the previous block's. At t = 0 the earlier time is
        // slightly negative and truncates to slot 0 as well, so the first kick comes at 0.125 s.
        const bool kick = std::fmod (t, 3.0) < 1.0 && static_cast<std::int64_t> (t * 8.0) != static_cast<std::int64_t> ((t - 32.0 / fs) * 8.0);
        clock.advance (context, 32, kick);
        // Kinds and stepped values wander too.
        if (b % 4096 == 0)
        {
            // 4096 blocks are 131072 samples, about 2.7 s at 48 kHz but 0.7 s at 192 kHz, so
            // higher rates switch more often. The squash type runs one step ahead of the tape age.
            settings.tapeAge = static_cast<int> (b / 4096) % 3;
            settings.squashType = static_cast<int> (b / 4096 + 1) % 3;
            settings.phaseType = static_cast<int> (b / 4096) % 2;
            settings.spaceType = static_cast<int> (b / 8192) % 3;
            settings.echoStereo = static_cast<int> (b / 4096) % 3;
            settings.panShape = static_cast<int> (b / 4096) % 3;
        }
        for (int p = 0; p < count; ++p)
            modules.processModule (order[p], left, right, 32, context, settings, 1.0f, 1.0f);
        for (int i = 0; i < 32; ++i)
        {
            // A NaN never raises peak, because comparisons with it are false. The finite flag is
            // what catches it, and once false it stays false.
            finite = finite && std::isfinite (left[i]) && std::isfinite (right[i]);
            peak = std::max (peak, std::max (std::abs (left[i]), std::abs (right[i])));
        }
        context.beatPosition += context.tempo / 60.0 * 32.0 / fs;
    }
}
} // namespace

TEST (KorvalenModuleChain, FiveModulesStayFiniteUnderKaputtAtEveryRate)
{
    const int order[] = { 0, 1, 3, 2, 6 }; // tape, squash, filter, phase, pan
    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        auto modules = std::make_unique<Modules>();
        modules->prepare (fs);
        float peak = 0.0f;
        bool finite = true;
        runChain (*modules, order, 5, fs, 60.0, peak, finite);
        EXPECT_TRUE (finite) << fs;
        EXPECT_LT (peak, 20.0f) << fs;
        EXPECT_GT (peak, 0.01f) << fs; // heavily squashed at kaputt 1, yet alive
    }
}

TEST (KorvalenModuleChain, AllEightStayFiniteAt192Khz)
{
    const int order[] = { 0, 1, 3, 2, 7, 4, 5, 6 }; // the default chain order
    auto modules = std::make_unique<Modules>();
    modules->prepare (192000.0);
    float peak = 0.0f;
    bool finite = true;
    runChain (*modules, order, 8, 192000.0, 60.0, peak, finite);
    EXPECT_TRUE (finite);
    EXPECT_LT (peak, 50.0f);
}

TEST (KorvalenModuleChain, SwitchedOffModulesReturnToTheDryPathWithinThirtyMs)
{
    const double fs = 48000.0;
    // Echo (4) and space (5) are left out because their tails ring on after the switch-off.
    for (int m : { 0, 1, 2, 3, 6, 7 })
    {
        auto modules = std::make_unique<Modules>();
        modules->prepare (fs);
        krvn::SoundSettings s;
        s.kaputt = 1.0f;
        ModuleContext context;
        context.kaputt = 1.0f;
        auto signal = noise (9600, 0.5f);
        size_t pos = 0;
        float weight = 1.0f;
        // 32 / 1440 is about 0.022 per block, so the weight needs about 45 blocks to fall from 1
        // to 0.
        const float step = 32.0f / (0.03f * static_cast<float> (fs));
        // On for 0.1 s, then the chain's 30 ms switch-off ramp.
        for (; pos + 32 <= signal.size(); pos += 32)
        {
            const float w0 = weight;
            if (pos >= 4800)
                weight = std::max (0.0f, weight - step);
            // Smooths the linear ramp at both ends: 0.25 becomes about 0.156 and 0.5 stays 0.5.
            // Each block starts at the weight where the last one ended, so the curve has no jumps.
            const auto shape = [] (float x) { return x * x * (3.0f - 2.0f * x); };
            modules->processModule (m, signal.left.data() + pos, signal.right.data() + pos, 32, context, s, shape (w0), shape (weight));
            // Both ends must be zero, so the module has seen one fully silent block before the
            // loop stops.
            if (weight <= 0.0f && w0 <= 0.0f)
                break;
        }
        EXPECT_LE (static_cast<double> (pos - 4800), 0.03 * fs + 64) << m;

        // From now on the module is out of the signal: the input passes (tape and rotor delayed
        // by their fixed latency), and a second silent block changes nothing.
        const int latency = m == 0 ? modules->tape.getBaseDelay() : (m == 7 ? 4 : 0);
        const auto input = noise (4096, 0.5f, 77u);
        auto output = input;
        for (size_t p = 0; p < output.size(); p += 32)
            modules->processModule (m, output.left.data() + p, output.right.data() + p, 32, context, s, 0.0f, 0.0f);
        // The first `latency` samples still come from the earlier signal and are skipped.
        for (size_t i = static_cast<size_t> (latency); i < output.size(); ++i)
        {
            ASSERT_EQ (output.left[i], input.left[i - static_cast<size_t> (latency)]) << m << " at " << i;
            ASSERT_EQ (output.right[i], input.right[i - static_cast<size_t> (latency)]) << m << " at " << i;
        }
    }
}

TEST (KorvalenModuleChain, AfterAllEightFallAsleepAnImpulseLeavesAt484)
{
    const double fs = 48000.0;
    const int order[] = { 0, 1, 3, 2, 7, 4, 5, 6 };
    auto modules = std::make_unique<Modules>();
    modules->prepare (fs);
    krvn::SoundSettings s;
    s.rotorOn = true;
    s.filterOn = true;
    ModuleContext context;
    auto signal = noise (48000, 0.5f);
    for (size_t pos = 0; pos < signal.size(); pos += 32)
        for (int m : order)
            modules->processModule (m, signal.left.data() + pos, signal.right.data() + pos, 32, context, s, 1.0f, 1.0f);
    // Off: echo and space ring on until their tails die, then everything sleeps.
    Stereo silence (32);
    int blocks = 0;
    // The cap is 45000 blocks, or 30 s of audio. A module that never sleeps therefore fails the
    // assertion below instead of hanging the test.
    while (! modules->allAsleep() && blocks < 48000 * 30 / 32)
    {
        // The modules write into this buffer, so it must be cleared each time or their output
        // would be fed back in.
        std::fill (silence.left.begin(), silence.left.end(), 0.0f);
        std::fill (silence.right.begin(), silence.right.end(), 0.0f);
        for (int m : order)
            modules->processModule (m, silence.left.data(), silence.right.data(), 32, context, s, 0.0f, 0.0f);
        ++blocks;
    }
    ASSERT_TRUE (modules->allAsleep());
    // Flush what the tape and rotor lines still hold from before.
    for (int i = 0; i < 40; ++i)
    {
        // Forty blocks push 1280 zeros through, well over the 484 samples of delay.
        std::fill (silence.left.begin(), silence.left.end(), 0.0f);
        std::fill (silence.right.begin(), silence.right.end(), 0.0f);
        for (int m : order)
            modules->processModule (m, silence.left.data(), silence.right.data(), 32, context, s, 0.0f, 0.0f);
    }
    auto probe = impulse (1024);
    for (size_t pos = 0; pos < probe.size(); pos += 32)
        for (int m : order)
            modules->processModule (m, probe.left.data() + pos, probe.right.data() + pos, 32, context, s, 0.0f, 0.0f);
    for (size_t i = 0; i < probe.size(); ++i)
    {
        // The rotor accounts for 4 of the 484 samples, as in the test above, which leaves 480 for
        // the rest of the chain. The comparison is exact, so any leftover or gain error fails.
        ASSERT_EQ (probe.left[i], i == 484 ? 0.5f : 0.0f) << i;
        ASSERT_EQ (probe.right[i], i == 484 ? 0.5f : 0.0f) << i;
    }
}

// Prints what each module costs; a figure, never a pass or fail.
TEST (KorvalenModuleChain, CostPerModule)
{
    const double fs = 48000.0;
    auto modules = std::make_unique<Modules>();
    modules->prepare (fs);
    krvn::SoundSettings s;
    ModuleContext context;
    context.kaputt = 0.5f;
    auto signal = noise (static_cast<size_t> (fs * 2), 0.5f);
    const char* names[] = { "tape", "squash", "phase", "filter", "echo", "space", "pan", "rotor" };
    for (int m = 0; m < 8; ++m)
    {
        // Each module gets the same untouched input, and the copy is made before the clock starts.
        auto copy = signal;
        const auto start = std::chrono::steady_clock::now();
        for (size_t pos = 0; pos + 32 <= copy.size(); pos += 32)
            modules->processModule (m, copy.left.data() + pos, copy.right.data() + pos, 32, context, s, 1.0f, 1.0f);
        const double secs = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        // The signal lasts 2 s, so a run of 0.02 s prints 100.
        std::printf ("%-7s %8.1f x real time\n", names[m], 2.0 / secs);
        EXPECT_TRUE (allFinite (copy));
    }
}
