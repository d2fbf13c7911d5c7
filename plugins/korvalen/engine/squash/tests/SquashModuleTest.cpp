/*
 * Holds the compressor to its formulas and to its behaviour on signals. The first tests call the
 * static design and curve functions directly and compare them with values worked out by hand. The
 * others run a prepared module over sines, silence and chosen levels, the last one beside a plain
 * scalar detector that must agree exactly.
 */
#include "plugins/korvalen/engine/squash/SquashModule.h"
#include "plugins/korvalen/engine/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace krvn::dsp;
using namespace krvn::dsp::testing;

TEST (KorvalenSquash, StaticCurveOverTheThreeKinds)
{
    struct Case
    {
        const char* name;
        float kind, knee;
    } kinds[] = { { "Opto", 0.0f, 12.0f }, { "FET", 1.0f, 4.0f }, { "Tube", 2.0f, 18.0f } };
    for (const auto& c : kinds)
    {
        const auto d = SquashModule::design (c.kind, 0.5f, 0.5f, 0.0f);
        EXPECT_EQ (d.kneeDb, c.knee) << c.name;
        // -8 - 30 * 0.5 = -23 dB, the same for each kind, since only amount and kaputt move the
        // threshold.
        EXPECT_EQ (d.thresholdDb, -23.0f) << c.name;
        const float t = d.tubeFactor;
        EXPECT_EQ (t, c.kind == 2.0f ? 1.0f : 0.0f) << c.name;
        // Nothing below threshold minus half the knee; s K / 8 at the threshold.
        EXPECT_EQ (SquashModule::gainReduction (-c.knee / 2.0f - 0.01f, d.slope, c.knee, t), 0.0f) << c.name;
        EXPECT_EQ (SquashModule::gainReduction (-c.knee / 2.0f, d.slope, c.knee, t), 0.0f) << c.name;
        // At the threshold half the knee has been covered, so the parabola gives s * (K/2)^2 /
        // (2K). The tube factor has no effect here, as it scales with x = 0.
        EXPECT_NEAR (SquashModule::gainReduction (0.0f, d.slope, c.knee, t), d.slope * c.knee / 8.0f, 1.0e-5f) << c.name;
        // Above the knee the full slope (Tube: 1.6 times from 14.4 dB over).
        const float x = c.knee / 2.0f + 20.0f;
        // For Tube x is 29 dB, well past the 14.4 dB where the extra slope reaches its limit.
        const float factor = c.kind == 2.0f ? 1.6f : 1.0f;
        EXPECT_NEAR (SquashModule::gainReduction (x, d.slope, c.knee, t), factor * d.slope * x, 1.0e-4f) << c.name;
    }
    // Tube is softer inside the knee below the threshold: slope down to 0.625 s.
    const auto tube = SquashModule::design (2.0f, 0.5f, 0.5f, 0.0f);
    const float x = -8.0f;
    const float into = x + 9.0f;
    // At -8 dB the factor is 1 - 8/24 = 0.667. Ratio 5 gives slope 0.8, so the reduction is only
    // about 0.015 dB.
    EXPECT_NEAR (SquashModule::gainReduction (x, tube.slope, 18.0f, 1.0f),
                 tube.slope * (1.0f + x / 24.0f) * into * into / 36.0f, 1.0e-6f);
}

TEST (KorvalenSquash, KaputtAndPumpPushTheTimesAndRatio)
{
    // Pump 1 leaves just the pumping tables' values, which makes the times easy to state.
    const auto fet = SquashModule::design (1.0f, 0.5f, 1.0f, 0.0f);
    EXPECT_NEAR (fet.attackMs, 0.08f, 1.0e-6f);
    EXPECT_FLOAT_EQ (fet.releaseMs, 35.0f);
    const auto broken = SquashModule::design (1.0f, 0.5f, 1.0f, 1.0f);
    EXPECT_NEAR (broken.attackMs, 0.3f * 0.08f, 1.0e-6f);
    // Ratio 2 + 18 * 0.5 = 11 becomes 41.
    EXPECT_FLOAT_EQ (broken.ratio, fet.ratio + 30.0f);
    EXPECT_FLOAT_EQ (broken.thresholdDb, fet.thresholdDb - 8.0f);

    const auto opto = SquashModule::design (0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ (opto.saturationMix, 0.0f);
    // 500 ms of release becomes 1250 ms for deep reduction.
    EXPECT_FLOAT_EQ (opto.slowReleaseMs, 2.5f * opto.releaseMs);
    const auto fetFull = SquashModule::design (1.0f, 1.0f, 0.0f, 0.0f);
    // Full amount lets through all of FET's 6 dB, just enough for a saturation mix of 1.
    EXPECT_FLOAT_EQ (fetFull.driveDb, 6.0f);
    EXPECT_EQ (fetFull.saturationMix, 1.0f);
    EXPECT_FLOAT_EQ (fetFull.slowReleaseMs, fetFull.releaseMs);
}

TEST (KorvalenSquash, OptoAtAmountZeroPassesQuietSignalsClean)
{
    const double fs = 48000.0;
    SquashModule squash;
    squash.prepare (fs);
    krvn::SoundSettings s;
    s.squashType = 0;
    s.squashAmount = 0.0f;
    ModuleContext context;
    const auto input = sine (9600, 440.0, fs, 0.05f); // -26 dBFS, far under -8 dBFS
    auto output = input;
    run (squash, output, fs, context, s);
    // The knee begins at -14 dB, so nothing is reduced, and with saturation mix 0 the shaper adds
    // nothing. The tolerance also demands that the auto-gain stay at 1.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (output.left[i], input.left[i], 1.0e-6f) << i;
    EXPECT_LT (squash.displayValue, 1.0e-3f);
}

TEST (KorvalenSquash, LoudSignalIsReducedAndTheDisplayShowsIt)
{
    const double fs = 48000.0;
    SquashModule squash;
    squash.prepare (fs);
    krvn::SoundSettings s;
    s.squashType = 1;
    s.squashAmount = 1.0f;
    s.squashPump = 1.0f;
    ModuleContext context;
    auto loud = sine (24000, 200.0, fs, 1.0f);
    run (squash, loud, fs, context, s);
    // 0 dBFS peaks, threshold -38 dBFS, ratio 20: deep reduction, held between the peaks.
    EXPECT_GT (squash.displayValue, 15.0f);
    EXPECT_NEAR (squash.displayValue, squash.getGainReduction(), 0.0f);
    EXPECT_TRUE (allFinite (loud));
    // Looks at the second half only, after the attack; an untouched full-scale sine would read
    // 0.707.
    EXPECT_LT (rms (loud.left, 12000, 24000), 0.3);

    // One second is more than 28 release times, ample for the reduction to fall below 1 dB.
    Stereo silence (48000);
    run (squash, silence, fs, context, s);
    EXPECT_LT (squash.displayValue, 1.0f);
    // A single block with zero weight at both ends is enough to put the module to sleep and clear
    // its display.
    squash.process (silence.left.data(), silence.right.data(), 32, context, s, 0.0f, 0.0f);
    EXPECT_TRUE (squash.asleep);
    EXPECT_EQ (squash.displayValue, 0.0f);
}

// Levels a hair either side of the knee's foot, for each kind: the module must follow the
// detector that takes every sample's logarithm to the bit, quiet samples included.
TEST (KorvalenSquash, LevelsAroundTheKneeFootFollowTheFullDetector)
{
    const double fs = 48000.0;
    // Repeats the module's own formula in the same order and precision; a different rounding would
    // already break the exact comparison.
    const auto coefficient = [fs] (float ms) { return static_cast<float> (1.0 - std::exp (-1.0 / (ms * 0.001 * fs))); };
    for (int kind = 0; kind < 3; ++kind)
    {
        krvn::SoundSettings s;
        s.squashType = kind;
        s.squashAmount = 0.3f;
        s.squashPump = 0.7f;
        const auto d = SquashModule::design (static_cast<float> (kind), s.squashAmount, s.squashPump, 0.0f);
        const float attack = coefficient (std::max (d.attackMs, 0.02f));
        const float fastRelease = coefficient (std::max (d.releaseMs, 5.0f));
        const float slowRelease = coefficient (std::max (d.slowReleaseMs, 5.0f));
        const double foot = d.thresholdDb - 0.5 * d.kneeDb;

        SquashModule squash;
        squash.prepare (fs);
        ModuleContext context;
        // Carried through all blocks of a kind, just as the module keeps its reduction between
        // calls.
        float expected = 0.0f;
        int mismatches = 0;
        // Distances from the foot in dB. -0.01 falls below the module's quiet bound, while -0.006
        // lies between bound and foot, where the logarithm is taken and still gives zero. 3.0
        // builds up reduction and -60 lets it release in near silence.
        const double steps[] = { -0.05, -0.02, -0.01, -0.006, -0.002, -0.0005, 0.0005, 0.002, 0.01, 3.0, -0.01, 0.0, -60.0, 0.001 };
        for (int block = 0; block < 64; ++block)
        {
            const auto level = static_cast<float> (std::pow (10.0, (foot + steps[block % 14]) / 20.0));
            Stereo x (32);
            for (int i = 0; i < 32; ++i)
            {
                // One side carries the level, the other a little less, the sign turning over.
                x.left[(size_t) i] = (i % 3 == 0 ? -1.0f : 1.0f) * (i % 2 == 0 ? level : 0.8f * level);
                // The louder side is exactly the level for every sample: the left on even ones,
                // the right on odd ones.
                x.right[(size_t) i] = (i % 2 == 0 ? 0.5f * level : -level);
                const float size = std::max (std::abs (x.left[(size_t) i]), std::abs (x.right[(size_t) i]));
                const float above = 20.0f * std::log10 (size + 1.0e-9f) - d.thresholdDb;
                const float g = above <= -0.5f * d.kneeDb ? 0.0f : SquashModule::gainReduction (above, d.slope, d.kneeDb, d.tubeFactor);
                if (g > expected)
                    expected += (g - expected) * attack;
                else
                    expected += (g - expected) * (fastRelease + (slowRelease - fastRelease) * std::clamp (expected / 12.0f, 0.0f, 1.0f));
            }
            // Comes after the reference loop because it overwrites x in place.
            squash.process (x.left.data(), x.right.data(), 32, context, s, 1.0f, 1.0f);
            mismatches += squash.getGainReduction() != expected ? 1 : 0;
        }
        EXPECT_EQ (mismatches, 0) << "kind " << kind;
        // Makes sure reduction really took place, since two detectors stuck at zero would also
        // agree.
        EXPECT_GT (expected, 0.0f) << "kind " << kind;
    }
}
