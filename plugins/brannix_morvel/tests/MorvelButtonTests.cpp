/*
 * Tests the editor's button and the helpers around it: clicks, icon drawing, number texts, the
 * effect menu and hue lookup. The fixture joins the processor made by its base class with the
 * themes in one UiContext, which the buttons and the hue checks share; tests pick a theme by
 * setting the processor's look. Drawing is judged by the alpha or colour of chosen pixels on a
 * transparent image, so the tests depend on exact sizes and positions.
 */
#include "plugins/brannix_morvel/editor/MorvelButton.h"
#include "plugins/brannix_morvel/processor/MorvelProcessor.h"
#include "plugins/brannix_morvel/tests/MorvelTestSupport.h"
#include "shared/testing/GuiTestSupport.h"

#include <gtest/gtest.h>

using morvel::testing::MorvelFixture;
using morvel::ui::Button;
using tolvane::testing::mouseAt;

namespace
{
class MorvelButtonTest : public MorvelFixture
{
protected:
    void SetUp() override
    {
        // The base class has to run first, since the context keeps a raw pointer to the processor
        // it sets up.
        MorvelFixture::SetUp();
        context = { processor.get(), morvel::theme::getThemes() };
    }

    // What a button draws on a transparent ground.
    static juce::Image drawn (Button& button)
    {
        // At scale 1 a pixel of the image has the same coordinates as in the button, which the
        // fixed positions in the tests rely on.
        return button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    }

    // The faintest alpha counts, so a result of 0 means that nothing was drawn.
    static int paintedPixels (const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return count;
    }

    morvel::ui::UiContext context;
};
} // namespace

TEST_F (MorvelButtonTest, ClicksOnlyOnAReleaseInsideAnEnabledButton)
{
    // The parent is there so that a case can disable it: a JUCE component counts as enabled only
    // if its parents are too.
    juce::Component parent;
    parent.setBounds (0, 0, 100, 100);
    Button button (context, Button::framed, 0, "copy");
    parent.addAndMakeVisible (button);
    button.setBounds (10, 10, 60, 30);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    EXPECT_FALSE (button.getWantsKeyboardFocus());

    struct Case
    {
        const char* name;
        juce::Point<float> release;
        bool buttonEnabled, parentEnabled;
        int clicks;
    };
    // Positions are relative to the button, which is 60 by 30. Its right edge is exclusive, so x =
    // 60 is already outside, as is y = -1 above it. The disabled cases release inside, so only the
    // enabled state can hold the click back.
    const Case cases[] = {
        { "inside", { 30.0f, 15.0f }, true, true, 1 },
        { "dragged out to the right", { 60.0f, 15.0f }, true, true, 0 },
        { "dragged above", { 30.0f, -1.0f }, true, true, 0 },
        { "disabled", { 30.0f, 15.0f }, false, true, 0 },
        { "disabled parent", { 30.0f, 15.0f }, true, false, 0 },
    };
    for (const auto& c : cases)
    {
        clicks = 0;
        // Both flags are set for every case, so none inherits a disabled state from the one
        // before.
        button.setEnabled (c.buttonEnabled);
        parent.setEnabled (c.parentEnabled);
        button.mouseDown (mouseAt (button, { 30.0f, 15.0f }));
        EXPECT_EQ (clicks, 0) << c.name << ": a press does nothing";
        button.mouseUp (mouseAt (button, c.release, { 30.0f, 15.0f }));
        EXPECT_EQ (clicks, c.clicks) << c.name;
    }
}

TEST_F (MorvelButtonTest, IconsAndKindsDraw)
{
    processor->look = 0;
    // Neither number may draw anything; a single faint pixel fails the test.
    for (const int icon : { 0, 13 })
    {
        juce::Image image (juce::Image::ARGB, 32, 32, true);
        juce::Graphics g (image);
        morvel::ui::drawIcon (g, icon, { 0.0f, 0.0f, 32.0f, 32.0f }, juce::Colours::black, 2.0f);
        int painted = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                painted += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        EXPECT_EQ (painted, 0) << "icon " << icon;
    }

    // The add icon is a cross through the middle of its grid, the close icon crosses the corners.
    juce::Image add (juce::Image::ARGB, 32, 32, true);
    {
        juce::Graphics g (add);
        morvel::ui::drawIcon (g, 7, { 0.0f, 0.0f, 32.0f, 32.0f }, juce::Colours::black, 2.0f);
    }
    // The first two points lie on the upright and the level arm through the middle at 16. The
    // third is on the diagonal, where the add icon must be empty, so a close icon drawn by mistake
    // would fail.
    EXPECT_GT (add.getPixelAt (16, 6).getAlpha(), 128);
    EXPECT_GT (add.getPixelAt (6, 16).getAlpha(), 128);
    EXPECT_EQ (add.getPixelAt (9, 9).getAlpha(), 0);

    Button narrow (context, Button::framed, 9, "presets");
    narrow.setBounds (0, 0, 12, 30);
    EXPECT_GT (paintedPixels (drawn (narrow)), 0) << "the frame, without a visible text or icon";

    // A segment that is on draws its text in the panel colour on ink; off, the custom colour.
    Button segment (context, Button::segment, 0, "carnage");
    segment.setBounds (0, 0, 48, 30);
    segment.on = true;
    // The pixel sits near the corner, away from the text, so it shows the segment's ground: opaque
    // when on, fully clear when off.
    EXPECT_EQ (drawn (segment).getPixelAt (2, 2).getARGB(), 0xff2b2622u);
    segment.on = false;
    EXPECT_EQ (drawn (segment).getPixelAt (2, 2).getAlpha(), 0);

    // Disabled, a circle's outline fades to 35 % of its alpha.
    Button circle (context, Button::circle, 2, {});
    circle.setBounds (0, 0, 32, 32);
    // The top middle of a 32 pixel circle, where the outline passes.
    const int enabledAlpha = drawn (circle).getPixelAt (16, 1).getAlpha();
    circle.setEnabled (false);
    const int disabledAlpha = drawn (circle).getPixelAt (16, 1).getAlpha();
    // Guards the next check, which an outline that was not drawn would pass with 0 against 0. From
    // an alpha of 41, the faded value would be about 14, and an unfaded outline misses that by
    // about 27, well over the tolerance of 12.
    EXPECT_GT (enabledAlpha, 40);
    EXPECT_NEAR (disabledAlpha, enabledAlpha * 0.35, 12);
}

TEST_F (MorvelButtonTest, TextsMenusAndHues)
{
    struct Seconds
    {
        float value;
        const char* text;
    };
    // The decimals follow the value before rounding: 0.999 is below 1, gets two and rounds to
    // "1.00 s", while 1.0 itself gets one.
    for (const auto& c : { Seconds { 0.999f, "1.00 s" }, Seconds { 1.0f, "1.0 s" }, Seconds { 0.35f, "0.35 s" }, Seconds { 1.5f, "1.5 s" } })
        EXPECT_EQ (morvel::ui::formatSeconds (c.value), c.text) << c.value;

    // A three-byte UTF-8 character, not the ASCII hyphen, so a text written with "-" would not
    // match.
    const auto minus = juce::String::fromUTF8 ("\xe2\x88\x92");
    struct Signed
    {
        float value;
        juce::String text;
    };
    // The sign follows the rounded number: -0.04 rounds to zero and must show neither minus nor
    // plus.
    for (const auto& c : { Signed { 1.5f, "+1.5" }, Signed { -0.3f, minus + "0.3" }, Signed { -0.04f, "0.0" }, Signed { 0.04f, "0.0" } })
        EXPECT_EQ (morvel::ui::formatSigned (c.value), c.text) << c.value;

    // Item IDs are the effect type plus one, as PopupMenu keeps 0 for no choice. The filter
    // refuses type 5, so the item with ID 6 is the one expected to be disabled. The -1 matches no
    // type, so nothing is ticked.
    const auto menu = morvel::ui::makeEffectTypeMenu (nullptr, -1, [] (int type) { return type != 5; });
    int headers = 0, items = 0, ticked = 0;
    std::set<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
        {
            ++headers;
            continue;
        }
        ++items;
        ids.insert (item.itemID);
        ticked += item.isTicked ? 1 : 0;
        EXPECT_EQ (item.isEnabled, item.itemID != 6) << item.text;
    }
    EXPECT_EQ (headers, 6);
    EXPECT_EQ (items, 16);
    // Sixteen different IDs with 1 as the lowest and 16 as the highest can only be 1 to 16 without
    // gaps or repeats.
    EXPECT_EQ (ids.size(), 16u);
    EXPECT_EQ (*ids.begin(), 1);
    EXPECT_EQ (*ids.rbegin(), 16);
    EXPECT_EQ (ticked, 0);

    // Mirror indices outside the layout take its ends.
    processor->look = 2;
    // Must be the theme the look above selects, since the context's colours are compared with this
    // one's.
    const auto& signal = context.themes->get (2);
    EXPECT_EQ (context.hueColour (-1), signal.hueColour (processor->getMirrorAngle (0)));
    EXPECT_EQ (context.hueColour (16), signal.hueColour (processor->getMirrorAngle (15)));
    // If both ends had the same angle, the two checks above could not tell which end an index was
    // moved to.
    EXPECT_NE (processor->getMirrorAngle (0), processor->getMirrorAngle (15));
}
