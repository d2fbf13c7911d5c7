/*
 * Checks how planReply turns a recorded phrase into a list of snippets. PhraseFixture plays a
 * synthetic phrase with a chosen number of onsets into a real recorder and detector, and its plan
 * method then calls the planner with given settings and a seed. The phrase is cut at its onsets,
 * the active rows transform the pieces, and neighbours that still continue each other are merged
 * again, so count may be far below cutCount. Random choices follow from the seed, and many tests
 * run a range of seeds to check rules that must hold for any draw.
 */
#include <gtest/gtest.h>

#include "plugins/quenbry/engine/ReplyPlan.h"
#include "plugins/quenbry/tests/QuenbryTestSignals.h"
#include "shared/testing/AllocationCounter.h"

using namespace qnby::dsp;

namespace
{
using qnby::testing::rate;

// Floats are compared exactly on purpose: the same inputs must repeat the same arithmetic, so even
// a tiny difference is a real one.
bool sameSnippet (const SnippetSpec& a, const SnippetSpec& b)
{
    return a.start == b.start && a.end == b.end && a.reversed == b.reversed && a.moved == b.moved
           && a.index == b.index && a.joinedCount == b.joinedCount && a.pitch == b.pitch && a.rate == b.rate
           && a.filterMode == b.filterMode && a.cutoff == b.cutoff && a.swell == b.swell && a.repeat == b.repeat;
}

bool samePlan (const ReplyPlan& a, const ReplyPlan& b)
{
    // The counts are compared first, which keeps the loop below within the used entries of both
    // plans. Entries past count are not compared.
    if (a.count != b.count || a.cutCount != b.cutCount || a.shuffled != b.shuffled
        || a.phraseReversed != b.phraseReversed || a.droppedMask != b.droppedMask || a.repeatedMask != b.repeatedMask)
        return false;
    for (int i = 0; i < a.count; ++i)
        if (! sameSnippet (a.snippets[(size_t) i], b.snippets[(size_t) i]))
            return false;
    return true;
}

struct PhraseFixture
{
    MemoryRecorder memory;
    PhraseDetector detector;
    Phrase phrase;

    explicit PhraseFixture (int onsets)
    {
        // The memory is prepared and given its 60 s before recording starts. The longest phrase
        // used here, with 40 onsets, takes 24000 + 40 * 7200 = 312000 samples of tone, or 6.5 s,
        // which also stays under the detector's limit of 8 s.
        memory.prepare (rate);
        memory.setLength (60.0);
        phrase = qnby::testing::recordPhrase (memory, detector, onsets);
    }

    ReplyPlan plan (const ReplySettings& settings, std::uint64_t seed) const
    {
        // The 0 is the oldest position still remembered, so the whole phrase is available to the
        // planner.
        return planReply (detector, phrase, 0, rate, settings, seed);
    }
};

// Settings in which a single row can act, with full weight, so that whatever a plan changes comes
// from that row. The other rows keep their weight of 1 as well and are held back only by
// rowActive.
ReplySettings onlyRow (int row, float cheek = 1.0f)
{
    ReplySettings s;
    s.cheek = cheek;
    s.weights.fill (1.0f);
    s.rowActive.fill (false);
    s.rowActive[(size_t) row] = true;
    return s;
}
} // namespace

TEST (Rng, SeedOneGivesTheKnownSequence)
{
    Rng rng (1);
    // Exact outputs pin the generator itself. Comparing two runs with each other would pass for
    // any repeatable generator, even one that gives different plans for a known seed.
    EXPECT_EQ (rng.next(), 0x0469B097996B7FC9ull);
    EXPECT_EQ (rng.next(), 0x49B0C7C0C3F7612Cull);
}

TEST (ReplyPlanner, PickTransformsMarksAtLeastOne)
{
    Rng rng (7);
    for (int n : { 1, 2, 5, 16 })
    {
        const auto none = pickTransforms (0.0f, n, rng);
        // The count runs over the whole result, so it also shows that no entry beyond the first n
        // is marked: an amount of 0 still marks one, and an amount of 1 marks exactly n.
        EXPECT_EQ (std::count (none.begin(), none.end(), true), 1) << n;
        const auto all = pickTransforms (1.0f, n, rng);
        EXPECT_EQ (std::count (all.begin(), all.end(), true), n) << n;
    }
}

TEST (ReplyPlanner, FixturePhraseHasItsOnsets)
{
    PhraseFixture f (6);
    EXPECT_EQ (f.phrase.onsetCount, 6);
    // With cheek 0 the pieces merge back into one, so the number of cuts has to be read from
    // cutCount and not from count.
    EXPECT_EQ (f.plan (onlyRow (rowShuffle, 0.0f), 1).cutCount, 6);
}

TEST (ReplyPlanner, SameInputsGiveTheSamePlan)
{
    PhraseFixture f (8);
    ReplySettings s;
    s.cheek = 0.9f;
    s.shuffleDrop = s.shuffleDouble = s.pitchThird = s.stretchFree = true;
    for (std::uint64_t seed : { 1ull, 99ull, 123456789ull })
        EXPECT_TRUE (samePlan (f.plan (s, seed), f.plan (s, seed))) << seed;
    // Guards against a planner that ignores its seed, which would pass the checks above.
    EXPECT_FALSE (samePlan (f.plan (s, 1), f.plan (s, 2)));
}

TEST (ReplyPlanner, FortyOnsetsGiveAtMostSixteenSnippets)
{
    PhraseFixture f (40);
    ASSERT_EQ (f.phrase.onsetCount, 40);
    ReplySettings s;
    s.cheek = 1.0f;
    // Doubling adds snippets to a plan that already has 16 cuts, so this also checks that the
    // copies respect the limit.
    s.shuffleDouble = true;
    for (std::uint64_t seed = 1; seed < 20; ++seed)
    {
        const auto plan = f.plan (s, seed);
        EXPECT_EQ (plan.cutCount, 16);
        EXPECT_LE (plan.count, 16);
    }
}

TEST (ReplyPlanner, TooLittleRememberedGivesAnEmptyPlan)
{
    PhraseFixture f (3);
    // 0.02 s is 960 samples. With exactly 960 samples of the phrase still remembered the plan is
    // empty, and with 961 there is one snippet, so the limit itself counts as too little.
    const auto m = (std::int64_t) (0.02 * rate);
    const ReplySettings s;
    EXPECT_EQ (planReply (f.detector, f.phrase, f.phrase.end - m, rate, s, 1).count, 0);
    EXPECT_EQ (planReply (f.detector, f.phrase, f.phrase.end - m - 1, rate, s, 1).count, 1);
    const auto whole = f.plan (s, 1);
    // 144 samples at 48 kHz are 3 ms, so the snippet starts slightly ahead of the detected onset.
    EXPECT_EQ (whole.snippets[0].start, f.phrase.start - 144) << "3 ms before the phrase";
}

TEST (ReplyPlanner, CheekZeroTransformsNothing)
{
    PhraseFixture f (5);
    ReplySettings s;
    s.cheek = 0.0f;
    s.weights.fill (1.0f);
    for (std::uint64_t seed = 1; seed < 30; ++seed)
    {
        const auto plan = f.plan (s, seed);
        ASSERT_EQ (plan.count, 1) << "untouched snippets merge back into the phrase";
        // One snippet made of five joined cuts: the cutting took place, and the merge undid it
        // because nothing had changed.
        EXPECT_EQ (plan.snippets[0].joinedCount, 5);
        EXPECT_EQ (plan.snippets[0].end, f.phrase.end);
        EXPECT_FALSE (plan.snippets[0].reversed || plan.shuffled || plan.phraseReversed);
        EXPECT_EQ (plan.snippets[0].pitch, 0.0f);
        EXPECT_EQ (plan.snippets[0].rate, 1.0f);
        EXPECT_EQ (plan.snippets[0].filterMode, 0);
    }
}

TEST (ReplyPlanner, FullWeightsAndHalfCheekApplyEveryActiveRow)
{
    PhraseFixture f (5);
    for (float cheek : { 0.5f, 1.0f })
    {
        ReplySettings s;
        s.cheek = cheek;
        s.weights.fill (1.0f);
        for (std::uint64_t seed = 1; seed < 40; ++seed)
        {
            const auto plan = f.plan (s, seed);
            // A reversal may show up for the phrase as a whole or on single snippets, and shaping
            // as a filter or a swell. Either form counts as the row having acted.
            bool reversed = plan.phraseReversed, pitched = false, stretched = false, shaped = false;
            for (int i = 0; i < plan.count; ++i)
            {
                const auto& sn = plan.snippets[(size_t) i];
                reversed = reversed || sn.reversed;
                pitched = pitched || sn.pitch != 0.0f;
                stretched = stretched || sn.rate != 1.0f;
                shaped = shaped || sn.filterMode != 0 || sn.swell;
            }
            EXPECT_TRUE (plan.shuffled && reversed && pitched && stretched && shaped) << cheek << " seed " << seed;
        }
    }
}

TEST (ReplyPlanner, MutedRowNeverAppliesAndOthersKeepTheirResults)
{
    PhraseFixture f (6);
    ReplySettings all;
    all.cheek = 0.8f;
    all.weights.fill (1.0f);
    // Without shuffling and reversing, the snippets stay in memory order and play forwards, so the
    // two plans can be matched by position.
    all.rowActive[rowShuffle] = false;
    all.rowActive[rowReverse] = false;
    auto muted = all;
    muted.rowActive[rowPitch] = false;

    for (std::uint64_t seed = 1; seed < 30; ++seed)
    {
        const auto full = f.plan (all, seed);
        const auto without = f.plan (muted, seed);
        for (int i = 0; i < without.count; ++i)
            EXPECT_EQ (without.snippets[(size_t) i].pitch, 0.0f);
        for (int i = 0; i < full.count; ++i)
        {
            const auto& a = full.snippets[(size_t) i];
            for (int j = 0; j < without.count; ++j)
            {
                const auto& b = without.snippets[(size_t) j];
                // Snippets cannot be matched by index. Neighbours that differ only in pitch stay
                // apart in the full plan but merge in the muted one: a piece from 20 to 30 may
                // there be part of one from 0 to 30. So the snippet containing the start of a is
                // looked up.
                if (a.start >= b.start && a.start < b.end)
                {
                    EXPECT_EQ (a.rate, b.rate) << "seed " << seed;
                    EXPECT_EQ (a.filterMode, b.filterMode) << "seed " << seed;
                    EXPECT_EQ (a.swell, b.swell) << "seed " << seed;
                }
            }
        }
    }
}

TEST (ReplyPlanner, KeepFirstWithThreeSnippetsSwapsTheLastTwo)
{
    PhraseFixture f (3);
    auto s = onlyRow (rowShuffle);
    s.shuffleKeepFirst = true;
    for (std::uint64_t seed = 1; seed < 40; ++seed)
    {
        const auto plan = f.plan (s, seed);
        // With the first snippet held in place, the only order that differs from the original is
        // 0, 2, 1. The shuffle must therefore find it for any seed, and since no neighbours
        // continue each other, nothing merges.
        ASSERT_EQ (plan.count, 3);
        EXPECT_EQ (plan.snippets[0].index, 0);
        EXPECT_EQ (plan.snippets[1].index, 2);
        EXPECT_EQ (plan.snippets[2].index, 1);
        EXPECT_TRUE (plan.shuffled);
        EXPECT_FALSE (plan.snippets[0].moved);
        EXPECT_TRUE (plan.snippets[1].moved && plan.snippets[2].moved);
    }

    PhraseFixture two (2);
    for (std::uint64_t seed = 1; seed < 20; ++seed)
        EXPECT_EQ (two.plan (s, seed).count, 1) << "two snippets keep their order and merge";
}

TEST (ReplyPlanner, DropKeepsTheLastSnippetAndTheProtectedFirst)
{
    PhraseFixture f (2);
    auto s = onlyRow (rowShuffle);
    // Reordering is off, so dropping is the only change left to the row.
    s.shuffleOrder = false;
    s.shuffleDrop = true;
    for (bool keepFirst : { false, true })
    {
        s.shuffleKeepFirst = keepFirst;
        bool sawDrop = false;
        for (std::uint64_t seed = 1; seed < 200; ++seed)
        {
            const auto plan = f.plan (s, seed);
            ASSERT_GE (plan.count, 1);
            sawDrop = sawDrop || plan.droppedMask != 0;
            if (keepFirst)
            {
                // Bit 0 stands for the first cut, which must never be dropped while it is
                // protected.
                EXPECT_EQ (plan.droppedMask & 1u, 0u);
            }
        }
        // Without at least one drop among the seeds, the checks in the loop would prove nothing.
        EXPECT_TRUE (sawDrop);
    }
}

TEST (ReplyPlanner, DoubledSnippetsAreMarkedRepeats)
{
    PhraseFixture f (4);
    auto s = onlyRow (rowShuffle);
    s.shuffleOrder = false;
    s.shuffleDouble = true;
    const auto plan = f.plan (s, 5);
    ASSERT_NE (plan.repeatedMask, 0u);
    int repeats = 0;
    for (int i = 0; i < plan.count; ++i)
    {
        if (plan.snippets[(size_t) i].repeat)
        {
            ++repeats;
            EXPECT_TRUE (plan.snippets[(size_t) i].moved);
            const auto& original = plan.snippets[(size_t) i - 1];
            // The original may have been merged with the cuts before it, so its start can lie
            // ahead of the copy's. If cuts 0 to 10 and 10 to 20 became one snippet, a copy of the
            // second starts at 10, inside 0 to 20. That is why a range is checked and not
            // equality.
            EXPECT_GE (plan.snippets[(size_t) i].start, original.start) << "the copy follows its original";
            EXPECT_LT (plan.snippets[(size_t) i].start, original.end);
        }
    }
    // One bit per doubled cut and one marked snippet per bit: no copy may get lost in the merge.
    EXPECT_EQ (repeats, std::popcount (plan.repeatedMask));
}

TEST (ReplyPlanner, FreeStretchAloneOnASyncedReplyKeepsEveryRate)
{
    PhraseFixture f (5);
    auto s = onlyRow (rowStretch);
    s.stretchHalf = s.stretchDouble = false;
    s.stretchFree = true;
    // Synced replies do not use free rates, and with half and double switched off there is no
    // other rate to choose. The snippets then stay at 1.
    s.synced = true;
    for (std::uint64_t seed = 1; seed < 30; ++seed)
    {
        const auto plan = f.plan (s, seed);
        for (int i = 0; i < plan.count; ++i)
            EXPECT_EQ (plan.snippets[(size_t) i].rate, 1.0f);
    }
    s.synced = false;
    bool changed = false;
    for (std::uint64_t seed = 1; seed < 30; ++seed)
    {
        const auto plan = f.plan (s, seed);
        for (int i = 0; i < plan.count; ++i)
        {
            const float r = plan.snippets[(size_t) i].rate;
            changed = changed || r != 1.0f;
            // A changed rate has to be clearly audible as a change: 0.9 would pass, while 1.05 is
            // too close to 1 and would fail.
            EXPECT_TRUE (r == 1.0f || std::abs (r - 1.0f) >= 0.08f) << r;
        }
    }
    EXPECT_TRUE (changed);
}

TEST (ReplyPlanner, ReversedPhraseBackInMemoryOrderIsOneSnippet)
{
    PhraseFixture f (5);
    auto s = onlyRow (rowReverse);
    // Leaves only the reversal of the whole phrase. Five cuts then play as 4, 3, 2, 1, 0, each one
    // backwards, which is the same as reading the memory backwards in one go, so they merge into
    // one snippet.
    s.reverseSnippets = false;
    const auto plan = f.plan (s, 3);
    ASSERT_EQ (plan.count, 1);
    EXPECT_TRUE (plan.phraseReversed);
    EXPECT_TRUE (plan.snippets[0].reversed);
    EXPECT_EQ (plan.snippets[0].joinedCount, 5);
    EXPECT_EQ (plan.snippets[0].end, f.phrase.end);

    s.reversePhrase = false;
    bool sawReversed = false;
    for (std::uint64_t seed = 1; seed < 20; ++seed)
    {
        const auto snippets = f.plan (s, seed);
        EXPECT_FALSE (snippets.phraseReversed) << "both options off reverses single snippets";
        for (int i = 0; i < snippets.count; ++i)
            sawReversed = sawReversed || snippets.snippets[(size_t) i].reversed;
    }
    EXPECT_TRUE (sawReversed);
}

TEST (ReplyPlanner, MergeJoinsOnlyContinuingNeighbours)
{
    auto snippet = [] (std::int64_t start, std::int64_t end, bool reversed, float pitch = 0.0f)
    {
        SnippetSpec s;
        s.start = start;
        s.end = end;
        s.reversed = reversed;
        s.pitch = pitch;
        return s;
    };
    // The first two join into 0 to 20. The third continues them but has another pitch and stays
    // alone. Reversed snippets continue downwards, so 40 to 50 followed by 30 to 40 becomes 30 to
    // 50. The repeat starts again at 40 and stays separate, which leaves four.
    ReplyPlan plan;
    plan.snippets[0] = snippet (0, 10, false);
    plan.snippets[1] = snippet (10, 20, false);
    plan.snippets[2] = snippet (20, 30, false, 7.0f);
    plan.snippets[3] = snippet (40, 50, true);
    plan.snippets[4] = snippet (30, 40, true);
    plan.snippets[5] = snippet (30, 40, true);
    plan.snippets[5].repeat = true;
    plan.count = 6;
    mergeSnippets (plan);
    ASSERT_EQ (plan.count, 4);
    EXPECT_EQ (plan.snippets[0].end, 20);
    EXPECT_EQ (plan.snippets[0].joinedCount, 2);
    EXPECT_EQ (plan.snippets[1].pitch, 7.0f);
    EXPECT_EQ (plan.snippets[2].start, 30);
    EXPECT_EQ (plan.snippets[2].end, 50);
    EXPECT_TRUE (plan.snippets[3].repeat);
}

TEST (ReplyPlanner, PlanningAllocatesNothing)
{
    PhraseFixture f (12);
    ReplySettings s;
    s.cheek = 1.0f;
    s.shuffleDrop = s.shuffleDouble = s.stretchFree = s.pitchThird = true;
    // Created after the fixture, so recording the phrase is not counted, only the planning.
    tolvane::testing::AllocationCounter counter;
    int total = 0;
    for (std::uint64_t seed = 1; seed < 100; ++seed)
        total += f.plan (s, seed).count;
    EXPECT_EQ (counter.count(), 0);
    // Shows that the loop produced real plans, since empty ones could trivially avoid allocating.
    EXPECT_GT (total, 0);
}
