/*
 * Checks that decks run together through TapeLanes give bit for bit what each deck gives through
 * its own process(). Every case builds two identically prepared sets of machines, feeds both the
 * same noise in the same uneven blocks, and compares deck state after each block and the summed
 * outputs at the end. The whole table runs on the portable copy and, where the processor allows,
 * again on the wide one.
 */
#include "shared/tape/TapeLanes.h"
#include "shared/tape/tests/TestNoise.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace
{
using tape_test::noise;

// Which pointers a deck is called with: stereo has two inputs and two outputs, monoToStereo a null
// second input, and mono a null second input and a null second output.
enum class Path
{
    stereo,
    monoToStereo,
    mono
};

struct DeckCase
{
    Path path;
    DeckSettings settings;
    int seed;
};

// Builds settings with every stage at work. Level, rate and spread are fixed off their neutral
// values, and depth, wow and flutter default above 0, so a case has modulation unless it passes
// zeros for them.
DeckSettings moving (float delayMs, float drive, float lowCutHz, float highCutHz, float pan, int shape, float depthMs = 1.4f,
                     float wow = 0.5f, float flutter = 0.4f)
{
    DeckSettings s;
    s.delayMs = delayMs;
    s.rateHz = 0.9f;
    s.depthMs = depthMs;
    s.wow = wow;
    s.flutter = flutter;
    s.drive = drive;
    s.lowCutHz = lowCutHz;
    s.highCutHz = highCutHz;
    s.levelDb = -2.0f;
    s.pan = pan;
    s.spread = 0.6f;
    s.shape = shape;
    return s;
}

// Runs the decks once through TapeLanes and once each through its own process(), block by
// block, with the drives switched between blocks, and expects the very same samples. The lanes
// run in the tape core's wide copy or in the portable one, the decks apart always portable.
void expectLanesMatchSeparateDecks (const std::vector<DeckCase>& cases, bool wide)
{
    const int total = 9000;
    const auto left = noise (total, 3), right = noise (total, 11);
    const size_t count = cases.size();
    // Sized once and never grown, so the machine pointers handed to the lanes in each block stay
    // valid.
    std::vector<TapeMachine> together (count), apart (count);
    for (size_t d = 0; d < count; ++d)
        for (auto* m : { &together[d], &apart[d] })
        {
            m->settings = cases[d].settings;
            m->updateCutFilters();
            m->prepare (48000.0, cases[d].seed);
        }

    TapeLanes lanes;
    lanes.wideInstructions = wide;
    std::vector<float> outA0 (total, 0.0f), outA1 (total, 0.0f), outB0 (total, 0.0f), outB1 (total, 0.0f);
    // The lengths add up to 9000, which the assertion on start confirms. They mix a single sample,
    // odd lengths that leave a remainder after groups of four, and long blocks.
    const int blocks[] = { 512, 1, 300, 777, 2048, 64, 1500, 511, 3287 };
    int start = 0;
    for (size_t b = 0; b < std::size (blocks); ++b)
    {
        const int n = blocks[b];
        // Drives cross their switch on and off at different times in different decks.
        for (size_t d = 0; d < count; ++d)
            for (auto* m : { &together[d], &apart[d] })
            {
                // The deck index shifts the pattern: deck 0 has no drive in blocks 0, 3 and 6,
                // deck 1 in blocks 2, 5 and 8, deck 2 in blocks 1, 4 and 7. Decks sharing a block
                // therefore differ in whether their drive is rising or fading.
                m->settings.drive = ((b + d) % 3 == 0) ? 0.0f : cases[d].settings.drive;
                m->updateCutFilters();
            }

        std::vector<TapeDeckCall> calls;
        for (size_t d = 0; d < count; ++d)
        {
            const Path p = cases[d].path;
            const float* in1 = p == Path::stereo ? right.data() + start : nullptr;
            float* a1 = p == Path::mono ? nullptr : outA1.data() + start;
            float* b1 = p == Path::mono ? nullptr : outB1.data() + start;
            // All decks write to the same output buffers, so the final comparison is between sums
            // over the decks, not between single decks.
            calls.push_back ({ &together[d], left.data() + start, in1, outA0.data() + start, a1 });
            apart[d].process (left.data() + start, in1, outB0.data() + start, b1, n);
        }
        lanes.process (calls, n);
        start += n;

        for (size_t d = 0; d < count; ++d)
        {
            // State is compared per deck and per block, which names the deck that strayed; the
            // mixed output could not.
            EXPECT_EQ (together[d].speedRatio, apart[d].speedRatio) << "deck " << d;
            EXPECT_EQ (together[d].currentDelayMs, apart[d].currentDelayMs) << "deck " << d;
            EXPECT_EQ (together[d].channels[0].driveActive, apart[d].channels[0].driveActive) << "deck " << d;
        }
    }
    ASSERT_EQ (start, total);
    for (int i = 0; i < total; ++i)
    {
        ASSERT_EQ (outA0[(size_t) i], outB0[(size_t) i]) << "left, sample " << i;
        ASSERT_EQ (outA1[(size_t) i], outB1[(size_t) i]) << "right, sample " << i;
    }
    // Two silent outputs would also match, so this makes sure there was sound to compare.
    EXPECT_NE (outA0[8000], 0.0f);
}
} // namespace

TEST (TapeLanes, DecksSideBySideGiveTheSamplesOfEachDeckAlone)
{
    struct Case
    {
        const char* name;
        std::vector<DeckCase> decks;
    };
    // Counted by input channels, the first two cases have exactly four (2 + 1 + 1 and 2 + 2), the
    // third has six (2 + 1 + 2 + 1), and the single stereo deck has two, leaving lanes over.
    const Case cases[] = {
        { "a stereo deck and two mono-to-stereo decks",
          { { Path::stereo, moving (0.0f, 0.2f, 20.0f, 20000.0f, 0.0f, 0), 1 },
            { Path::monoToStereo, moving (18.0f, 0.5f, 60.0f, 12000.0f, -0.4f, 1), 8194 },
            { Path::monoToStereo, moving (23.0f, 0.35f, 120.0f, 7000.0f, 0.7f, 2), 12291 } } },
        { "two stereo decks", { { Path::stereo, moving (9.0f, 0.1f, 80.0f, 14000.0f, 0.3f, 0), 5 },
                                 { Path::stereo, moving (62.0f, 0.25f, 20.0f, 9000.0f, -1.0f, 1), 6 } } },
        { "more channels than lanes, and a mono deck",
          { { Path::stereo, moving (3.0f, 0.6f, 20.0f, 20000.0f, 0.0f, 2), 21 },
            { Path::mono, moving (40.0f, 0.9f, 90.0f, 20000.0f, 0.0f, 0), 22 },
            { Path::stereo, moving (1.6f, 1.0f, 20.0f, 16000.0f, 0.5f, 1), 23 },
            { Path::monoToStereo, moving (95.0f, 0.0f, 120.0f, 7000.0f, 1.0f, 0), 24 } } },
        { "one deck alone", { { Path::stereo, moving (12.0f, 0.3f, 60.0f, 12000.0f, 0.2f, 0), 7 } } },
        // A mono deck run apart takes its one-channel path; these lead that through each branch.
        { "mono decks reading near the end of their lines",
          { { Path::mono, moving (166.0f, 0.4f, 20.0f, 20000.0f, 0.0f, 0), 31 },
            { Path::monoToStereo, moving (168.0f, 0.0f, 90.0f, 15000.0f, 0.4f, 0), 32 },
            { Path::mono, moving (164.0f, 0.7f, 90.0f, 9000.0f, 0.0f, 2), 33 } } },
        { "mono decks with their modulation sources at rest",
          { { Path::mono, moving (24.0f, 0.2f, 20.0f, 15000.0f, 0.0f, 0, 0.0f, 0.25f, 0.175f), 34 },
            { Path::mono, moving (5.0f, 0.5f, 80.0f, 20000.0f, 0.0f, 1, 1.2f, 0.0f, 0.3f), 35 },
            { Path::monoToStereo, moving (0.0f, 1.0f, 20.0f, 12000.0f, -0.3f, 0, 0.9f, 0.4f, 0.0f), 36 } } },
    };
    for (const bool wide : { false, true })
    {
        if (wide && ! TapeLanes::wideCopyAvailable())
            continue; // no wide copy here, or a processor without x86-64-v3
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + (wide ? ", wide copy" : ", portable copy"));
            expectLanesMatchSeparateDecks (c.decks, wide);
        }
    }
}
