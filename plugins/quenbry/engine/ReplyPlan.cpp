/*
 * Turns a detected phrase into a list of snippets to play, cut at its onsets and then varied at
 * random. planReply makes the cuts, decides which rows of the settings take part, and runs their
 * transforms in a fixed order on the same plan before joining neighbours that ended up continuous.
 * Each snippet keeps the index of its cut, and the transforms look up their random choices by that
 * index, so a doubled snippet gets the same treatment as its original. Each transform has its own
 * generator, so the draws of one do not shift those of another.
 */
#include "plugins/quenbry/engine/ReplyPlan.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qnby::dsp
{
// Marks each of n cuts with chance p. If no draw hits, one cut is picked at random, so a transform
// that was chosen has something to act on; a single cut is therefore always marked.
TransformMarks pickTransforms (float p, int n, Rng& rng)
{
    TransformMarks marks {};
    bool any = false;
    for (int j = 0; j < n; ++j)
    {
        const bool mark = p > rng.nextFloat();
        if (j < ReplyPlan::maxSnippets)
            marks[(size_t) j] = mark;
        any = any || mark;
    }
    if (! any)
    {
        const auto index = n > 1 ? (size_t) rng.nextIndex ((std::uint64_t) n) : 0;
        if (index < marks.size())
            marks[index] = true;
    }
    return marks;
}

// Joins neighbours in playing order that would sound like one uninterrupted piece, working in
// place since the write slot never passes the read slot. The float comparisons can be exact
// because equal settings come from the same constants or table entries.
void mergeSnippets (ReplyPlan& plan)
{
    int out = 0;
    for (int i = 0; i < plan.count; ++i)
    {
        const auto snippet = plan.snippets[(size_t) i];
        if (out > 0)
        {
            auto& last = plan.snippets[(size_t) (out - 1)];
            const bool sameSound = last.pitch == snippet.pitch && last.rate == snippet.rate
                                   && last.filterMode == snippet.filterMode && last.cutoff == snippet.cutoff
                                   && ! last.swell && ! snippet.swell && ! snippet.repeat;
            if (sameSound && ! last.reversed && ! snippet.reversed && last.end == snippet.start)
            {
                last.end = snippet.end;
                last.joinedCount += snippet.joinedCount;
                continue;
            }
            // Reversed snippets play from end to start, so the later one in the list must lie
            // earlier in the recording: 200 to 300 followed by 100 to 200 becomes 100 to 300.
            if (sameSound && last.reversed && snippet.reversed && snippet.end == last.start)
            {
                last.start = snippet.start;
                last.joinedCount += snippet.joinedCount;
                continue;
            }
        }
        plan.snippets[(size_t) out++] = snippet;
    }
    plan.count = out;
}

namespace
{
bool inCutOrder (const ReplyPlan& plan)
{
    for (int i = 0; i < plan.count; ++i)
        if (plan.snippets[(size_t) i].index != i)
            return false;
    return true;
}

void shuffleSnippets (ReplyPlan& plan, const ReplySettings& s, float cheek, Rng& rng)
{
    auto& sn = plan.snippets;

    // Reordering is also the fallback when neither dropping nor doubling is chosen, so the row
    // still has an effect.
    if (s.shuffleOrder || ! (s.shuffleDrop || s.shuffleDouble))
    {
        const int k = s.shuffleKeepFirst ? 1 : 0;
        const int m = plan.count - k;
        if (m >= 2)
        {
            // With 5 movable snippets and a cheek of 0.5 this makes 3 swaps.
            const int swaps = std::max (1, (int) std::lround ((float) m * cheek));
            for (int n = 0; n < swaps; ++n)
            {
                const auto a = (int) rng.nextIndex ((std::uint64_t) m);
                const auto b = (int) rng.nextIndex ((std::uint64_t) m);
                std::swap (sn[(size_t) (k + b)], sn[(size_t) (k + a)]);
            }
            // Swaps can hit the same slot twice or cancel out. One more swap of the first movable
            // snippet with a later one then guarantees a changed order.
            if (inCutOrder (plan))
            {
                const int j = m - 1 > 1 ? (int) rng.nextIndex ((std::uint64_t) (m - 1)) : 0;
                std::swap (sn[(size_t) k], sn[(size_t) (k + j + 1)]);
            }
            plan.shuffled = true;
        }
    }

    const float p = 0.25f * cheek + 0.12f;
    // Drawn even when dropping is off, so switching it does not change the draws for doubling
    // below. The count still equals the number of cuts here, which lets the marks be looked up by
    // index.
    const auto dropMarks = pickTransforms (p, plan.count, rng);
    if (s.shuffleDrop && plan.count >= 2)
    {
        int kept = 0;
        const int total = plan.count;
        for (int i = 0; i < total; ++i)
        {
            const auto snippet = sn[(size_t) i];
            // Counts the snippets kept so far plus those not yet decided, this one included. If
            // all 3 are marked and none is protected, it goes 3, 2, 1, and the last one stays.
            const int remaining = kept + (total - i);
            const bool protectedFirst = snippet.index == 0 && s.shuffleKeepFirst;
            if (dropMarks[(size_t) snippet.index] && remaining > 1 && ! protectedFirst)
            {
                plan.droppedMask |= 1u << snippet.index;
                continue;
            }
            sn[(size_t) kept++] = snippet;
        }
        plan.count = kept;
    }

    const auto doubleMarks = pickTransforms (p, plan.cutCount, rng);
    if (s.shuffleDouble)
    {
        std::array<SnippetSpec, ReplyPlan::maxSnippets> doubled {};
        int n = 0;
        // The list cannot outgrow its array: once it is full, the snippets further on in the order
        // are left out.
        for (int i = 0; i < plan.count && n < ReplyPlan::maxSnippets; ++i)
        {
            const auto snippet = sn[(size_t) i];
            doubled[(size_t) n++] = snippet;
            if (doubleMarks[(size_t) snippet.index] && n < ReplyPlan::maxSnippets)
            {
                auto copy = snippet;
                copy.repeat = true;
                doubled[(size_t) n++] = copy;
                plan.repeatedMask |= 1u << snippet.index;
            }
        }
        sn = doubled;
        plan.count = n;
    }

    for (int i = 0; i < plan.count; ++i)
    {
        auto& snippet = sn[(size_t) i];
        // Both sides of a step backwards count as moved. In the order 0, 2, 1, 3 these are 2 and
        // 1, while a mere gap such as 0, 2, 3 marks nothing.
        const bool predecessorLater = i > 0 && sn[(size_t) (i - 1)].index > snippet.index;
        const bool successorEarlier = i + 1 < plan.count && sn[(size_t) (i + 1)].index < snippet.index;
        snippet.moved = snippet.repeat || predecessorLater || successorEarlier;
    }
}

void reverseSnippets (ReplyPlan& plan, const ReplySettings& s, float cheek, float coin, Rng& rng)
{
    bool wholePhrase = false;
    if (s.reversePhrase && ! s.reverseSnippets)
        wholePhrase = true;
    else if (s.reversePhrase && s.reverseSnippets)
        wholePhrase = plan.cutCount == 1 || coin < 0.35f;

    if (wholePhrase)
    {
        // Playing the whole phrase backwards needs both steps: the order is turned round and each
        // snippet is flipped. A, B becomes B reversed, A reversed, which mergeSnippets can join
        // again if they touch.
        std::reverse (plan.snippets.begin(), plan.snippets.begin() + plan.count);
        for (int i = 0; i < plan.count; ++i)
            plan.snippets[(size_t) i].reversed = ! plan.snippets[(size_t) i].reversed;
        plan.phraseReversed = true;
        return;
    }

    const auto marks = pickTransforms (0.5f * cheek + 0.25f, plan.cutCount, rng);
    for (int i = 0; i < plan.count; ++i)
        plan.snippets[(size_t) i].reversed = marks[(size_t) plan.snippets[(size_t) i].index];
}

void pitchSnippets (ReplyPlan& plan, const ReplySettings& s, float cheek, Rng& rng)
{
    std::array<float, 4> intervals {};
    int numIntervals = 0;
    if (s.pitchThird)
        intervals[(size_t) numIntervals++] = s.pitchMinor ? 3.0f : 4.0f;
    if (s.pitchFifth)
        intervals[(size_t) numIntervals++] = 7.0f;
    if (s.pitchOctaveUp)
        intervals[(size_t) numIntervals++] = 12.0f;
    if (s.pitchOctaveDown)
        intervals[(size_t) numIntervals++] = -12.0f;

    // The chance runs from 0.3 to 0.8 with cheek. The interval below is drawn for unmarked cuts as
    // well, so a mark does not shift the choices of later cuts.
    const auto marks = pickTransforms (0.5f * cheek + 0.3f, plan.cutCount, rng);
    std::array<float, ReplyPlan::maxSnippets> values {};
    for (int j = 0; j < plan.cutCount; ++j)
    {
        const auto k = numIntervals > 1 ? (size_t) rng.nextIndex ((std::uint64_t) numIntervals) : 0;
        values[(size_t) j] = marks[(size_t) j] && numIntervals > 0 ? intervals[k] : 0.0f;
    }
    for (int i = 0; i < plan.count; ++i)
        plan.snippets[(size_t) i].pitch = values[(size_t) plan.snippets[(size_t) i].index];
}

void stretchSnippets (ReplyPlan& plan, const ReplySettings& s, float cheek, Rng& rng)
{
    constexpr float freeRate = -1.0f;
    std::array<float, 3> rates {};
    int numRates = 0;
    if (s.stretchHalf)
        rates[(size_t) numRates++] = 0.5f;
    if (s.stretchDouble)
        rates[(size_t) numRates++] = 2.0f;
    if (s.stretchFree && ! s.synced)
        rates[(size_t) numRates++] = freeRate;

    const auto marks = pickTransforms (0.4f * cheek + 0.25f, plan.cutCount, rng);
    std::array<float, ReplyPlan::maxSnippets> values {};
    for (int j = 0; j < plan.cutCount; ++j)
    {
        const auto k = numRates > 1 ? (size_t) rng.nextIndex ((std::uint64_t) numRates) : 0;
        const float r = rng.nextFloat();
        // Spreads the rate evenly in octaves around 1, from about 0.66 at r = 0 to about 1.52 at r
        // = 1.
        const auto formed = (float) std::pow (2.0, 1.2 * (double) r - 0.6);
        float value = 1.0f;
        if (marks[(size_t) j] && numRates > 0)
        {
            value = rates[k];
            // A rate too close to 1 would hardly be heard as a stretch, so r = 0.5, which gives
            // exactly 1, becomes 1.25.
            if (value == freeRate)
                value = std::abs (formed - 1.0f) < 0.08f ? 1.25f : formed;
        }
        values[(size_t) j] = value;
    }
    for (int i = 0; i < plan.count; ++i)
        plan.snippets[(size_t) i].rate = values[(size_t) plan.snippets[(size_t) i].index];
}

void shapeSnippets (ReplyPlan& plan, const ReplySettings& s, float cheek, Rng& rng)
{
    struct Shape
    {
        std::int32_t filterMode = 0;
        float cutoff = 1000.0f;
        bool swell = false;
    };
    const auto marks = pickTransforms (0.4f * cheek + 0.3f, plan.cutCount, rng);
    std::array<Shape, ReplyPlan::maxSnippets> shapes {};
    for (int j = 0; j < plan.cutCount; ++j)
    {
        // All three values are drawn before the cut can be skipped, which keeps the draws of later
        // cuts in place.
        const float f1 = rng.nextFloat(), f2 = rng.nextFloat(), f3 = rng.nextFloat();
        if (! marks[(size_t) j] || ! (s.shapeFilter || s.shapeSwell))
            continue;
        auto& shape = shapes[(size_t) j];
        // With both shapes enabled f1 picks between them; with one enabled that one is used. The
        // cutoff then runs from 300 to 1500 in mode 1 and from 1200 to about 4000 in mode 2, in
        // equal ratios.
        if (s.shapeSwell && (! s.shapeFilter || f1 < 0.5f))
            shape.swell = true;
        else if (f2 < 0.5f)
            shape = { 1, (float) (300.0 * std::pow (5.0, (double) f3)), false };
        else
            shape = { 2, (float) (1200.0 * std::pow (3.33, (double) f3)), false };
    }
    for (int i = 0; i < plan.count; ++i)
    {
        auto& snippet = plan.snippets[(size_t) i];
        const auto& shape = shapes[(size_t) snippet.index];
        snippet.filterMode = shape.filterMode;
        snippet.cutoff = shape.cutoff;
        snippet.swell = shape.swell;
    }
}
} // namespace

ReplyPlan planReply (const PhraseDetector& detector,
                     const Phrase& phrase,
                     std::int64_t oldestUsablePosition,
                     double sampleRate,
                     const ReplySettings& settings,
                     std::uint64_t seed)
{
    ReplyPlan plan;
    const auto lead = (std::int64_t) std::llround (0.003 * sampleRate);
    const auto minimum = (std::int64_t) std::llround (0.02 * sampleRate);

    // Starts 3 ms before the onset to keep its attack, but not before the oldest frame that can
    // still be read. At 48000 Hz the lead is 144 frames and the shortest snippet 960.
    const auto begin = std::max (oldestUsablePosition, phrase.start - lead);
    if (phrase.end - begin <= minimum)
        return plan;

    std::array<std::int64_t, ReplyPlan::maxSnippets + 1> cuts {};
    int numCuts = 0;
    cuts[(size_t) numCuts++] = begin;
    const auto onsetTotal = std::max ((std::int64_t) 1, phrase.onsetCount);
    // Spreads the cuts over the phrase when it has more onsets than snippets allowed: with twice
    // as many, the step is 2 and every second onset is tried. The first onset needs no cut, as the
    // phrase begins there.
    const double step = (double) onsetTotal / (double) std::min (onsetTotal, (std::int64_t) ReplyPlan::maxSnippets);
    // The margin of 0.5 keeps rounding errors in the summed z from reaching the onset after the
    // last one.
    for (double z = step; z < (double) onsetTotal - 0.5 && numCuts < ReplyPlan::maxSnippets; z += step)
    {
        const auto onset = detector.onsetAt (std::llround (z) + phrase.firstOnset);
        const auto cut = onset - lead;
        // Cuts that would leave less than 20 ms on either side are skipped, so their sound stays
        // in the snippet before. This also rejects onsets that lie before the beginning.
        if (cut >= cuts[(size_t) (numCuts - 1)] + minimum && cut <= phrase.end - minimum)
            cuts[(size_t) numCuts++] = cut;
    }
    cuts[(size_t) numCuts] = phrase.end;

    for (int i = 0; i < numCuts; ++i)
    {
        auto& snippet = plan.snippets[(size_t) i];
        snippet = {};
        snippet.start = cuts[(size_t) i];
        snippet.end = cuts[(size_t) (i + 1)];
        snippet.index = i;
    }
    // count follows the playing list as snippets are dropped or doubled, while cutCount stays
    // fixed as the bound for snippet indices.
    plan.count = plan.cutCount = numCuts;

    Rng rng (seed);
    const float cheek = std::clamp (settings.cheek, 0.0f, 1.0f);
    std::array<bool, numReplyRows> used {};
    for (int row = 0; row < numReplyRows; ++row)
    {
        const float f = rng.nextFloat();
        // The draw is made for inactive rows too, so switching a row leaves the others unchanged.
        // A weight of 1 at a cheek of 0.25 compares 0.5 with the draw.
        used[(size_t) row] = settings.rowActive[(size_t) row] && 2.0f * cheek * settings.weights[(size_t) row] > f;
    }
    const float coin = rng.nextFloat();
    // All five are taken in this order whether used or not, so each row keeps its own sequence for
    // a given seed.
    auto shuffleRng = rng.subGenerator();
    auto reverseRng = rng.subGenerator();
    auto pitchRng = rng.subGenerator();
    auto stretchRng = rng.subGenerator();
    auto shapeRng = rng.subGenerator();

    if (used[rowShuffle])
        shuffleSnippets (plan, settings, cheek, shuffleRng);
    if (used[rowReverse])
        reverseSnippets (plan, settings, cheek, coin, reverseRng);
    if (used[rowPitch])
        pitchSnippets (plan, settings, cheek, pitchRng);
    if (used[rowStretch])
        stretchSnippets (plan, settings, cheek, stretchRng);
    if (used[rowShape])
        shapeSnippets (plan, settings, cheek, shapeRng);

    // Has to come last: it compares the final settings, and a joined snippet keeps only the index
    // of its first part, so later lookups by index would miss the rest.
    mergeSnippets (plan);
    return plan;
}
} // namespace qnby::dsp
