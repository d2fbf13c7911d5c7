/*
 * Pins down the plugin's look by asking it for colours and menu parents, and by drawing into
 * images and sampling single pixels. The fixture owns one look-and-feel that the tests query
 * directly or lend to a button for the length of a snapshot. Sampled points sit clear of rounded
 * corners unless the corner itself is under test, and each carries its own tolerance where edges
 * may blend.
 */
#include "plugins/orlenby/tests/EditorTestSupport.h"

#include "shared/decks/Palette.h"

namespace
{
using orlenbytest::pixelIs;

// Base classes are built before members and destroyed after them, so the look-and-feel lives
// wholly within the lifetime of GuiFirst.
struct OrlenbyLookTest : ::testing::Test, tolvane::testing::GuiFirst
{
    OrlenbyLookAndFeel lookAndFeel;
};

TEST_F (OrlenbyLookTest, StockComponentColours)
{
    const std::pair<int, juce::uint32> cases[] = {
        { juce::Label::textColourId, 0xfff3ecdb },
        { juce::Label::textWhenEditingColourId, 0xfff3ecdb },
        { juce::TextEditor::textColourId, 0xfff3ecdb },
        { juce::TextEditor::backgroundColourId, 0xff3a352f },
        { juce::TextEditor::highlightColourId, 0x73b5652a },
        { juce::TextEditor::highlightedTextColourId, 0xfff3ecdb },
        { juce::CaretComponent::caretColourId, 0xfff3ecdb },
        { juce::TextEditor::outlineColourId, 0xff5a5148 },
        { juce::TextEditor::focusedOutlineColourId, 0xffa59c8c },
        { juce::PopupMenu::backgroundColourId, 0xff26231f },
        { juce::PopupMenu::textColourId, 0xfff3ecdb },
        { juce::PopupMenu::headerTextColourId, 0xffa59c8c },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xffb5652a },
        { juce::PopupMenu::highlightedTextColourId, 0xfff3ecdb },
        { juce::TextButton::buttonColourId, 0x00000000 },
        { juce::TextButton::textColourOffId, 0xfff3ecdb },
        { juce::TextButton::textColourOnId, 0xfff3ecdb },
        { juce::TooltipWindow::backgroundColourId, 0xff26231f },
        { juce::TooltipWindow::textColourId, 0xfff3ecdb },
        { juce::TooltipWindow::outlineColourId, 0xff5a5148 },
    };

    for (const auto& [id, argb] : cases)
        EXPECT_EQ (lookAndFeel.findColour (id).getARGB(), argb) << std::hex << id;
}

TEST_F (OrlenbyLookTest, TextButtonsDrawPanelAndOutlineUnlessGivenAColour)
{
    // Lends the look-and-feel to the button just for the snapshot and takes it back before
    // returning, so no button keeps a pointer to it.
    const auto draw = [this] (juce::TextButton& button)
    {
        button.setLookAndFeel (&lookAndFeel);
        button.setBounds (0, 0, 90, 30);
        auto shot = tolvane::testing::snapshotOf (button);
        button.setLookAndFeel (nullptr);
        return shot;
    };

    // The stock button colour is fully transparent, and a button left with it gets the panel fill
    // and an outline. Setting an opaque colour replaces the fill and drops the outline, as the
    // second half shows.
    juce::TextButton plain;
    auto shot = draw (plain);
    EXPECT_TRUE (pixelIs (shot, 45, 4, palette::panel, 4));
    EXPECT_TRUE (pixelIs (shot, 45, 0, juce::Colour (0xff5a5148), 40));

    juce::TextButton copper;
    copper.setColour (juce::TextButton::buttonColourId, palette::copper);
    shot = draw (copper);
    EXPECT_TRUE (pixelIs (shot, 45, 4, palette::copper, 4));
    EXPECT_FALSE (pixelIs (shot, 45, 0, juce::Colour (0xff5a5148), 40));
}

TEST_F (OrlenbyLookTest, MenusOpenInTheirParentElseTheTopLevel)
{
    juce::Component top, middle, target, parent;
    top.addChildComponent (middle);
    middle.addChildComponent (target);

    // An explicit parent wins over the target. Without one the search climbs from target through
    // middle to top; a target with no parent is its own top level, and no target at all gives
    // null.
    const auto options = juce::PopupMenu::Options().withTargetComponent (&target);
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (options), &top);
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (options.withParentComponent (&parent)), &parent);

    juce::Component alone;
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&alone)), &alone);
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (juce::PopupMenu::Options()), nullptr);
}

TEST_F (OrlenbyLookTest, SectionCardReturnsTheAreaBelowItsBand)
{
    juce::Image image (juce::Image::ARGB, 200, 120, true);
    juce::Graphics g (image);
    // The band takes the upper 36 px of the card: content starts at y 10 + 36 = 46 and keeps 100 -
    // 36 = 64 px of height.
    const auto content = orlenby::ui::drawSectionCard (g, { 10.0f, 10.0f, 180.0f, 100.0f }, juce::Colour (0xff8a7a3a), "OUT");

    EXPECT_EQ (content, juce::Rectangle<float> (10.0f, 46.0f, 180.0f, 64.0f));
    // pixelIs compares red, green and blue, so the empty corner further down is checked by its
    // alpha instead; the image starts out cleared to transparent.
    EXPECT_TRUE (pixelIs (image, 100, 20, juce::Colour (0xff8a7a3a), 3));
    EXPECT_TRUE (pixelIs (image, 100, 80, juce::Colour (0xffe8dfc8), 3));
    // The band's top corners are round, its bottom corners square.
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
    EXPECT_TRUE (pixelIs (image, 10, 45, juce::Colour (0xff8a7a3a), 3));
}
} // namespace
