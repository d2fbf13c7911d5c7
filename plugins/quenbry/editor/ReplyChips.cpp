/*
 * Turns one reply plan into a row of short coloured text chips. describeReply asks small helpers
 * for each piece of text, and a helper that finds nothing to report returns an empty string, which
 * drops that chip. Plans store 0-based positions and the chips show them 1-based. Nothing is kept
 * between calls except the shared ellipsis string.
 */
#include "plugins/quenbry/editor/ReplyChips.h"

#include "plugins/quenbry/editor/Theme.h"
#include "plugins/quenbry/editor/TransformRow.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace qnby::ui
{
namespace
{
// Only 16 positions are ever shown, as many as a plan has snippets.
constexpr int shownPositions = 16;

const juce::String& ellipsis()
{
    // Decoded explicitly as UTF-8, because juce::String's plain char constructor expects ASCII.
    // Built on first use, then returned by reference.
    static const auto text = juce::String::fromUTF8 ("\xe2\x80\xa6");
    return text;
}

// Bounds the loops over plan.snippets, whatever count the plan carries.
int snippetCount (const qnby::dsp::ReplyPlan& plan) { return juce::jlimit (0, qnby::dsp::ReplyPlan::maxSnippets, plan.count); }

// The 0-based positions a snippet covers, in its playing direction.
template <typename Visit>
void forEachCovered (const qnby::dsp::SnippetSpec& snippet, Visit&& visit)
{
    // A reversed snippet starts at its index and counts down: index 5 with joinedCount 3 visits 5,
    // 4, 3. Positions are not range-checked here, so a visitor that indexes an array must check
    // them itself.
    const auto step = snippet.reversed ? -1 : 1;
    for (int k = 0; k < juce::jmax (snippet.joinedCount, 0); ++k)
        visit (snippet.index + step * k);
}

juce::String hashList (const std::vector<int>& positions, int shown, const juce::String& joiner)
{
    juce::StringArray items;
    for (size_t i = 0; i < positions.size() && (int) i < shown; ++i)
        items.add ("#" + juce::String (positions[i]));
    if ((int) positions.size() > shown)
        items.add (ellipsis());
    return items.joinIntoString (joiner);
}

// Bit i stands for position i + 1, so mask 0b1010 over 8 positions with "drop" gives "#2 #4 drop".
// An empty result means no chip.
juce::String maskText (std::uint32_t mask, int positionCount, const juce::String& word)
{
    std::vector<int> positions;
    // Shifting a 32-bit mask by 32 or more is undefined, hence the cap.
    for (int i = 0; i < juce::jmin (positionCount, 32); ++i)
        if ((mask >> i) & 1u)
            positions.push_back (i + 1);
    if (positions.empty())
        return {};
    return hashList (positions, 3, " ") + " " + word;
}

// Spreads a per-snippet value over the positions it covers, then lists those that differ from
// neutral. Pitches 0, 7, 7, -12 read "#2 +5th #3 +5th #4 −8ve". Where snippets overlap, the later
// one wins.
juce::String perPosition (const qnby::dsp::ReplyPlan& plan, float neutral,
                          const std::function<float (const qnby::dsp::SnippetSpec&)>& valueOf,
                          const std::function<juce::String (float)>& textOf)
{
    std::array<float, shownPositions> values;
    values.fill (neutral);
    for (int s = 0; s < snippetCount (plan); ++s)
    {
        const auto& snippet = plan.snippets[(size_t) s];
        forEachCovered (snippet, [&] (int position)
        {
            if (position >= 0 && position < shownPositions)
                values[(size_t) position] = valueOf (snippet);
        });
    }

    juce::StringArray items;
    int differing = 0;
    for (int position = 1; position <= juce::jmin (plan.cutCount, shownPositions); ++position)
    {
        const auto value = values[(size_t) position - 1];
        if (value == neutral)
            continue;
        // Counting goes on past the third item so that the ellipsis below knows something was left
        // out.
        if (++differing <= 3)
            items.add ("#" + juce::String (position) + " " + textOf (value));
    }
    if (differing > 3)
        items.add (ellipsis());
    return items.joinIntoString (" ");
}

juce::String pitchText (float semitones)
{
    if (semitones == 3.0f) return "+m3";
    if (semitones == 4.0f) return "+M3";
    if (semitones == 7.0f) return "+5th";
    if (semitones == 12.0f) return "+8ve";
    // The literal is split because a hex escape would otherwise swallow the 8 as another digit.
    if (semitones == -12.0f) return juce::String::fromUTF8 ("\xe2\x88\x92" "8ve");
    return juce::String (semitones);
}

juce::String stretchText (float rate)
{
    const auto times = juce::String::fromUTF8 ("\xc3\x97");
    if (rate == 0.5f) return juce::String::fromUTF8 ("\xc2\xbd") + times;
    if (rate == 2.0f) return "2" + times;
    return juce::String (rate, 2) + times;
}

// Takes the codes describeReply builds: 3 swell, 2 high, 1 low. The thresholds sit midway between
// them.
juce::String shapeText (float shape) { return shape > 2.5f ? "swell" : shape > 1.5f ? "high" : "low"; }
} // namespace

juce::Array<ReplyChip> describeReply (const qnby::dsp::ReplyPlan& plan)
{
    juce::Array<ReplyChip> chips;
    const auto add = [&chips] (const juce::String& text, juce::Colour colour)
    {
        if (text.isNotEmpty())
            chips.add ({ text, colour });
    };

    if (plan.shuffled)
    {
        // Follows playing order: a snippet at index 2 joining two, then one at index 0, gives
        // "order 3–4–1".
        std::vector<int> order;
        for (int s = 0; s < snippetCount (plan); ++s)
            forEachCovered (plan.snippets[(size_t) s], [&order] (int position) { order.push_back (position + 1); });

        juce::StringArray numbers;
        for (size_t i = 0; i < order.size() && i < 9; ++i)
            numbers.add (juce::String (order[i]));
        auto text = "order " + numbers.joinIntoString (juce::String::fromUTF8 ("\xe2\x80\x93"));
        if (order.size() > 9)
            text << ellipsis();
        add (text, rowColour (qnby::dsp::rowShuffle));
    }

    add (maskText (plan.droppedMask, plan.cutCount, "drop"), rowColour (qnby::dsp::rowShuffle));
    add (maskText (plan.repeatedMask, plan.cutCount, juce::String::fromUTF8 ("\xc3\x97" "2")), rowColour (qnby::dsp::rowShuffle));

    // A reversed phrase gets this single chip in place of the list of reversed positions.
    if (plan.phraseReversed)
    {
        add ("phrase reversed", rowColour (qnby::dsp::rowReverse));
    }
    else
    {
        std::vector<int> reversed;
        for (int s = 0; s < snippetCount (plan); ++s)
            if (plan.snippets[(size_t) s].reversed)
                forEachCovered (plan.snippets[(size_t) s], [&reversed] (int position) { reversed.push_back (position + 1); });
        // Positions arrive in playing order, descending within each snippet, so they are sorted
        // for reading. One covered twice is listed twice.
        std::sort (reversed.begin(), reversed.end());
        if (! reversed.empty())
        {
            juce::StringArray items;
            for (size_t i = 0; i < reversed.size() && i < 6; ++i)
                items.add ("#" + juce::String (reversed[i]));
            auto text = items.joinIntoString (" ");
            if (reversed.size() > 6)
                text << " " << ellipsis();
            add (text + " rev", rowColour (qnby::dsp::rowReverse));
        }
    }

    add (perPosition (plan, 0.0f, [] (const auto& s) { return s.pitch; }, pitchText), rowColour (qnby::dsp::rowPitch));
    add (perPosition (plan, 1.0f, [] (const auto& s) { return s.rate; }, stretchText), rowColour (qnby::dsp::rowStretch));
    // Swell takes precedence over the filter mode, and modes other than 1 and 2 count as neutral.
    add (perPosition (plan, 0.0f,
                      [] (const auto& s) { return s.swell ? 3.0f : (s.filterMode == 1 || s.filterMode == 2 ? (float) s.filterMode : 0.0f); },
                      shapeText),
         rowColour (qnby::dsp::rowShape));

    // Guarantees the caller at least one chip.
    if (chips.isEmpty())
        chips.add ({ "as played", theme::colour (4) });
    return chips;
}
} // namespace qnby::ui
