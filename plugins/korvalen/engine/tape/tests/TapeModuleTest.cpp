/*
 * Feeds noise, impulses and silence through a tape machine at chosen settings, then checks the
 * resulting buffers and what the tape reports about itself. Each case prepares its own tape, so
 * nothing carries over between cases. Successive runs inside a case share one tape and continue
 * from the state the previous run left, so their order and lengths matter. Buffers are changed in
 * place, which is why the case that compares input with output works on a copy.
 */
#include "plugins/korvalen/engine/tape/TapeModule.h"
#include "plugins/korvalen/engine/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

using namespace krvn::dsp;
using namespace krvn::dsp::testing;

namespace
{
// Turns off drive and wear and picks the youngest age, which leaves the delay unmodulated. The
// hiss stays on at this setting, so silence fed through an awake tape does not come out as zeros.
krvn::SoundSettings cleanTape()
{
    krvn::SoundSettings s;
    s.tapeDrive = 0.0f;
    s.tapeWear = 0.0f;
    s.tapeAge = 0;
    return s;
}
} // namespace

TEST (KorvalenTape, CleanSettingsSitExactlyAtTheBaseDelay)
{
    struct Case
    {
        double rate;
        int base;
    } cases[] = { { 44100.0, 441 }, { 48000.0, 480 }, { 96000.0, 960 } };
    for (const auto& c : cases)
    {
        TapeModule tape;
        tape.prepare (c.rate);
        EXPECT_EQ (tape.getBaseDelay(), c.base);
        ModuleContext context;
        auto input = noise (static_cast<size_t> (c.rate / 2), 0.25f);
        auto output = input;
        run (tape, output, c.rate, context, cleanTape());
        EXPECT_EQ (tape.getModulationOffset(), 0.0f) << c.rate;
        EXPECT_EQ (tape.displayValue, 0.0f);
        // No modulation: the line is read at the base delay. What the peak adds on top is the
        // group delay of the 18 kHz low-pass and the half sample of the anti-aliased tanh.
        for (const auto* channel : { &output.left, &output.right })
        {
            // Comparing addresses pairs each output channel with its own input. At 48 kHz a peak
            // from 480 to 482 samples passes.
            const int peak = crossCorrelationPeak (channel == &output.left ? input.left : input.right, *channel, c.base + 40);
            EXPECT_GE (peak, c.base) << c.rate;
            EXPECT_LE (peak, c.base + 2) << c.rate;
        }
    }
    // 10 ms at 400 Hz is exactly 4 samples, the point where the computed length meets the minimum.
    EXPECT_EQ (TapeModule::computeBaseDelay (400.0), 4);
}

TEST (KorvalenTape, HissSitsNearItsLevelAndRightFollowsLeft)
{
    const double fs = 48000.0;
    TapeModule tape;
    tape.prepare (fs);
    ModuleContext context;
    Stereo silence (48000);
    run (tape, silence, fs, context, cleanTape());
    EXPECT_FLOAT_EQ (tape.getHissGain(), std::pow (10.0f, -84.0f / 20.0f));
    // The first 4800 samples, 0.1 s, are left out so that the start-up of the tape's filters does
    // not count towards the level.
    const double levelDb = 20.0 * std::log10 (rms (silence.left, 4800, 48000));
    EXPECT_GT (levelDb, -84.0 - 12.0);
    EXPECT_LT (levelDb, -84.0);

    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (size_t i = 4800; i < silence.size(); ++i)
    {
        lr += silence.left[i] * silence.right[i];
        ll += silence.left[i] * silence.left[i];
        rr += silence.right[i] * silence.right[i];
    }
    // Dividing by both energies takes the level out: identical channels would give 1, unrelated
    // ones about 0. The limits below thus rule out both a mono hiss and two independent ones.
    const double correlation = lr / std::sqrt (ll * rr);
    EXPECT_GT (correlation, 0.5);
    EXPECT_LT (correlation, 0.95);
}

TEST (KorvalenTape, NegativeSwoopNeverReadsCloserThanTwoSamples)
{
    const double fs = 48000.0;
    TapeModule tape;
    tape.prepare (fs);
    ModuleContext context;
    context.tapeAccidentKind = 1;
    context.accidentIntensity = 1.0f;
    context.accidentDepth = 100.0f; // -500 ms wanted: far more than the base delay
    Stereo settle (48000);
    run (tape, settle, fs, context, cleanTape());
    // -500 ms is -24000 samples at 48 kHz. With a base delay of 480, an offset below -480 would
    // point ahead of the newest sample, so the getter reports the wanted offset and not the
    // limited read position.
    EXPECT_LT (tape.getModulationOffset(), -480.0f);

    auto probe = impulse (64, 0.5f);
    probe.left[0] = probe.right[0] = 0.0f;
    probe.left[10] = probe.right[10] = 0.5f; // the probe arrives mid-block
    Stereo quiet (64);
    run (tape, probe, fs, context, cleanTape());
    EXPECT_TRUE (allFinite (probe));
    // Before the impulse only hiss; the wet path answers one sample late, never at once.
    EXPECT_LT (std::abs (probe.left[10]), 1.0e-3f);
    EXPECT_GT (std::abs (probe.left[11]), 0.1f);
}

// The age moves one step (New to Old, Old to Worn) per 80 ms.
TEST (KorvalenTape, AgeGlidesOneStepPerEightyMilliseconds)
{
    const double fs = 48000.0;
    TapeModule tape;
    tape.prepare (fs);
    ModuleContext context;
    auto settings = cleanTape();
    // 960 samples are 20 ms, a quarter of the time one age step takes, so a fresh tape has to be
    // at age 0 without a full glide towards it.
    Stereo block (960);
    run (tape, block, fs, context, settings);
    EXPECT_EQ (tape.getSmoothedAge(), 0.0f);

    settings.tapeAge = 2;
    Stereo half (1920); // 40 ms
    run (tape, half, fs, context, settings);
    EXPECT_NEAR (tape.getSmoothedAge(), 0.5f, 0.01f);
    Stereo step (1920); // 80 ms: Old
    run (tape, step, fs, context, settings);
    EXPECT_NEAR (tape.getSmoothedAge(), 1.0f, 0.01f);
    // One step is 3840 samples, so two steps need 7680. The runs so far add up to 1920 + 1920 +
    // 3808 = 7648, which is 32 short; the 64 that follow pass the end, and the age must stop at
    // exactly 2.
    Stereo almost (3808); // 159.3 ms in all
    run (tape, almost, fs, context, settings);
    EXPECT_LT (tape.getSmoothedAge(), 2.0f);
    Stereo rest (64);
    run (tape, rest, fs, context, settings);
    EXPECT_EQ (tape.getSmoothedAge(), 2.0f);
    EXPECT_FLOAT_EQ (tape.getHissGain(), std::pow (10.0f, -69.0f / 20.0f));
}

TEST (KorvalenTape, AsleepKeepsTheBaseDelayBitExact)
{
    const double fs = 48000.0;
    TapeModule tape;
    tape.prepare (fs);
    ModuleContext context;
    auto settings = krvn::SoundSettings();
    auto loud = noise (4800, 0.5f);
    run (tape, loud, fs, context, settings, 1.0f);
    EXPECT_FALSE (tape.asleep);

    // Falling asleep keeps the lines: what went in while awake still comes out on time.
    auto signal = impulse (2048, 0.5f);
    run (tape, signal, fs, context, settings, 0.0f);
    EXPECT_TRUE (tape.asleep);
    EXPECT_EQ (tape.displayValue, 0.0f);
    // The 2048 samples of the previous run have pushed everything older out of the 480-sample
    // delay, so the new impulse is the only thing left to come out.
    Stereo later (2048);
    later.left[0] = later.right[0] = 0.5f;
    run (tape, later, fs, context, settings, 0.0f);
    for (size_t i = 0; i < later.size(); ++i)
    {
        const float expected = i == 480 ? 0.5f : 0.0f;
        // Exact equality also demands that a sleeping tape adds no hiss. The assertion ends the
        // test at the first mismatch, sparing up to 2048 failure messages.
        ASSERT_EQ (later.left[i], expected) << i;
        ASSERT_EQ (later.right[i], expected) << i;
    }
}

TEST (KorvalenTape, WowMovesTheDelayAndTheDisplay)
{
    const double fs = 48000.0;
    TapeModule tape;
    tape.prepare (fs);
    ModuleContext context;
    auto settings = krvn::SoundSettings();
    settings.tapeWear = 1.0f;
    float lo = 0.0f, hi = 0.0f, dlo = 0.0f, dhi = 0.0f;
    // 3000 blocks of 32 samples cover 2 s, with the offset sampled after each block. The block is
    // reused, so its output becomes the next input; only the modulation is checked here, not the
    // audio.
    Stereo block (32);
    for (int b = 0; b < 3000; ++b)
    {
        run (tape, block, fs, context, settings);
        lo = std::min (lo, tape.getModulationOffset());
        hi = std::max (hi, tape.getModulationOffset());
        dlo = std::min (dlo, tape.displayValue);
        dhi = std::max (dhi, tape.displayValue);
    }
    // Depth 2.5 ms of wow plus flutter: tens of samples either way at 48 kHz.
    EXPECT_LT (lo, -20.0f);
    // 2.5 ms is 120 samples at 48 kHz, so 20 on either side leaves a wide margin.
    EXPECT_GT (hi, 20.0f);
    EXPECT_LT (dlo, -0.05f);
    EXPECT_GT (dhi, 0.05f);
    EXPECT_GE (dlo, -1.0f);
    EXPECT_LE (dhi, 1.0f);
}
