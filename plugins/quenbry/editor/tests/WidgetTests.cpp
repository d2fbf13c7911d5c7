/*
 * Drives the editor's small controls one at a time with hand-made mouse events and checks the
 * parameter value, the gestures sent to the host, the menus opened and the pixels drawn. Widgets
 * that can open a learn menu are placed inside a real editor, and the menus are caught instead of
 * shown. Changes go both ways: a press has to reach the parameter, and a host change has to reach
 * the widget after the message loop has run for a moment. Colours are read away from text and
 * edges, so that a single pixel is enough.
 */
#include "plugins/quenbry/editor/ParameterControls.h"
#include "plugins/quenbry/editor/PlainButtons.h"
#include "plugins/quenbry/editor/ValueSlider.h"
#include "plugins/quenbry/editor/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace qnby;
using namespace qnby::testing;

namespace
{
const auto well = juce::Colour (0xFFFBF8F2);

struct WidgetTest : EditorFixture
{
    // Declared before the editor and therefore destroyed after it, so menus stay caught for as
    // long as the editor lives.
    CaughtMenus caught;
    std::unique_ptr<QuenbryEditor> editor { static_cast<QuenbryEditor*> (processor.createEditor()) };

    WidgetTest() { theme::currentLook = 0; }

    // Places a widget in the window, so its learn menu has an editor to open in.
    template <typename Widget>
    Widget& inEditor (Widget& widget, juce::Rectangle<int> bounds)
    {
        // The editor does not take ownership. A widget is a local of the test body, so it is
        // destroyed first and leaves its parent by itself.
        editor->addAndMakeVisible (widget);
        widget.setBounds (bounds);
        return widget;
    }
};
} // namespace

TEST_F (WidgetTest, ASwitchSegmentIsFoundFromTheXOfThePressAlone)
{
    struct Case
    {
        int x, width, options, index;
    };
    // The values fit x * options / width in whole numbers, held to the range of options: 49 * 2 /
    // 100 is 0, 50 * 2 / 100 is 1, and 200 * 3 / 90 is 6, held to 2. A negative x gives the first
    // segment, and a width of zero still gives a valid index.
    for (const auto& c : { Case { 0, 100, 2, 0 }, Case { 49, 100, 2, 0 }, Case { 50, 100, 2, 1 }, Case { 89, 90, 3, 2 },
                           Case { 0, 90, 3, 0 }, Case { 200, 90, 3, 2 }, Case { -5, 90, 3, 0 }, Case { 0, 1, 3, 0 },
                           Case { 1, 0, 2, 1 } })
        EXPECT_EQ (ui::ChoiceSwitch::indexAt (c.x, c.width, c.options), c.index) << c.x << " " << c.width << " " << c.options;

    ui::ChoiceSwitch scale (state, "pitchMinor", "SCALE", "major", "minor");
    inEditor (scale, { 0, 0, 136, 44 });
    // Only x counts, so a press at y 4 still chooses: 100 * 2 / 136 is 1.
    scale.mouseDown (mouseAt (scale, { 100.0f, 4.0f }, 1, left)); // on the label line
    EXPECT_EQ (plain ("pitchMinor"), 1.0f);
    EXPECT_EQ (scale.getSelectedIndex(), 1);

    const auto image = snapshotOf (scale);
    EXPECT_TRUE (near (pixelAt (image, 110, 22), ink));  // the chosen segment is filled
    EXPECT_EQ (pixelAt (image, 30, 22).getAlpha(), 0);   // the other one is not

    // A left press at x 10 would choose segment 0, so the value staying at 1 shows that a right
    // press only opens the menu.
    scale.mouseDown (mouseAt (scale, { 10.0f, 30.0f }, 1, right));
    ASSERT_EQ (caught.menus.size(), 1u);
    EXPECT_EQ (linesOf (caught.menus[0].menu)[0].text, "SCALE");
    EXPECT_EQ (plain ("pitchMinor"), 1.0f);

    ui::ChoiceSwitch voices (state, "voices", "", juce::StringArray { "1", "2", "3" });
    inEditor (voices, { 0, 50, 90, 21 });
    voices.mouseDown (mouseAt (voices, { 89.0f, 10.0f }, 1, left));
    // The parameter holds the index of the option, not its label: the third option, "3", is stored
    // as 2.
    EXPECT_EQ (plain ("voices"), 2.0f);
    voices.mouseDown (mouseAt (voices, { 5.0f, 10.0f }, 1, right));
    ASSERT_EQ (caught.menus.size(), 2u);
    // With no caption to name it, the menu's title is made from the options joined together.
    EXPECT_EQ (linesOf (caught.menus[1].menu)[0].text, "1 / 2 / 3");
}

TEST_F (WidgetTest, ARightPressOnASliderAsksForLearningOnceAndNeverMovesIt)
{
    ui::ValueSlider memory (state, "memory", "MEMORY");
    inEditor (memory, { 0, 0, 142, 48 });
    auto& slider = memory.getSlider();
    // The slider takes the 22 pixels below the label line. The mouse positions that follow are in
    // the slider's own coordinates, not the widget's.
    ASSERT_EQ (slider.getBounds(), juce::Rectangle<int> (0, 24, 142, 22));

    slider.mouseDown (mouseAt (slider, { 120.0f, 11.0f }, 1, right));
    // Dragged far from the press, so that a slider which followed the right button would leave 30.
    slider.mouseDrag (mouseAt (slider, { 10.0f, 11.0f }, { 120.0f, 11.0f }, right));
    slider.mouseUp (mouseAt (slider, { 10.0f, 11.0f }, { 120.0f, 11.0f }, right));
    EXPECT_EQ (plain ("memory"), 30.0f);
    ASSERT_EQ (caught.menus.size(), 1u);
    EXPECT_EQ (linesOf (caught.menus[0].menu)[0].text, "MEMORY");

    memory.mouseDown (mouseAt (memory, { 7.0f, 5.0f }, 1, right)); // the label line is no slider
    EXPECT_EQ (caught.menus.size(), 1u);

    // The track is inset by 7 pixels at both ends, 142 - 14 = 128 long, so x 135 is its last point
    // and gives the maximum of 60.
    slider.mouseDown (mouseAt (slider, { 135.0f, 11.0f }, 1, left)); // the track's end
    slider.mouseUp (mouseAt (slider, { 135.0f, 11.0f }, 1, left));
    EXPECT_EQ (plain ("memory"), 60.0f);
}

TEST_F (WidgetTest, DoubleClickAndAltClickReturnASliderToItsDefault)
{
    ui::ValueSlider memory (state, "memory", "MEMORY");
    inEditor (memory, { 0, 0, 142, 48 });
    auto& slider = memory.getSlider();

    setPlain ("memory", 50.0f);
    slider.mouseDoubleClick (mouseAt (slider, { 60.0f, 11.0f }, 2, left));
    EXPECT_EQ (plain ("memory"), 30.0f);

    setPlain ("memory", 50.0f);
    pump (30);
    // Without the alt key a press here would ask for about 10 + 93 / 128 * 50 = 46, so reading 30
    // shows that the default won over the position.
    slider.mouseDown (mouseAt (slider, { 100.0f, 11.0f }, 1, left.withFlags (juce::ModifierKeys::altModifier)));
    slider.mouseUp (mouseAt (slider, { 100.0f, 11.0f }, 1, left.withFlags (juce::ModifierKeys::altModifier)));
    EXPECT_EQ (plain ("memory"), 30.0f);
}

TEST_F (WidgetTest, TheSliderDrawsItsTrackFilledUpToTheThumb)
{
    ui::ValueSlider memory (state, "memory", "MEMORY");
    inEditor (memory, { 0, 0, 142, 48 });
    const auto image = snapshotOf (memory);

    // 30 s of 10 .. 60 puts the thumb at 7 + 0.4 * 128 = 58.2, on the track's middle line y 35.
    EXPECT_TRUE (near (pixelAt (image, 30, 35), ink));
    // The thumb's centre is at 58, so x 30 lies in the filled part and x 100 in the bare part.
    // Five pixels higher, at y 30, nothing is drawn.
    EXPECT_TRUE (near (pixelAt (image, 100, 35), track));
    EXPECT_TRUE (near (pixelAt (image, 58, 35), well));
    EXPECT_LT (pixelAt (image, 52, 35).getBrightness(), 0.8f); // the thumb's dark outline, 6 px out
    EXPECT_EQ (pixelAt (image, 100, 30).getAlpha(), 0);

    ui::ValueSlider seed (state, "seed", "SEED");
    // The inline layout puts the label to the left of the slider: 65 pixels for the label and 85
    // for the slider make the 150 of the width.
    seed.setInlineLayout (true);
    seed.setBounds (0, 0, 150, 26);
    EXPECT_EQ (seed.getSlider().getBounds(), juce::Rectangle<int> (65, 2, 85, 22));
    writeSnapshotForReview (memory, "slider-memory");
}

TEST_F (WidgetTest, AMomentaryButtonHoldsOneFromPressToReleaseInOneGesture)
{
    ui::ParamButton forget (state, "forget", "forget", true);
    inEditor (forget, { 0, 0, 70, 28 });
    GestureCounter gestures (parameter ("forget"));

    // The second release lies outside the 70 by 28 button. It has to bring the value back to 0 as
    // well, or the parameter would stay held.
    for (const auto release : { juce::Point<float> (30.0f, 14.0f), juce::Point<float> (-40.0f, 90.0f) })
    {
        // Only the values are cleared between passes; the gesture counts run on, which is why both
        // are 2 at the end.
        gestures.values.clear();
        forget.mouseDown (mouseAt (forget, { 30.0f, 14.0f }, 1, left));
        EXPECT_EQ (plain ("forget"), 1.0f);
        forget.mouseUp (mouseAt (forget, release, { 30.0f, 14.0f }, left));
        EXPECT_EQ (plain ("forget"), 0.0f);
        EXPECT_EQ (gestures.values, (std::vector<float> { 1.0f, 0.0f }));
    }
    EXPECT_EQ (gestures.begun, 2);
    EXPECT_EQ (gestures.ended, 2);
}

TEST_F (WidgetTest, AToggleFlipsAsOneGestureAndFollowsTheHost)
{
    ui::ParamButton freeze (state, "freeze", "freeze", false);
    inEditor (freeze, { 0, 0, 70, 28 });
    GestureCounter gestures (parameter ("freeze"));

    freeze.mouseDown (mouseAt (freeze, { 30.0f, 14.0f }, 1, left));
    freeze.mouseUp (mouseAt (freeze, { 30.0f, 14.0f }, 1, left));
    EXPECT_EQ (plain ("freeze"), 1.0f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);
    // x 5 lies left of the text, so the pixel shows the button's fill and not a letter.
    EXPECT_TRUE (near (pixelAt (snapshotOf (freeze), 5, 14), ink));

    setPlain ("freeze", 0.0f);
    // The host's change reaches the button through the message loop, so it has to run before the
    // state is read.
    pump (40);
    EXPECT_FALSE (freeze.isOn());
    EXPECT_EQ (pixelAt (snapshotOf (freeze), 5, 14).getAlpha(), 0);
}

TEST_F (WidgetTest, AChipRedrawsWhenTheHostChangesItsParameter)
{
    ui::ParamChip halo (state, "halo", "halo", 0xFF8F7FC6);
    inEditor (halo, { 0, 0, 42, 20 });
    const auto off = pixelAt (snapshotOf (halo), 4, 10);
    EXPECT_EQ (off.getAlpha(), 0);

    setPlain ("halo", 1.0f);
    pump (40);
    const auto on = pixelAt (snapshotOf (halo), 4, 10);
    EXPECT_TRUE (halo.isOn());
    // 0x29 is 41 of 255, a tint of about 16 percent.
    EXPECT_NEAR (on.getAlpha(), 0x29, 2);
    // At alpha 41 one stored step stands for about 255 / 41 = 6 steps of full colour, so
    // recovering the colour needs this wide tolerance.
    EXPECT_TRUE (near (on.withAlpha (1.0f), juce::Colour (0xFF8F7FC6), 12)); // 8-bit premultiplied tint

    // The chip acts on the press, so no release is sent.
    halo.mouseDown (mouseAt (halo, { 10.0f, 10.0f }, 1, left));
    EXPECT_EQ (plain ("halo"), 0.0f);
    writeSnapshotForReview (halo, "chip-halo");
}

TEST_F (WidgetTest, MiniTogglesActOnALeftPressAndFrameButtonsOnALeftReleaseInside)
{
    bool on = false;
    int clicks = 0;
    // The toggle keeps no state of its own here: it asks the first function whether it is on and
    // calls the second to flip it.
    ui::MiniToggle mute ("M", [&on] { return on; }, [&on] { on = ! on; });
    mute.setBounds (0, 0, 17, 17);
    mute.mouseDown (mouseAt (mute, { 8.0f, 8.0f }, 1, right)); // the window's settings menu, not the toggle
    EXPECT_FALSE (on);
    mute.mouseDown (mouseAt (mute, { 8.0f, 8.0f }, 1, left));
    EXPECT_TRUE (on);
    EXPECT_TRUE (near (pixelAt (snapshotOf (mute), 8, 3), ink));

    ui::FrameButton next (">", [&clicks] { ++clicks; });
    next.setBounds (0, 0, 28, 28);
    // Pixel 27 is the last one inside the 28 wide button and 28 the first one outside. With the
    // right-button release ignored too, one click is left of three releases.
    next.mouseUp (mouseAt (next, { 27.0f, 27.0f }, 1, left));
    next.mouseUp (mouseAt (next, { 28.0f, 10.0f }, 1, left));
    next.mouseUp (mouseAt (next, { 14.0f, 14.0f }, 1, right));
    EXPECT_EQ (clicks, 1);

    const auto image = snapshotOf (next);
    EXPECT_TRUE (near (pixelAt (image, 16, 14), ink));  // the chevron's point at cx + 2.5
    EXPECT_EQ (pixelAt (image, 9, 14).getAlpha(), 0);
}

TEST_F (WidgetTest, EachLookDrawsTheWidgetsInItsOwnColours)
{
    for (int look = 0; look < 3; ++look)
    {
        // Declared before the widgets, so they are destroyed first and detach from a panel that
        // still exists.
        juce::Component panel;
        panel.setBounds (0, 0, 420, 60);
        panel.getProperties().set ("qnbyLook", look);
        ui::ValueSlider memory (state, "memory", "MEMORY");
        ui::ParamButton freeze (state, "freeze", "freeze", false);
        ui::ParamChip limit (state, "limit", "limit", 0xFFA83428);
        ui::ChoiceSwitch scale (state, "pitchMinor", "SCALE", "major", "minor");
        panel.addAndMakeVisible (memory);
        panel.addAndMakeVisible (freeze);
        panel.addAndMakeVisible (limit);
        panel.addAndMakeVisible (scale);
        memory.setBounds (0, 6, 142, 48);
        freeze.setBounds (150, 16, 70, 28);
        limit.setBounds (228, 20, 49, 20);
        scale.setBounds (284, 6, 136, 44);

        // Always a different look from the panel's: 0 gives 2, 1 gives 0, 2 gives 1. A widget that
        // drew with the global instead of the panel's property would get the wrong colours.
        theme::currentLook = (look + 2) % 3;
        const auto image = snapshotOf (panel);
        writeSnapshotForReview (panel, "widgets-look" + juce::String (look));
        const auto& p = theme::palette (look);
        // Panel coordinates: the memory slider sits at y 6 and its track's middle line is 35 below
        // that.
        EXPECT_TRUE (near (pixelAt (image, 100, 6 + 35), p[8])) << look;      // the slider's track
        EXPECT_TRUE (near (pixelAt (image, 284 + 4, 6 + 30), p[4])) << look; // the chosen segment, left of its text
    }
}
