/*
 * Builds five transform rows over one processor and checks their geometry, their mute and solo
 * logic, their drawing and their tip keys. The tests change state either by pressing a row's
 * toggles or by writing the processor's flags, then call refresh() so the rows pick the flags up
 * before anything is read. What a row reports through plays() has to agree with what the processor
 * reports for the same index. Drawing is judged from single pixels of a snapshot, under the
 * default look and under a look set on a parent component.
 */
#include "plugins/quenbry/editor/TransformRow.h"
#include "plugins/quenbry/editor/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace qnby;
using namespace qnby::testing;

namespace
{
struct RowTest : EditorFixture
{
    // Each row is built with a reference to the inherited processor. As a member of the derived
    // fixture this vector is destroyed before the base's members, so the rows go first.
    std::vector<std::unique_ptr<ui::TransformRow>> rows;

    RowTest()
    {
        // The look is a global that other tests change, so it is set back before anything is
        // drawn.
        theme::currentLook = 0;
        using Chips = std::vector<ui::TransformRow::ChipEntry>;
        const Chips shuffle { { "shuffleOrder", "order" }, { "shuffleDrop", "drop" }, { "shuffleDouble", "double" },
                              { "shuffleKeepFirst", "keep 1st" } };
        const Chips reverse { { "reverseSnippets", "snippets" }, { "reversePhrase", "phrase" } };
        // The last label's three escaped bytes form one character, so it counts as 4 characters
        // and 42 pixels. The literal is split because a hex escape would swallow the digit 8 that
        // follows it.
        const Chips pitch { { "pitchThird", "3rd" }, { "pitchFifth", "5th" }, { "pitchOctaveUp", "8ve" },
                            { "pitchOctaveDown", utf8 ("\xe2\x88\x92" "8ve") } };
        const Chips stretch { { "stretchHalf", utf8 ("\xc2\xbd\xc3\x97") }, { "stretchDouble", utf8 ("2\xc3\x97") },
                              { "stretchFree", "free" } };
        const Chips shape { { "shapeFilter", "filter" }, { "shapeSwell", "swell" } };
        add (0, "Shuffle", "order, drop, double", "shuffle", "MODE", shuffle);
        add (1, "Reverse", utf8 ("snippets \xc2\xb7 whole phrase"), "reverse", "MODE", reverse);
        add (2, "Pitch", "third, fifth, octave", "pitch", "INTERVALS", pitch);
        add (3, "Stretch", "slower or faster", "stretch", "SPEED", stretch);
        add (4, "Shape", "filter, swell", "shape", "SHAPE", shape);
    }

    // Call this in index order: the tests use rows[i] as the row of processor index i. The size is
    // the one the window gives a row.
    void add (int index, const juce::String& title, const juce::String& subtitle, const juce::String& weight,
              const juce::String& caption, const std::vector<ui::TransformRow::ChipEntry>& chips)
    {
        rows.push_back (std::make_unique<ui::TransformRow> (processor, index, title, subtitle, weight, caption, chips));
        rows.back()->setBounds (0, 0, 616, 50);
    }

    // Flags written straight to the processor reach the rows here, so call this before reading
    // plays() or an alpha.
    void refreshAll()
    {
        for (auto& row : rows)
            row->refresh();
    }

    std::vector<bool> playing() const
    {
        std::vector<bool> result;
        for (const auto& row : rows)
            result.push_back (row->plays());
        return result;
    }
};
} // namespace

TEST_F (RowTest, ChipsAreSevenPixelsPerCharacterAndFivePixelsApart)
{
    struct Expected
    {
        int row;
        std::vector<juce::Rectangle<int>> bounds;
    };
    // A chip is 7 pixels per character plus 14: "order" gives 5 * 7 + 14 = 49. The next chip
    // starts 5 pixels after the last one ends, at 378 + 49 + 5 = 432.
    const Expected table[] = {
        { 0, { { 378, 22, 49, 22 }, { 432, 22, 42, 22 }, { 479, 22, 56, 22 }, { 540, 22, 70, 22 } } },
        { 2, { { 378, 22, 35, 22 }, { 418, 22, 35, 22 }, { 458, 22, 35, 22 }, { 498, 22, 42, 22 } } },
        { 3, { { 378, 22, 28, 22 }, { 411, 22, 28, 22 }, { 444, 22, 42, 22 } } },
    };
    for (const auto& expected : table)
    {
        auto& row = *rows[(size_t) expected.row];
        // This has to stop the test on a mismatch, since the loop below indexes the expected
        // bounds by the row's own chip count.
        ASSERT_EQ (row.getNumChips(), (int) expected.bounds.size());
        for (int i = 0; i < row.getNumChips(); ++i)
            EXPECT_EQ (row.getChip (i).getBounds(), expected.bounds[(size_t) i]) << expected.row << " " << i;
    }
    EXPECT_EQ (rows[0]->getMuteToggle().getBounds(), juce::Rectangle<int> (186, 6, 17, 17));
    EXPECT_EQ (rows[0]->getSoloToggle().getBounds(), juce::Rectangle<int> (186, 27, 17, 17));
    EXPECT_EQ (rows[0]->getWeightSlider().getBounds(), juce::Rectangle<int> (221, 6, 142, 48));
}

TEST_F (RowTest, SoloWinsOverMuteAndClearingTheLastSoloRestoresTheMutes)
{
    rows[2]->getSoloToggle().mouseDown (mouseAt (rows[2]->getSoloToggle(), { 8.0f, 8.0f }));
    EXPECT_TRUE (processor.rowSoloed[2].load());
    refreshAll();
    // One solo silences the four other rows, although none of them is muted.
    EXPECT_EQ (playing(), (std::vector<bool> { false, false, true, false, false }));
    EXPECT_FLOAT_EQ (rows[0]->getWeightSlider().getAlpha(), 0.4f);
    EXPECT_FLOAT_EQ (rows[0]->getChip (3).getAlpha(), 0.4f);
    EXPECT_FLOAT_EQ (rows[2]->getWeightSlider().getAlpha(), 1.0f);

    rows[4]->getMuteToggle().mouseDown (mouseAt (rows[4]->getMuteToggle(), { 8.0f, 8.0f }));
    EXPECT_TRUE (processor.rowMuted[4].load());
    processor.rowSoloed[4] = true; // a muted row that is soloed plays
    refreshAll();
    EXPECT_EQ (playing(), (std::vector<bool> { false, false, true, false, true }));
    // The rows and the processor work out the same answer for a muted and soloed row as well.
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ (processor.isRowActive (row), playing()[(size_t) row]) << row;

    // With both solos gone the mute flags decide again, so only row 4, muted earlier, stays
    // silent.
    processor.rowSoloed[2] = false;
    processor.rowSoloed[4] = false;
    refreshAll();
    EXPECT_EQ (playing(), (std::vector<bool> { true, true, true, true, false }));

    rows[4]->getMuteToggle().mouseDown (mouseAt (rows[4]->getMuteToggle(), { 8.0f, 8.0f }));
    EXPECT_FALSE (processor.rowMuted[4].load());
}

TEST_F (RowTest, ADimmedRowDrawsItsBarAndTitleFaint)
{
    auto& row = *rows[0];
    // Taken before the mute, so the same pixels can be compared bright and faint.
    const auto bright = snapshotOf (row);
    EXPECT_EQ (pixelAt (bright, 2, 25).getARGB(), 0xFFC08A2Bu);
    EXPECT_TRUE (near (pixelAt (bright, 100, 0), juce::Colour (0xFFD8CFC0)));
    writeSnapshotForReview (row, "row-shuffle-ink");

    processor.rowMuted[0] = true;
    row.refresh();
    const auto faint = snapshotOf (row);
    // An alpha of 0.4 is 0.4 * 255 = 102, with one step allowed for rounding.
    EXPECT_NEAR (pixelAt (faint, 2, 25).getAlpha(), 102, 1); // 40 % of the bar
    EXPECT_TRUE (near (pixelAt (faint, 100, 0), juce::Colour (0xFFD8CFC0))); // the rules stay
    EXPECT_TRUE (near (pixelAt (faint, 188, 8), juce::Colour (0xFF2B2622))); // and so does the lit "M"

    for (int look = 1; look < 3; ++look)
    {
        // The look is set on the parent only and theme::currentLook is left alone, so the row has
        // to find its palette through the component it sits in.
        juce::Component window;
        window.getProperties().set ("qnbyLook", look);
        window.setBounds (0, 0, 616, 50);
        window.addAndMakeVisible (*rows[2]);
        EXPECT_TRUE (near (pixelAt (snapshotOf (*rows[2]), 100, 0), theme::palette (look)[2]));
        writeSnapshotForReview (*rows[2], "row-pitch-look" + juce::String (look));
        // Adding the row to the window only parents it; the vector still owns it. Taking it out
        // leaves it free for the next pass's window.
        window.removeChildComponent (rows[2].get());
    }
}

TEST_F (RowTest, RowChildrenTellTheirOwnTipsOrTheRows)
{
    EXPECT_EQ (rows[0]->getProperties()["qnbyTip"].toString(), "row.shuffle");
    EXPECT_EQ (rows[0]->getMuteToggle().getProperties()["qnbyTip"].toString(), "mute");
    EXPECT_EQ (rows[0]->getSoloToggle().getProperties()["qnbyTip"].toString(), "solo");
    // The slider's key is the weight parameter's id and a chip's key is its own parameter id,
    // while the row puts "row." in front.
    EXPECT_EQ (rows[0]->getWeightSlider().getProperties()["qnbyTip"].toString(), "shuffle");
    EXPECT_EQ (rows[3]->getChip (0).getProperties()["qnbyTip"].toString(), "stretchHalf");
}
