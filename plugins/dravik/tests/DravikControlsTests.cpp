/*
 * Tests the editor's controls by sending them mouse events directly and by reading pixels from
 * snapshots. The fixture owns a real processor, so a control under test is bound to live
 * parameters and its effect can be read back there. Pixel positions are worked out from the bounds
 * each test sets, so a change to a control's layout means recalculating them. Most pixel tests
 * count or compare with a margin, because text and curves are drawn with soft edges.
 */
#include "plugins/dravik/editor/DravikLook.h"
#include "plugins/dravik/editor/DravikLookAndFeel.h"
#include "plugins/dravik/editor/Fader.h"
#include "plugins/dravik/editor/Keyboard.h"
#include "plugins/dravik/editor/Knob.h"
#include "plugins/dravik/editor/Rocker.h"
#include "plugins/dravik/editor/Surface.h"
#include "plugins/dravik/processor/DravikProcessor.h"
#include "plugins/dravik/tests/DravikTestSupport.h"
#include "shared/testing/GuiTestSupport.h"

#include <gtest/gtest.h>

using dravik::testing::countPixels;
using dravik::testing::isOrange;
using tolvane::testing::mouseAt;
using tolvane::testing::snapshotOf;

namespace
{
// Counts the gestures and value changes one parameter reports to the host.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    // Counting starts at construction, so a test sets its starting value first. The parameter is
    // held by reference and must outlive the log.
    explicit GestureLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    // The conditional picks one of the two counters, and that counter is incremented.
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changes = 0;
};

// Bright and nearly grey: this accepts light label text and rejects both the dark background and
// the strongly coloured accent.
bool isLight (juce::Colour c)
{
    return c.getBrightness() > 0.6f && c.getSaturation() < 0.2f;
}

// GuiFirst is the first base, so it is constructed before the processor and the look, which are
// members.
struct DravikControls : tolvane::testing::GuiFirst, ::testing::Test
{
    DravikProcessor processor;
    dravik::ui::LookAndFeel lookAndFeel;

    // The result is dereferenced at once, so the ID must exist in the layout.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }
};
} // namespace

TEST_F (DravikControls, RockerClickFlipsItsParameterAsOneGesture)
{
    struct Case
    {
        float start;
        float expected;
    };
    // Both directions are tried, since a rocker that merely switched on would pass the first case
    // alone.
    for (const auto c : { Case { 0.0f, 1.0f }, Case { 1.0f, 0.0f } })
    {
        auto& chorus = parameter ("syn_chorus");
        chorus.setValueNotifyingHost (c.start);
        auto rocker = dravik::ui::makeRocker (processor.parameters, "syn_chorus", "Chorus", "Off", "On");
        rocker->setBounds (0, 0, 108, 62);

        GestureLog log (chorus);
        // No mouseUp is sent: the press by itself must flip the value and also close the gesture,
        // or the count of ends stays at 0.
        rocker->mouseDown (mouseAt (*rocker, { 50.0f, 40.0f }));

        EXPECT_EQ (chorus.getValue(), c.expected) << "from " << c.start;
        EXPECT_EQ (log.begins, 1);
        EXPECT_EQ (log.ends, 1);
        EXPECT_EQ (log.changes, 1);
    }
}

TEST_F (DravikControls, RockerLightsTheHalfOfItsStateAndFollowsAutomation)
{
    auto rocker = dravik::ui::makeStaccatoRocker (processor.parameters);
    rocker->setLookAndFeel (&lookAndFeel);
    rocker->setBounds (0, 0, 84, 62);
    // 84 wide: the 84-unit group starts at 0; the body is 40 high in the 42 units under label and gap,
    // so it starts at y 21; the halves are 16 x 18 at (2, 23) and (2, 41).
    const juce::Point<int> upper { 10, 32 }, lower { 10, 50 };

    // Off lights the lower half and On the upper one; the unlit half is compared with an exact
    // colour because it is a flat fill.
    parameter ("bass_staccato").setValueNotifyingHost (0.0f);
    auto off = snapshotOf (*rocker);
    EXPECT_TRUE (isOrange (off.getPixelAt (lower.x, lower.y))) << off.getPixelAt (lower.x, lower.y).toString();
    EXPECT_EQ (off.getPixelAt (upper.x, upper.y), juce::Colour (0xff2a2a2a));

    // A change from the host (not through the rocker) shows at once.
    parameter ("bass_staccato").setValueNotifyingHost (1.0f);
    EXPECT_TRUE (rocker->isOn);
    auto on = snapshotOf (*rocker);
    EXPECT_TRUE (isOrange (on.getPixelAt (upper.x, upper.y)));
    EXPECT_EQ (on.getPixelAt (lower.x, lower.y), juce::Colour (0xff2a2a2a));
    // The look belongs to the fixture, and JUCE requires it to outlive its use by a component, so
    // each test detaches it when the drawing is done.
    rocker->setLookAndFeel (nullptr);
}

TEST_F (DravikControls, FaderLabelBreaksIntoTwoLinesAtItsFoot)
{
    // Rows of light text pixels in the top and bottom half of the 30-unit label box.
    const auto rowsWithText = [this] (const juce::String& label)
    {
        // The fader is built anew for each label with the same bounds, so the label's text is the
        // one difference between the two results.
        dravik::ui::Fader fader (processor.parameters, "syn_env", label, dravik::ui::accentColour);
        fader.setLookAndFeel (&lookAndFeel);
        fader.setBounds (0, 0, 54, 252);
        const auto image = snapshotOf (fader);
        fader.setLookAndFeel (nullptr);
        // The label box is the bottom 30 of 252 units, y 222 to 252. The two areas cover rows 222
        // to 235 and 237 to 251, leaving out row 236 between the lines.
        return std::pair { countPixels (image, { 0, 222, 54, 14 }, isLight), countPixels (image, { 0, 237, 54, 15 }, isLight) };
    };

    const auto twoLines = rowsWithText ("Env\nAmount");
    EXPECT_GT (twoLines.first, 10);
    EXPECT_GT (twoLines.second, 10);

    // A single line must sit in the upper half; text centred in the box would reach into the lower
    // area and fail the zero count.
    const auto oneLine = rowsWithText ("Level");
    EXPECT_GT (oneLine.first, 10);
    EXPECT_EQ (oneLine.second, 0);
}

TEST_F (DravikControls, FaderCapIsDrawnInItsColourAtTheValue)
{
    struct Case
    {
        juce::Colour cap;
        float value;
    };
    // The three cases pair each cap colour with a different position: bottom, top and middle.
    for (const auto c : { Case { dravik::ui::accentColour, 0.0f }, Case { dravik::ui::creamCapColour, 1.0f },
                          Case { dravik::ui::whiteCapColour, 0.5f } })
    {
        parameter ("syn_level").setValueNotifyingHost (c.value);
        dravik::ui::Fader fader (processor.parameters, "syn_level", "Level", c.cap);
        fader.setLookAndFeel (&lookAndFeel);
        fader.setBounds (0, 0, 54, 252);
        const auto image = snapshotOf (fader);
        fader.setLookAndFeel (nullptr);

        // The slider spans y 6..218; the thumb travels between 11 units from either end.
        const float capY = 6.0f + 11.0f + (1.0f - c.value) * (212.0f - 22.0f);
        // Between the grip line and the cap's top edge, right of the slot.
        const auto pixel = image.getPixelAt (27 + 9, juce::roundToInt (capY) - 5);
        // Hue tells the caps apart, while the brightness test leaves room for shading down to 70
        // percent.
        EXPECT_NEAR (pixel.getHue(), c.cap.getHue(), 0.05f) << pixel.toString() << " for " << c.cap.toString();
        EXPECT_GT (pixel.getBrightness(), c.cap.getBrightness() * 0.7f);
        // The slot (the well colour) shows where the cap is not.
        const auto away = image.getPixelAt (27, juce::roundToInt (c.value > 0.5f ? capY + 60.0f : capY - 60.0f));
        EXPECT_LT (away.getBrightness(), 0.1f);
    }
}

TEST_F (DravikControls, FaderTooltipIsTheParameterName)
{
    dravik::ui::Fader fader (processor.parameters, "str_attack", "Attack", dravik::ui::whiteCapColour);
    // The tooltip must be the parameter's full name, not the shorter label "Attack" given to the
    // fader.
    EXPECT_EQ (fader.slider.getTooltip(), "Strings Attack");
    EXPECT_TRUE (fader.slider.getProperties().contains ("cap"));
}

TEST_F (DravikControls, KnobShowsItsValueInTheAccentOnlyWhenBound)
{
    dravik::ui::Knob bound (processor.parameters, "m_volume", "Volume");
    // An ID that matches no parameter must still give a usable knob: it has no attachment, and it
    // can be laid out and painted.
    dravik::ui::Knob unbound (processor.parameters, "no_such_id", "Nothing");
    EXPECT_EQ (unbound.attachment, nullptr);

    for (auto* knob : { &bound, &unbound })
    {
        knob->setLookAndFeel (&lookAndFeel);
        knob->setBounds (0, 0, 55, 81);
    }
    // The value text occupies the bottom 15 of the knob's 81 units.
    const auto valueRows = juce::Rectangle<int> (0, 66, 55, 15);
    EXPECT_GT (countPixels (snapshotOf (bound), valueRows, isOrange), 10);
    // The count must be exactly zero, so a placeholder drawn in the accent colour would fail too.
    EXPECT_EQ (countPixels (snapshotOf (unbound), valueRows, isOrange), 0);

    for (auto* knob : { &bound, &unbound })
        knob->setLookAndFeel (nullptr);
}

TEST_F (DravikControls, KnobPointerTurnsFromTheArcStart)
{
    // At the minimum the pointer points down-left (1.25 pi clockwise from up), at the maximum down-right.
    for (const auto& [value, pointerSide] : { std::pair { 0.0f, -1 }, std::pair { 1.0f, 1 } })
    {
        parameter ("m_tune").setValueNotifyingHost (value);
        dravik::ui::Knob knob (processor.parameters, "m_tune", "Tune");
        knob.setLookAndFeel (&lookAndFeel);
        knob.setBounds (0, 0, 81, 113);
        const auto image = snapshotOf (knob);
        knob.setLookAndFeel (nullptr);

        // Slider area (0, 16, 81, 81): centre (40.5, 56.5); the body's radius is 30.5.
        const auto side = juce::Rectangle<int> (pointerSide < 0 ? 18 : 46, 60, 17, 22);
        const auto other = juce::Rectangle<int> (pointerSide < 0 ? 46 : 18, 60, 17, 22);
        EXPECT_GT (countPixels (image, side, isOrange), 5) << value;
        EXPECT_EQ (countPixels (image, other, isOrange), 0) << value;
    }
}

TEST_F (DravikControls, KnobDoubleClickReturnsToTheDefault)
{
    dravik::ui::Knob knob (processor.parameters, "kb_split", "Split");
    knob.setBounds (0, 0, 55, 96);
    // setValueNotifyingHost takes a normalised value, so key 71 is converted first: (71 - 24) /
    // (96 - 24), about 0.65.
    parameter ("kb_split").setValueNotifyingHost (parameter ("kb_split").convertTo0to1 (71.0f));
    // The slider must have left the default before the double click; otherwise finding 48
    // afterwards would prove nothing.
    ASSERT_EQ (knob.slider.getValue(), 71.0);

    knob.slider.mouseDoubleClick (mouseAt (knob.slider, { 27.0f, 30.0f }, 2));
    EXPECT_EQ (processor.parameters.getRawParameterValue ("kb_split")->load(), 48.0f);
}

TEST_F (DravikControls, UnplayableKeysNeitherSoundNorLightAndAreDimmed)
{
    juce::MidiKeyboardState state;
    dravik::ui::Keyboard keyboard (state);
    // Keys 60 to 71 are one octave with seven white keys, so at 30 units each they fill the width
    // and C starts at x 0.
    keyboard.setAvailableRange (60, 71);
    keyboard.setBounds (0, 0, 7 * 30, 100);
    keyboard.setKeyWidth (30.0f);
    keyboard.setScrollButtonsVisible (false);
    // Pure white, red and blue make an overlay easy to detect: either one would leave the pixel's
    // red and blue values unequal.
    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colours::white);
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, juce::Colours::red);
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, juce::Colours::blue);
    keyboard.isKeyPlayable = [] (int note) { return note != 64; }; // E is refused
    // The keyboard finds a key under the mouse only in a window on the desktop.
    dravik::testing::addToDesktopOffScreen (keyboard);

    // E is the third white key: x 60..90; D the second, 30..60. Low on the key, below the black keys.
    const juce::Point<float> onE { 75.0f, 90.0f }, onD { 45.0f, 90.0f };

    keyboard.mouseDown (mouseAt (keyboard, onE));
    EXPECT_FALSE (state.isNoteOn (1, 64));
    // Taken while the button is still down, so a pressed-key overlay on E would be in the picture.
    const auto pressedE = snapshotOf (keyboard).getPixelAt (75, 90);
    keyboard.mouseUp (mouseAt (keyboard, onE));

    keyboard.mouseDown (mouseAt (keyboard, onD));
    EXPECT_TRUE (state.isNoteOn (1, 62));
    // Sliding from a sounding key onto the refused one is a separate path from pressing it, and
    // must not start its note either.
    keyboard.mouseDrag (mouseAt (keyboard, onE, onD));
    EXPECT_FALSE (state.isNoteOn (1, 64));
    keyboard.mouseUp (mouseAt (keyboard, onE, onD));

    // Leaves the mouse resting on E, so the next snapshot would show a hover overlay if one were
    // drawn.
    keyboard.mouseMove (mouseAt (keyboard, onE));
    const auto image = snapshotOf (keyboard);

    // White under 0x9e141414: 255 * (1 - 0x9e / 255) + 0x14 * 0x9e / 255 = 109.
    const juce::Colour dimmed = juce::Colours::white.overlaidWith (juce::Colour (0x9e141414));
    // The pressed and the hovered picture must both show the plain dimmed key. Dimming white with
    // a neutral grey keeps red and blue equal.
    for (const auto pixel : { pressedE, image.getPixelAt (75, 90) })
    {
        EXPECT_NEAR (pixel.getRed(), dimmed.getRed(), 2) << pixel.toString();
        EXPECT_EQ (pixel.getRed(), pixel.getBlue()) << "no red or blue overlay: " << pixel.toString();
    }
    // Ties the colour computed by JUCE to the hand calculation above, so the expected value is not
    // taken on faith.
    EXPECT_NEAR (dimmed.getRed(), 109, 1);
    // A playable key keeps its own colour.
    EXPECT_GT (image.getPixelAt (15, 90).getBrightness(), 0.98f);
}

TEST_F (DravikControls, MenusOpenInTheNearestSurface)
{
    dravik::ui::Surface surface;
    juce::Component panel, button, stray;
    surface.addAndMakeVisible (panel);
    panel.addAndMakeVisible (button);

    juce::Component other;
    const auto forTarget = [] (juce::Component* target) { return juce::PopupMenu::Options().withTargetComponent (target); };

    // The button is two levels below the surface, so the search has to climb past the panel.
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (forTarget (&button)), &surface);
    // A parent set explicitly in the options wins over the surface.
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (forTarget (&button).withParentComponent (&other)), &other);
    // With no surface above it, the target itself is returned, and with no target at all the
    // result is null.
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (forTarget (&stray)), &stray);
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (juce::PopupMenu::Options()), nullptr);
}

TEST_F (DravikControls, SurfacePaintsItsOverPainterAboveTheChildren)
{
    dravik::ui::Surface surface;
    surface.setBounds (0, 0, 20, 20);
    // An opaque child as large as the surface hides what is painted beneath it, which is what
    // makes the order visible.
    struct Filled : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::green); }
    } filled;
    surface.addAndMakeVisible (filled);
    filled.setBounds (0, 0, 20, 20);
    // Three colours separate the layers: black below the child, green for the child, and red in a
    // 5 by 5 corner above it.
    surface.painter = [] (juce::Graphics& g) { g.fillAll (juce::Colours::black); };
    surface.overPainter = [] (juce::Graphics& g) { g.setColour (juce::Colours::red); g.fillRect (0, 0, 5, 5); };

    const auto image = snapshotOf (surface);
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colours::red);
    // Green here shows two things: the child covers the black painter, and the upper painter
    // touches no more than its corner.
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colours::green);
}
