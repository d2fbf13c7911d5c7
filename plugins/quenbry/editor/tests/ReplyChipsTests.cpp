/*
 * Checks how describeReply puts a reply plan into short coloured chips. The plans are plain
 * values: asPlayed() makes one that changes nothing, and a case then alters just the fields it is
 * about. The first test compares the words, the second the order and the colours, which depend on
 * the global look.
 */
#include "plugins/quenbry/editor/ReplyChips.h"
#include "plugins/quenbry/editor/Theme.h"
#include "plugins/quenbry/editor/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

using qnby::dsp::ReplyPlan;
using qnby::dsp::SnippetSpec;
using qnby::testing::utf8;

namespace
{
// A phrase cut into `positions` parts, played in order, one snippet per part.
ReplyPlan asPlayed (int positions)
{
    // count stops at maxSnippets while cutCount keeps the full number of parts. Part i runs from i
    // * 1000 up to the next part's start, so the third covers 2000 to 3000.
    ReplyPlan plan;
    plan.count = juce::jmin (positions, ReplyPlan::maxSnippets);
    plan.cutCount = positions;
    for (int i = 0; i < plan.count; ++i)
    {
        auto& s = plan.snippets[(size_t) i];
        s.index = i;
        s.joinedCount = 1;
        s.start = i * 1000;
        s.end = s.start + 1000;
    }
    return plan;
}

juce::StringArray texts (const ReplyPlan& plan)
{
    juce::StringArray result;
    for (const auto& chip : qnby::ui::describeReply (plan))
        result.add (chip.text);
    return result;
}
} // namespace

TEST (ReplyChips, EachTransformationInItsOwnWords)
{
    struct Case
    {
        const char* name;
        std::function<ReplyPlan()> make;
        juce::StringArray expected;
    };

    // The UTF-8 literals are split after an escape when a digit follows, because a hex escape
    // swallows every hex digit behind it: \x93 and 6 in one literal would read as \x936.
    const std::vector<Case> cases {
        { "nothing changed", [] { return asPlayed (4); }, { "as played" } },
        { "12 shuffled positions", []
          {
              auto plan = asPlayed (12);
              // Indices count from 0 and the chips from 1, so index 4 reads 5. Nine of the twelve
              // positions are written before the ellipsis.
              const int order[] = { 4, 5, 6, 7, 0, 1, 2, 3, 8, 9, 10, 11 };
              for (int i = 0; i < 12; ++i)
                  plan.snippets[(size_t) i].index = order[i];
              plan.shuffled = true;
              return plan;
          },
          { utf8 ("order 5\xe2\x80\x93" "6\xe2\x80\x93" "7\xe2\x80\x93" "8\xe2\x80\x93" "1\xe2\x80\x93" "2\xe2\x80\x93" "3\xe2\x80\x93" "4\xe2\x80\x93" "9\xe2\x80\xa6") } },
        { "a merged reversed snippet counts down", []
          {
              auto plan = asPlayed (3);
              plan.count = 2;
              plan.snippets[0] = {};
              // A reversed joined snippet counts down from its index: index 2 with two parts reads
              // 3, 2, and the next snippet adds the 1. The rev chip names the same parts in rising
              // order.
              plan.snippets[0].index = 2;
              plan.snippets[0].joinedCount = 2;
              plan.snippets[0].reversed = true;
              plan.snippets[1] = {};
              plan.snippets[1].index = 0;
              plan.shuffled = true;
              return plan;
          },
          { utf8 ("order 3\xe2\x80\x93" "2\xe2\x80\x93" "1"), "#2 #3 rev" } },
        { "dropped 1-5", []
          {
              auto plan = asPlayed (8);
              // Bit i stands for position i + 1, so 0x1F drops 1 to 5, of which three are named.
              // In the next case 0x4 is position 3 alone.
              plan.droppedMask = 0x1F;
              return plan;
          },
          { utf8 ("#1 #2 #3 \xe2\x80\xa6 drop") } },
        { "doubled 3", []
          {
              auto plan = asPlayed (4);
              plan.repeatedMask = 0x4;
              return plan;
          },
          { utf8 ("#3 \xc3\x97" "2") } },
        { "reversed 1-7", []
          {
              auto plan = asPlayed (8);
              // Seven are reversed and six named: this list is cut later than the dropped one.
              for (int i = 0; i < 7; ++i)
                  plan.snippets[(size_t) i].reversed = true;
              return plan;
          },
          { utf8 ("#1 #2 #3 #4 #5 #6 \xe2\x80\xa6 rev") } },
        { "stretch 1.5 on 2", []
          {
              auto plan = asPlayed (4);
              plan.snippets[1].rate = 1.5f;
              return plan;
          },
          { utf8 ("#2 1.50\xc3\x97") } },
        { "half and double speed", []
          {
              auto plan = asPlayed (4);
              plan.snippets[0].rate = 0.5f;
              plan.snippets[2].rate = 2.0f;
              return plan;
          },
          { utf8 ("#1 \xc2\xbd\xc3\x97 #3 2\xc3\x97") } },
        { "pitch -12 on 1", []
          {
              auto plan = asPlayed (4);
              plan.snippets[0].pitch = -12.0f;
              return plan;
          },
          { utf8 ("#1 \xe2\x88\x92" "8ve") } },
        { "pitch 7 on 2 and 12 on 4", []
          {
              auto plan = asPlayed (4);
              plan.snippets[1].pitch = 7.0f;
              plan.snippets[3].pitch = 12.0f;
              return plan;
          },
          { "#2 +5th #4 +8ve" } },
        { "thirds and other steps", []
          {
              auto plan = asPlayed (5);
              // Steps with a name use it, 3 as m3 and 4 as M3, and others show their number. The
              // fourth change, on position 4, falls to the ellipsis.
              plan.snippets[0].pitch = 3.0f;
              plan.snippets[1].pitch = 4.0f;
              plan.snippets[2].pitch = -5.0f;
              plan.snippets[3].pitch = 5.0f;
              return plan;
          },
          { utf8 ("#1 +m3 #2 +M3 #3 -5 \xe2\x80\xa6") } },
        { "swell on 3, low filter on 4", []
          {
              auto plan = asPlayed (4);
              plan.snippets[2].swell = true;
              plan.snippets[3].filterMode = 1;
              return plan;
          },
          { "#3 swell #4 low" } },
        { "a reversed phrase is said once", []
          {
              auto plan = asPlayed (3);
              plan.phraseReversed = true;
              // Each snippet is marked as well, yet no numbered rev chip follows: the flag for the
              // whole phrase takes its place.
              for (auto& s : plan.snippets)
                  s.reversed = true;
              return plan;
          },
          { "phrase reversed" } },
        { "positions past 16 never appear", []
          {
              auto plan = asPlayed (16);
              plan.cutCount = 20;
              // Index 14 with six joined parts covers positions 15 to 20, and the chip names only
              // 15 and 16.
              plan.snippets[15].index = 14;
              plan.snippets[15].joinedCount = 6;
              plan.snippets[15].pitch = 7.0f;
              return plan;
          },
          { "#15 +5th #16 +5th" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (texts (c.make()).joinIntoString (" | "), c.expected.joinIntoString (" | ")) << c.name;
}

TEST (ReplyChips, ChipsComeInTheOrderAndColoursOfTheRows)
{
    auto plan = asPlayed (4);
    plan.shuffled = true;
    plan.droppedMask = 1;
    plan.repeatedMask = 2;
    plan.snippets[0].reversed = true;
    plan.snippets[1].pitch = 7.0f;
    plan.snippets[2].rate = 2.0f;
    plan.snippets[3].filterMode = 2;

    const auto chips = qnby::ui::describeReply (plan);
    const juce::uint32 expected[] = { 0xFFC08A2B, 0xFFC08A2B, 0xFFC08A2B, 0xFF3AA98C, 0xFFA8338A, 0xFF4A6FA8, 0xFF7F9A2A };
    // Stops here on a wrong count, since the loop would otherwise read past the seven expected
    // colours. The seven changes above give one chip each.
    ASSERT_EQ (chips.size(), 7);
    for (int i = 0; i < chips.size(); ++i)
        EXPECT_EQ (chips[i].colour.getARGB(), expected[i]) << chips[i].text;
    EXPECT_EQ (chips[6].text, "#4 high");

    qnby::theme::currentLook = 2;
    EXPECT_EQ (qnby::ui::describeReply (asPlayed (2))[0].colour.getARGB(), 0xFFDCE6F5u);
    // The look is global, so it goes back to the first one for later tests. The check above is an
    // EXPECT, so this line runs even when it fails.
    qnby::theme::currentLook = 0;
}
