/*
 * Checks the filter through its getters and its output: the resting cut-off, the level-driven
 * opening, the limits under wild settings and the sweep over a bar. Most tests start from
 * stillFilter, whose zero move removes both modulations, so that each expected cut-off is 894.4 Hz
 * times a power of two. Block-by-block values are caught by a callback passed to run, since the
 * getters show only the latest block.
 */
#include "plugins/korvalen/engine/filter/FilterModule.h"
#include "plugins/korvalen/engine/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

using namespace krvn::dsp;
using namespace krvn::dsp::testing;

namespace
{
krvn::SoundSettings stillFilter (float frequency)
{
    krvn::SoundSettings s;
    s.filterFreq = frequency;
    s.filterMove = 0.0f;
    return s;
}
} // namespace

TEST (KorvalenFilter, StillFilterSitsAtItsFrequencyWithoutKaputtEffects)
{
    const double fs = 48000.0;
    FilterModule filter;
    filter.prepare (fs);
    ModuleContext context;
    auto signal = noise (48000, 0.3f); // two beats at 120 bpm: beat changes happen
    float smallestJump = 0.0f, largestJump = 0.0f;
    // Both extremes are kept, because a jump may go either way and may have died down by the end.
    // Without kaputt the chance is 0, so neither may leave 0.
    run (filter, signal, fs, context, stillFilter (0.5f), 1.0f, 32, [&] (ModuleContext&, size_t) {
        smallestJump = std::min (smallestJump, filter.getBeatJump());
        largestJump = std::max (largestJump, filter.getBeatJump());
    });
    EXPECT_NEAR (filter.getCutoff(), 894.4f, 0.5f);
    EXPECT_NEAR (filter.displayValue, std::log (894.4 / 50.0) / std::log (240.0), 1.0e-3);
    EXPECT_FLOAT_EQ (filter.getResonance(), 2.2f);
    EXPECT_FALSE (filter.isDriving());
    EXPECT_EQ (smallestJump, 0.0f);
    EXPECT_EQ (largestJump, 0.0f);
    EXPECT_TRUE (allFinite (signal));
}

// Tests the curve by itself first, then the path from input level through the envelope to the
// cut-off.
TEST (KorvalenFilter, EnvelopeOpensBetweenMinus42AndMinus6Dbfs)
{
    struct Case
    {
        const char* name;
        float move, envelope, octaves;
    } cases[] = { { "silence", -0.5f, 0.0f, 0.0f },
                  { "at -42 dBFS", -0.5f, 0.00794f, 0.0f },
                  { "at -24 dBFS", -1.0f, 0.0631f, 1.5f },
                  { "at -6 dBFS", -0.5f, 0.5012f, 1.5f },
                  { "full scale", -0.5f, 1.0f, 1.5f },
                  { "positive move ignores the level", 0.5f, 1.0f, 0.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (FilterModule::envelopeOpening (c.move, c.envelope), c.octaves, 2.0e-3f) << c.name;

    // In the module: a steady -4.4 dBFS level opens the filter by the full 3 |move| octaves.
    const double fs = 48000.0;
    FilterModule filter;
    filter.prepare (fs);
    ModuleContext context;
    auto settings = stillFilter (0.5f);
    settings.filterMove = -0.5f;
    // Silence first: the move is already negative, yet the cut-off must stay at rest, because only
    // the level opens it.
    Stereo quiet (9600);
    run (filter, quiet, fs, context, settings);
    EXPECT_NEAR (filter.getCutoff(), 894.4f, 0.5f);
    // 0.6 lies above -6 dBFS, so the opening is clamped at its full 1.5 octaves, about 2530 Hz.
    // The 0.2 s are 40 attack times, enough for the envelope to settle.
    Stereo level (9600);
    std::fill (level.left.begin(), level.left.end(), 0.6f);
    std::fill (level.right.begin(), level.right.end(), 0.6f);
    run (filter, level, fs, context, settings);
    EXPECT_NEAR (filter.getCutoff(), 894.4f * std::pow (2.0f, 1.5f), 2.0f);
}

// Throws settings beyond their normal ranges at the module, at a low and a high sample rate, since
// the upper limit moves with the rate.
TEST (KorvalenFilter, CutoffStaysInsideItsRangeWhateverHappens)
{
    for (double fs : { 44100.0, 192000.0 })
    {
        FilterModule filter;
        filter.prepare (fs);
        ModuleContext context;
        context.kaputt = 1.0f;
        auto signal = noise (static_cast<size_t> (fs), 1.0f);
        krvn::SoundSettings s;
        std::uint32_t r = 7;
        float lo = 1.0e9f, hi = 0.0f;
        run (filter, signal, fs, context, s, 1.0f, 32, [&] (ModuleContext& c, size_t pos) {
            // A fixed starting value makes the sequence the same on every run, so a failure can be
            // repeated.
            r = r * 1664525u + 1013904223u;
            // Each setting holds for 100 blocks of 32, long enough for the 30 ms glide to get near
            // it and so reach the extremes.
            if (pos % 3200 == 0)
            {
                s.filterFreq = static_cast<float> (r >> 24) / 128.0f - 0.5f; // beyond 0..1 too
                // From -2 to just under 2, so both the envelope and the sweep branch are driven
                // past their usual depth.
                s.filterMove = static_cast<float> ((r >> 16) & 0xFF) / 64.0f - 2.0f;
                s.filterRate = static_cast<int> (r & 15) - 4;
                c.accidentIntensity = static_cast<float> ((r >> 8) & 1);
                c.beatPosition += 0.37;
            }
            lo = std::min (lo, filter.getCutoff());
            hi = std::max (hi, filter.getCutoff());
        });
        // The small factor on the upper limit leaves room for rounding to float.
        EXPECT_GE (lo, 40.0f) << fs;
        EXPECT_LE (hi, static_cast<float> (0.45 * fs) * 1.0001f) << fs;
        EXPECT_LT (lo, 100.0f) << fs;         // the range is actually reached at both ends
        EXPECT_GT (hi, 8000.0f) << fs;
        EXPECT_TRUE (filter.isDriving());
        // 2.2 + 12 at full kaputt.
        EXPECT_FLOAT_EQ (filter.getResonance(), 14.2f);
        EXPECT_TRUE (allFinite (signal)) << fs;
    }
}

TEST (KorvalenFilter, SweepFollowsTheSongPosition)
{
    const double fs = 48000.0;
    FilterModule filter;
    filter.prepare (fs);
    auto settings = stillFilter (0.5f);
    settings.filterMove = 0.5f; // +-1 octave
    settings.filterRate = 2;    // one bar
    ModuleContext context;
    Stereo block (32);
    // At the bar start the sweep sits at its bottom, half a bar later at its top.
    context.beatPosition = 8.0;
    // Beat 8 is a whole number of four-beat bars, so the cosine is 1 and the sweep gives -1
    // octave.
    filter.process (block.left.data(), block.right.data(), 32, context, settings, 1.0f, 1.0f);
    EXPECT_NEAR (filter.getCutoff(), 894.4f / 2.0f, 1.0f);
    filter.reset();
    // reset does not put the module to sleep, so it is done by hand. Otherwise the next block
    // would be limited to 0.128 octaves of sweep instead of landing on its target.
    filter.asleep = true;
    context.beatPosition = 10.0;
    // Two and a half cycles: the cosine is -1, so the offset is +1 octave.
    filter.process (block.left.data(), block.right.data(), 32, context, settings, 1.0f, 1.0f);
    EXPECT_NEAR (filter.getCutoff(), 894.4f * 2.0f, 1.0f);
}
