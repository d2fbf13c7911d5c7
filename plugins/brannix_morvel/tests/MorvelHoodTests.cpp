/*
 * Checks the hood, the panel beside the mirror view with the slot rows, heat, glide and tail
 * settings, presets, clipboard and undo buttons. Tests send mouse events or menu results straight
 * to the panel's parts, then compare the processor's rack, settings and undo count with what the
 * panel shows. A change made directly on the processor shows after panel.refresh(), while the
 * panel's own actions are expected to show at once. Button messages run on real time, so those
 * tests pump the message loop and measure milliseconds.
 */
#include "plugins/brannix_morvel/editor/MorvelEditor.h"
#include "plugins/brannix_morvel/processor/MorvelParameters.h"
#include "plugins/brannix_morvel/processor/MorvelPresetFiles.h"
#include "plugins/brannix_morvel/processor/MorvelProcessor.h"
#include "plugins/brannix_morvel/tests/MorvelEditorTestSupport.h"
#include "plugins/brannix_morvel/tests/MorvelTestSupport.h"
#include "shared/platform/DefaultApplication.h"
#include "shared/platform/ManualExport.h"
#include "shared/testing/CutPresetFiles.h"
#include "shared/testing/GuiTestSupport.h"

#include <gtest/gtest.h>

using morvel::testing::MorvelFixture;
using morvel::ui::HoodPanel;
using morvel::testing::linesOf;
using tolvane::testing::mouseAt;
using tolvane::testing::pump;
using tolvane::testing::snapshotOf;

namespace
{
// Counts begin and end gestures of one host parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Values are of no interest here, only where a drag begins and ends.
    void parameterValueChanged (int, float) override {}
    // The condition picks the counter itself, not its value, so the increment lands in the right
    // member.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    int begins = 0, ends = 0;
};

// Adds the helpers the panel tests share. TearDown closes menus left open and removes the chooser
// replacement, because the tests' replacements refer to local variables that are gone by then.
class MorvelHoodTest : public MorvelFixture
{
protected:
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        tolvane::platform::setChooserLauncherForTesting ({});
    }

    void setSlotCount (int count) { morvel::testing::setSlotCount (*processor, count); }

    // Packs the current state again with one attribute changed. The processor itself stays as it
    // was until the result is handed to setStateInformation().
    juce::MemoryBlock stateWith (const juce::String& attribute, const juce::String& value)
    {
        const auto block = stateOf (*processor);
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        xml->setAttribute (attribute, value);
        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary (*xml, changed);
        return changed;
    }

    // Calls the component's mouse methods directly, so it works without a window on screen.
    void click (juce::Component& c, juce::Point<float> at)
    {
        c.mouseDown (mouseAt (c, at));
        c.mouseUp (mouseAt (c, at));
    }

    juce::File presetFolder() { return morvel::presetFolderAfterMigration(); }
};

// Runs the message loop until `milliseconds` of real time have passed since `start`.
void pumpUntil (juce::uint32 start, juce::uint32 milliseconds)
{
    // The counter is unsigned, so the difference stays right even when it wraps past its largest
    // value.
    while (juce::Time::getMillisecondCounter() - start < milliseconds)
        pump (10);
}

// Runs the message loop until the button reads the text (at most 3 s); the milliseconds since start.
juce::uint32 pumpUntilText (morvel::ui::Button& button, const juce::String& text, juce::uint32 start)
{
    // The 3 s limit turns a text that never comes into a failed check instead of a test that
    // hangs.
    while (button.getText() != text && juce::Time::getMillisecondCounter() - start < 3000)
        pump (5);
    return juce::Time::getMillisecondCounter() - start;
}

// Compares channel by channel and ignores alpha; the tolerance absorbs blending at drawn edges.
bool near (juce::Colour a, juce::Colour b, int tolerance = 12)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

TEST_F (MorvelHoodTest, HoodOpensAndClosesTheWindow)
{
    {
        // In a scope of its own, so this window has gone before the state changes and a second one
        // is built from it.
        MorvelEditor editor (*processor);
        EXPECT_EQ (editor.getWidth(), 1200) << "the hood is open by default";
        EXPECT_EQ (editor.getHeight(), 640);
        EXPECT_TRUE (editor.getHoodPanel().isVisible());
        EXPECT_EQ (editor.getHoodPanel().getBounds(), juce::Rectangle<int> (520, 0, 680, 640));
        EXPECT_EQ (editor.getHoodButton().getBounds(), juce::Rectangle<int> (472, 24, 32, 32));
        EXPECT_EQ (editor.getHoodButton().icon, 10);
        EXPECT_EQ (editor.getHoodButton().getTitle(), "Close the hood");
    }

    // Closes the hood the way a saved session would. Both temporary blocks live until the end of
    // the statement, so the pointer taken from the first stays valid during the call.
    processor->setStateInformation (stateWith ("hood", "0").getData(), (int) stateWith ("hood", "0").getSize());
    ASSERT_FALSE (processor->hoodOpen.load());
    MorvelEditor editor (*processor);
    // Any place but the origin will do: a resize that moved the window back to 0, 0 would be
    // noticed.
    editor.setTopLeftPosition (30, 40);
    auto& hood = editor.getHoodButton();
    // Opening the hood changes several things at once: window width, panel visibility, icon, title
    // and the processor's flag. They must agree, whichever way the hood was toggled.
    auto check = [&] (bool open)
    {
        EXPECT_EQ (editor.getWidth(), open ? 1200 : 520);
        EXPECT_EQ (editor.getHeight(), 640);
        EXPECT_EQ (editor.getHoodPanel().isVisible(), open);
        EXPECT_EQ (hood.icon, open ? 10 : 11);
        EXPECT_EQ (hood.getTitle(), open ? "Close the hood" : "Open the hood");
        EXPECT_EQ (processor->hoodOpen.load(), open);
        EXPECT_EQ (editor.getPosition(), juce::Point<int> (30, 40)) << "the window keeps its place";
    };
    check (false);
    click (hood, { 16.0f, 16.0f });
    check (true);
    editor.getEye().handleMenuResult (5); // the mirror menu's hood item
    check (false);
    // Opened with the button and closed from the menu: both work on the same flag, so they can be
    // mixed.
    click (hood, { 16.0f, 16.0f });
    editor.getEye().handleMenuResult (5);
    check (false);

    // Closed, nothing of the panel shows: the window's right edge is the mirror's background.
    EXPECT_EQ (snapshotOf (editor).getWidth(), 520);
}

TEST_F (MorvelHoodTest, PanelLayoutAtTheFixedSize)
{
    MorvelEditor editor (*processor);
    auto& panel = editor.getHoodPanel();
    struct Case
    {
        const char* name;
        juce::Rectangle<int> got, expected;
    };
    // The places are relative to the panel, which itself begins at x = 520 in the window.
    const Case cases[] = {
        { "undo", panel.undoButton.getBounds(), { 246, 24, 32, 32 } },
        { "redo", panel.redoButton.getBounds(), { 284, 24, 32, 32 } },
        { "heat bar", panel.getHeatBarArea(), { 390, 37, 80, 6 } },
        { "manual", panel.manualButton.getBounds(), { 616, 24, 32, 32 } },
        { "auto", panel.heatButtons[0]->getBounds(), { 200, 540, 48, 30 } },
        { "soft", panel.heatButtons[1]->getBounds(), { 248, 540, 48, 30 } },
        { "med", panel.heatButtons[2]->getBounds(), { 296, 540, 48, 30 } },
        { "carnage", panel.heatButtons[3]->getBounds(), { 344, 540, 48, 30 } },
        { "glide", panel.glideSlider.getBounds(), { 200, 578, 90, 40 } },
        { "tail", panel.tailSlider.getBounds(), { 302, 578, 90, 40 } },
        { "previous", panel.previousButton.getBounds(), { 412, 540, 30, 30 } },
        { "presets", panel.presetsButton.getBounds(), { 448, 540, 164, 30 } },
        { "next", panel.nextButton.getBounds(), { 618, 540, 30, 30 } },
        { "copy", panel.copyButton.getBounds(), { 412, 578, 74, 30 } },
        { "paste", panel.pasteButton.getBounds(), { 492, 578, 74, 30 } },
        { "unlock", panel.unlockButton.getBounds(), { 572, 578, 76, 30 } },
        { "keep effects", panel.keepFxButton.getBounds(), { 32, 540, 148, 20 } },
        { "keep order", panel.keepOrderButton.getBounds(), { 32, 592, 148, 20 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.got, c.expected) << c.name;

    // The steps are 92, 93 and 93 px, so each place is listed instead of being computed from a
    // fixed distance.
    const int sliderX[] = { 190, 282, 375, 468 };
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (panel.getRow (0).getSlider (k).getBounds(), juce::Rectangle<int> (sliderX[k], 8, 80, 40)) << k;

    setSlotCount (6);
    panel.refresh();
    // The add button sits below the last row and moves 56 px with each slot: 435 - 267 = 168 = 3 x
    // 56. At six slots it is also disabled.
    EXPECT_EQ (panel.addButton.getY(), 435);
    EXPECT_FALSE (panel.addButton.isEnabled());
    setSlotCount (3);
    panel.refresh();
    EXPECT_EQ (panel.addButton.getY(), 267);
    EXPECT_TRUE (panel.addButton.isEnabled());
    EXPECT_FALSE (panel.getRow (3).isVisible());
    EXPECT_TRUE (panel.getRow (2).isVisible());

    // The add menu offers what the rack can take: a type it holds twice is greyed.
    const auto rack = processor->getRack();
    for (const auto& line : linesOf (panel.buildAddMenu()))
    {
        if (! line.header)
        {
            // Menu ids are the type plus one, because JUCE returns 0 when a menu closes without a
            // choice. The greying is compared with canAddType(), so menu and rack rules can't
            // drift apart.
            EXPECT_EQ (line.enabled, morvel::canAddType (rack, line.id - 1)) << line.text;
        }
    }
}

TEST_F (MorvelHoodTest, InformationLineHeatAndSliderTexts)
{
    // The line uses a true minus sign and a middle dot. Given as UTF-8 bytes, they don't depend on
    // how the compiler reads this source file.
    const auto minus = juce::String::fromUTF8 ("\xe2\x88\x92");
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    struct Case
    {
        int slots;
        double bpm;
        float match, limiter;
        int seed;
        juce::String expected;
    };
    // The edge cases are in the rounding: 99.6 bpm reads 100, -0.04 dB becomes 0.0 without a
    // minus, and -1.26 dB becomes 1.3 with one. The seed is shown as eight hex digits of its 32
    // bits, so 42 reads 0000002A and -1 reads FFFFFFFF.
    const Case cases[] = {
        { 4, 120.0, 1.5f, 0.0f, 42,
          "4 effects" + dot + "8 mirrors" + dot + "120 bpm" + dot + "loudness +1.5 dB" + dot + "limiter 0.0 dB" + dot + "seed 0000002A" },
        { 3, 99.6, -3.0f, -0.04f, 0,
          "3 effects" + dot + "6 mirrors" + dot + "100 bpm" + dot + "loudness " + minus + "3.0 dB" + dot + "limiter 0.0 dB" + dot
              + "seed 00000000" },
        { 6, 140.0, 0.0f, -1.26f, -1,
          "6 effects" + dot + "12 mirrors" + dot + "140 bpm" + dot + "loudness 0.0 dB" + dot + "limiter " + minus + "1.3 dB" + dot
              + "seed FFFFFFFF" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (HoodPanel::formatInfoLine (c.slots, c.bpm, c.match, c.limiter, c.seed), c.expected);

    setSlotCount (4);
    // Set before the editor is built, since the text is checked without a refresh in between.
    processor->tempoBpm = 120.0;
    processor->matchGainDb = 1.5f;
    MorvelEditor editor (*processor);
    auto& panel = editor.getHoodPanel();
    EXPECT_TRUE (panel.infoText().startsWith ("4 effects" + dot + "8 mirrors" + dot + "120 bpm" + dot + "loudness +1.5 dB"));

    // Heat modes shown exactly, and drawn: the bar fills with the accent from its left.
    processor->look = 0;
    // The colours of look 0, chosen just above.
    const auto accent = juce::Colour (0xffa8452e), track = juce::Colour (0xffd8cfc0);
    const auto bar = panel.getHeatBarArea();
    struct HeatCase
    {
        int mode;
        float heat;
        bool leftLit, rightLit;
    };
    // The bar is 80 px wide and is sampled 10 px from each end. At half heat the fill reaches 40
    // px, so the left sample is lit and the right one still shows the track.
    for (const auto& c : { HeatCase { 1, 0.0f, false, false }, HeatCase { 2, 0.5f, true, false }, HeatCase { 3, 1.0f, true, true } })
    {
        panel.heatButtons[(size_t) c.mode]->mouseUp (mouseAt (*panel.heatButtons[(size_t) c.mode], { 5.0f, 5.0f }));
        EXPECT_EQ (processor->getSettings().heatMode, c.mode);
        EXPECT_FLOAT_EQ (panel.shownHeat(), c.heat);
        EXPECT_TRUE (panel.heatButtons[(size_t) c.mode]->on);
        const auto image = snapshotOf (panel);
        EXPECT_TRUE (near (image.getPixelAt (bar.getX() + 10, bar.getCentreY()), c.leftLit ? accent : track)) << c.mode;
        EXPECT_TRUE (near (image.getPixelAt (bar.getRight() - 10, bar.getCentreY()), c.rightLit ? accent : track)) << c.mode;
    }
    // The loop ended on mode 3, so its button carries the accent and the first one the ordinary
    // colour.
    EXPECT_EQ (panel.heatButtons[3]->colour, accent.getARGB());
    EXPECT_EQ (panel.heatButtons[0]->colour, 0xff2b2622u);

    const int undo = processor->getUndoCount();
    struct SliderCase
    {
        morvel::ui::ValueSlider* slider;
        float x;
        const char* text;
        float seconds;
    };
    // Presses each end of both sliders, which gives the limits of the settings. Short times are
    // written with two decimals and long ones with one.
    for (const auto& c : { SliderCase { &panel.glideSlider, 0.0f, "0.05 s", 0.05f }, SliderCase { &panel.glideSlider, 1.0f, "6.0 s", 6.0f },
                           SliderCase { &panel.tailSlider, 0.0f, "0.10 s", 0.1f }, SliderCase { &panel.tailSlider, 1.0f, "10.0 s", 10.0f } })
    {
        auto& s = *c.slider;
        // The track is inset by 6 px on both sides, so on a 90 px slider it runs from 6 to 84.
        const float px = 6.0f + c.x * (float) (s.getWidth() - 12);
        s.mouseDown (mouseAt (s, { px, 30.0f }));
        s.mouseUp (mouseAt (s, { px, 30.0f }));
        const auto settings = processor->getSettings();
        // The tolerance is relative, a ten-thousandth of the expected time, because the limits
        // range from 0.05 to 10 s.
        EXPECT_NEAR (&s == &panel.glideSlider ? settings.glide : settings.tail, c.seconds, c.seconds * 1e-4f);
        EXPECT_EQ (s.getValueText(), c.text);
        EXPECT_NEAR (s.getValue(), c.x, 1e-4f);
    }
    // y = 4 is on the label strip, where a click on a slot's slider would lock the knob. These two
    // sliders have no lock.
    panel.glideSlider.mouseDown (mouseAt (panel.glideSlider, { 45.0f, 4.0f }));
    EXPECT_EQ (processor->getUndoCount(), undo) << "settings are not undoable, and GLIDE's label locks nothing";
    EXPECT_FALSE (panel.glideSlider.isLocked());
}

TEST_F (MorvelHoodTest, SliderDragIsOneUndoStepAndOneGesture)
{
    setSlotCount (4);
    // A knob already locked would turn the first label click below into an unlock.
    processor->unlockAll();
    MorvelEditor editor (*processor);
    auto& panel = editor.getHoodPanel();
    auto& slider = panel.getRow (1).getSlider (2);

    GestureCounter gestures;
    auto* parameter = processor->getValueTreeState().getParameter (morvel::slotValueParamId (1, 2));
    ASSERT_NE (parameter, nullptr);
    // Listens to the host's parameter and not to the slider, so the gestures counted are those a
    // host would record.
    parameter->addListener (&gestures);

    const int undo = processor->getUndoCount();
    const float width = (float) slider.getWidth();
    // x = 6 is the very start of the track, so the press alone sets the value to 0.
    slider.mouseDown (mouseAt (slider, { 6.0f, 30.0f }));
    EXPECT_FLOAT_EQ (processor->getRack().slots[1].values[2], 0.0f) << "the press jumps the value";
    // Drags over half the track in 20 steps: the last x is 6 + 68 x 20 / 40 = 40, the middle of
    // the 80 px slider, hence 0.5.
    for (int i = 1; i <= 20; ++i)
        slider.mouseDrag (mouseAt (slider, { 6.0f + (width - 12.0f) * (float) i / 40.0f, 30.0f }, { 6.0f, 30.0f }));
    EXPECT_NEAR (processor->getRack().slots[1].values[2], 0.5f, 1e-5f);
    EXPECT_NEAR (parameter->getValue(), 0.5f, 1e-5f) << "the host sees every step";
    slider.mouseUp (mouseAt (slider, { width / 2.0f, 30.0f }, { 6.0f, 30.0f }));
    // One press, 20 drags and one release together add a single step.
    EXPECT_EQ (processor->getUndoCount(), undo + 1);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    // The counter is a local object, so it must leave the parameter's listener list before it is
    // destroyed.
    parameter->removeListener (&gestures);

    // The label strip locks the knob, one undo step a click.
    slider.mouseDown (mouseAt (slider, { 10.0f, 5.0f }));
    EXPECT_TRUE (processor->getRack().slots[1].knobLocks[2]);
    EXPECT_EQ (processor->getUndoCount(), undo + 2);
    slider.mouseDown (mouseAt (slider, { 10.0f, 5.0f }));
    EXPECT_FALSE (processor->getRack().slots[1].knobLocks[2]);
    EXPECT_EQ (processor->getUndoCount(), undo + 3);
}

TEST_F (MorvelHoodTest, RowsShowTheirSlot)
{
    setSlotCount (3);
    // setSlotType() returns false when the slot already has the type, so that case is accepted as
    // well.
    ASSERT_TRUE (processor->setSlotType (0, 1) || processor->getRack().slots[0].type == 1); // Crusher
    MorvelEditor editor (*processor);
    auto& panel = editor.getHoodPanel();
    auto& row = panel.getRow (0);
    EXPECT_FALSE (row.removeButton.isEnabled()) << "three slots stay";

    // This type leaves its fourth knob unused, and the slider shows a dash in place of a value.
    auto& unused = row.getSlider (3);
    EXPECT_FALSE (unused.isInUse());
    EXPECT_EQ (unused.getValueText(), juce::String::fromUTF8 ("\xe2\x80\x94"));
    const int undo = processor->getUndoCount();
    const float before = processor->getRack().slots[0].values[3];
    // One press on the track and one on the label strip: the first must not move the value, the
    // second must not lock the knob.
    unused.mouseDown (mouseAt (unused, { 40.0f, 30.0f }));
    unused.mouseDown (mouseAt (unused, { 10.0f, 5.0f }));
    EXPECT_EQ (processor->getUndoCount(), undo) << "an unused knob takes no click";
    EXPECT_EQ (processor->getRack().slots[0].values[3], before);
    // Drawn: no thumb on its track (the well-coloured disc of a slider in use).
    processor->look = 0;
    panel.refresh();
    const auto used = snapshotOf (row.getSlider (0));
    const auto empty = snapshotOf (unused);
    const auto well = juce::Colour (0xfffbf8f2);
    // Where the thumb is drawn: the 6 px inset plus the value times the 68 px of track.
    const float thumbX = 6.0f + 68.0f * row.getSlider (0).getValue();
    EXPECT_TRUE (near (used.getPixelAt ((int) thumbX, 33), well, 20));
    // An unused slider gives no hint where a wrongly drawn thumb would be, so the track is sampled
    // along its length.
    for (int x = 8; x < 74; x += 4)
        EXPECT_FALSE (near (empty.getPixelAt (x, 33), well, 8)) << x;

    setSlotCount (4);
    panel.refresh();
    EXPECT_TRUE (row.removeButton.isEnabled());

    // Drive has one flavour: no variant zone; Filter has three.
    processor->setSlotType (1, 0);
    processor->setSlotType (2, 2);
    panel.refresh();
    // The same point, (100, 40), is the variant zone in the next row and nothing in this one,
    // because the type has a single variant.
    EXPECT_EQ (panel.getRow (1).zoneAt ({ 100, 40 }), morvel::ui::Row::none);
    EXPECT_EQ (panel.getRow (2).zoneAt ({ 100, 40 }), morvel::ui::Row::variantZone);
    EXPECT_EQ (panel.getRow (2).zoneAt ({ 100, 20 }), morvel::ui::Row::typeZone);
    EXPECT_EQ (panel.getRow (2).zoneAt ({ 10, 20 }), morvel::ui::Row::grip);
    // The type menu offers the slot's own type, ticked.
    int ticked = 0;
    for (const auto& line : linesOf (panel.getRow (2).buildTypeMenu()))
    {
        if (line.ticked)
        {
            ++ticked;
            // Type 2 plus one. The slot's own type must stay enabled and be the only one ticked.
            EXPECT_EQ (line.id, 3);
            EXPECT_TRUE (line.enabled);
        }
    }
    EXPECT_EQ (ticked, 1);

    // Lock icon and title follow the slot.
    processor->toggleSlotLock (2);
    panel.refresh();
    EXPECT_EQ (panel.getRow (2).lockButton.icon, 4);
    EXPECT_EQ (panel.getRow (2).lockButton.getTitle(), "Unlock this effect");

    // A muted slot and one silenced by another's solo dim; their own buttons say which.
    processor->toggleSlotMute (1);
    panel.refresh();
    // Only the muted row dims here; row 0 stays at full strength until slot 3 is soloed below.
    EXPECT_NEAR (panel.getRow (1).getSlider (0).getAlpha(), 0.45f, 0.01f);
    EXPECT_TRUE (panel.getRow (1).muteButton.on);
    EXPECT_FLOAT_EQ (panel.getRow (0).getSlider (0).getAlpha(), 1.0f);
    processor->toggleSlotSolo (3);
    panel.refresh();
    EXPECT_NEAR (panel.getRow (0).getSlider (0).getAlpha(), 0.45f, 0.01f);
    // Row 0 is dimmed by the solo of slot 3 and is not muted itself, so its mute button must stay
    // off.
    EXPECT_FALSE (panel.getRow (0).muteButton.on);
    EXPECT_FLOAT_EQ (panel.getRow (3).getSlider (0).getAlpha(), 1.0f);
    EXPECT_TRUE (panel.getRow (3).soloButton.on);
    // A lit mute button takes the accent colour, a lit solo button the ordinary dark one, so the
    // two can be told apart.
    EXPECT_EQ (panel.getRow (1).muteButton.colour, 0xffa8452eu);
    EXPECT_EQ (panel.getRow (3).soloButton.colour, 0xff2b2622u);
    EXPECT_FLOAT_EQ (panel.getRow (1).lockButton.getAlpha(), 1.0f) << "buttons keep full strength";
}

// The pointer moves as a host's window delivers it. Each row keeps what it drew until it repaints, as
// on screen, so a row that forgets to repaint when the pointer leaves shows its hover colour on.
TEST_F (MorvelHoodTest, ARowLetsGoOfItsHoverWhenThePointerLeaves)
{
    tolvane::testing::ensureGui(); // a window on a bare display
    setSlotCount (3);
    processor->look = 0;
    processor->hoodOpen = true;
    MorvelEditor editor (*processor);
    editor.setTopLeftPosition (40, 40);
    // The pointer events below go through the window's peer, which exists only once the editor is
    // on the desktop.
    editor.addToDesktop (0);
    editor.setVisible (true);
    editor.getEye().advance (0.016f);
    auto& panel = editor.getHoodPanel();
    panel.refresh();
    pump (50);

    // Moves the pointer in both places that have to agree: the mouse source works in screen
    // coordinates, the peer's event in coordinates of the window.
    const auto moveTo = [&] (juce::Point<int> position)
    {
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition ((editor.getScreenPosition() + position).toFloat());
        editor.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), {},
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    };
    // (100, 20) in a row is its type zone; the point is converted to the editor's coordinates for
    // moveTo().
    const auto typeZoneOf = [&] (int row) { return editor.getLocalPoint (&panel.getRow (row), juce::Point<int> (100, 20)); };
    const auto accent = editor.currentLook().accent;
    // Pixels of the effect's name drawn in the accent colour, as the panel shows its rows.
    const auto litName = [&] (int row)
    {
        const auto image = snapshotOf (panel);
        // The rectangle of the name within a row, shifted to where that row stands in the panel.
        const auto name = juce::Rectangle<int> (62, 9, 98, 24) + panel.getRow (row).getPosition();
        return tolvane::testing::countPixels (image, name, accent, 40);
    };

    // Without the buffer a snapshot would draw each row afresh, and a missing repaint would go
    // unnoticed.
    for (int row = 0; row < 3; ++row)
        panel.getRow (row).setBufferedToImage (true);
    // The starting point: no name is lit before the pointer arrives.
    ASSERT_EQ (litName (0), 0);

    moveTo (typeZoneOf (0));
    EXPECT_GT (litName (0), 20);

    moveTo (typeZoneOf (1));
    EXPECT_EQ (litName (0), 0) << "the row the pointer left";
    EXPECT_GT (litName (1), 20);

    // Onto one of the row's own sliders: the row itself is no longer under the pointer.
    moveTo (editor.getLocalPoint (&panel.getRow (1).getSlider (0), juce::Point<int> (20, 20)));
    EXPECT_EQ (litName (1), 0);

    moveTo (typeZoneOf (2));
    EXPECT_GT (litName (2), 20);
    moveTo ({ 260, 300 }); // onto the mirror view
    EXPECT_EQ (litName (2), 0);
    // A last look at all three rows, so none has been lit again by a later move.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ (litName (row), 0) << row;
    editor.removeFromDesktop();
}

TEST_F (MorvelHoodTest, RowDragStopsAtTheEndsAndDropsInPlace)
{
    setSlotCount (4);
    MorvelEditor editor (*processor);
    auto& panel = editor.getHoodPanel();
    const auto before = processor->getRack();
    const int undo = processor->getUndoCount();
    const int top = panel.getRowsArea().getY();

    auto& row = panel.getRow (1);
    // x = 10 is on the grip at the left of the row; 28 is half the row's height of 56.
    const juce::Point<float> grip (10.0f, 28.0f);
    row.mouseDown (mouseAt (row, grip));
    // Far above the panel: the row must stop at the first place and not follow the pointer out.
    row.mouseDrag (mouseAt (row, { 10.0f, -400.0f }, grip));
    EXPECT_EQ (row.getY(), top) << "stops at the first place";
    EXPECT_EQ (panel.getRow (0).getY(), top + 56) << "the first row makes room";
    row.mouseDrag (mouseAt (row, { 10.0f, 28.0f + 56.0f }, grip)); // relative to its new place: back home
    EXPECT_EQ (row.getY(), top + 56);
    EXPECT_EQ (panel.getRow (0).getY(), top);
    row.mouseUp (mouseAt (row, grip, grip));
    EXPECT_TRUE (morvel::racksEqual (processor->getRack(), before)) << "dropped in place";
    // A drag that ends where it began is no edit and must not cost the user an undo step.
    EXPECT_EQ (processor->getUndoCount(), undo);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (panel.getRow (i).getY(), top + 56 * i);

    row.mouseDown (mouseAt (row, grip));
    row.mouseDrag (mouseAt (row, { 10.0f, 2000.0f }, grip));
    EXPECT_EQ (row.getY(), top + 56 * 3) << "stops at the last place";
    row.mouseUp (mouseAt (row, { 10.0f, 2000.0f }, grip));
    const auto after = processor->getRack();
    // Moving slot 1 to the end gives the order 0, 2, 3, 1, so the old slot 2 now stands at index
    // 1.
    EXPECT_EQ (after.slots[3].serial, before.slots[1].serial);
    EXPECT_EQ (after.slots[1].serial, before.slots[2].serial);
    EXPECT_EQ (processor->getUndoCount(), undo + 1);
    // Rows belong to places and not to slots. After the drop each one returns to its own place and
    // shows whichever slot is there now.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (panel.getRow (i).getY(), top + 56 * i) << "rows back on their places";
}

TEST_F (MorvelHoodTest, PresetMenuListsFilesAndStepsBeyondIt)
{
    MorvelEditor editor (*processor);
    auto& panel = editor.getHoodPanel();
    auto lines = linesOf (panel.buildPresetMenu ({}));
    // With no files the menu has 17 lines: a heading, 11 factory programs, a second heading, the
    // greyed placeholder and three commands.
    ASSERT_EQ (lines.size(), 1u + 11u + 1u + 1u + 3u);
    EXPECT_EQ (lines[0].text, "Factory");
    // Factory programs have ids from 100, files from 1000 and the commands 1 to 3, so
    // handlePresetMenuResult() can tell them apart by number.
    EXPECT_EQ (lines[1].id, 100);
    EXPECT_EQ (lines[1].text, "Pedalboard");
    EXPECT_EQ (lines[11].id, 110);
    EXPECT_EQ (lines[12].text, "Yours");
    EXPECT_EQ (lines[13].id, 99);
    EXPECT_EQ (lines[13].text, "nothing saved yet");
    EXPECT_FALSE (lines[13].enabled);
    EXPECT_EQ (lines[14].text, juce::String::fromUTF8 ("Save as\xe2\x80\xa6"));
    EXPECT_EQ (lines[15].text, juce::String::fromUTF8 ("Open file\xe2\x80\xa6"));
    EXPECT_EQ (lines[16].id, 3);
    for (const auto& l : lines)
        EXPECT_FALSE (l.ticked);

    const auto folder = presetFolder();
    ASSERT_TRUE (folder.createDirectory());
    // One file more than the 500 the menu lists. The padding to three digits makes the order by
    // name equal to the order by number.
    for (int i = 0; i < 501; ++i)
        ASSERT_TRUE (processor->savePresetFile (folder.getChildFile ("P" + juce::String (i).paddedLeft ('0', 3) + ".morvel")));
    const auto files = morvel::listPresetFiles();
    ASSERT_EQ (files.size(), 501);
    lines = linesOf (panel.buildPresetMenu (files));
    int listed = 0;
    for (const auto& l : lines)
        listed += l.id >= 1000 ? 1 : 0;
    EXPECT_EQ (listed, 500);
    // The first file takes the line where the placeholder stood.
    EXPECT_EQ (lines[13].text, "P000") << "names without folder and extension";

    // The last file the menu lists, P499; its id is counted from 1000.
    panel.handlePresetMenuResult (1000 + 499, files);
    EXPECT_EQ (processor->getPresetName(), "P499");
    panel.stepPresetBy (1);
    EXPECT_EQ (processor->getPresetName(), "P500") << "stepping reaches the file the menu leaves out";
    EXPECT_EQ (panel.presetsButton.getText(), "P500");
    // An edit means the sound is no longer the saved preset, so the button drops its name.
    processor->toggleSlotLock (0);
    panel.refresh();
    EXPECT_EQ (panel.presetsButton.getText(), "presets") << "the first edit";

    panel.handlePresetMenuResult (100 + 2, files);
    EXPECT_EQ (processor->getCurrentProgram(), 2);
}

TEST_F (MorvelHoodTest, PresetNamesAndTheFolderOnThisSystem)
{
    MorvelEditor editor (*processor);
    auto& panel = editor.getHoodPanel();
    const auto folder = presetFolder();
    ASSERT_NE (folder, juce::File());
    // Must be missing at first, or the test couldn't show that the command creates it.
    ASSERT_FALSE (folder.exists());

    // Shown through the argument-list opener, after the folder is made.
    juce::Array<juce::File> opened;
    tolvane::platform::setFileOpenerForTesting ([&] (const juce::File& f)
    {
        opened.add (f);
        return true;
    });
    // Command 3 shows the preset folder. The opener above only records what it is given, so
    // nothing opens on screen.
    panel.handlePresetMenuResult (3, {});
    // Removed straight away, because it refers to the local list.
    tolvane::platform::setFileOpenerForTesting ({});
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], folder);
    EXPECT_TRUE (folder.isDirectory());

    // A backslash is an ordinary character of a file name here: the name is the file's own.
    ASSERT_TRUE (processor->savePresetFile (folder.getChildFile ("Dub\\Mix.v2.morvel")));
    const auto files = morvel::listPresetFiles();
    ASSERT_EQ (files.size(), 1);
    // Only the last extension is cut off, so Dub\Mix.v2.morvel keeps its .v2 in the menu.
    const auto lines = linesOf (panel.buildPresetMenu (files));
    bool found = false;
    for (const auto& l : lines)
        found = found || (l.id == 1000 && l.text == "Dub\\Mix.v2");
    EXPECT_TRUE (found);
    panel.handlePresetMenuResult (1000, files);
    panel.refresh();
    EXPECT_EQ (panel.presetsButton.getText(), "Dub\\Mix.v2");
}

TEST_F (MorvelHoodTest, DialogsProposeNamesAndFinishSafely)
{
    std::vector<tolvane::platform::ChooserDescription> shown;
    std::vector<int> flags;
    // Records each dialog and gives no answer, so nothing is saved or opened through it; the
    // finish methods are called by hand further down.
    tolvane::platform::setChooserLauncherForTesting ([&] (juce::FileChooser& c, int f, std::function<void (const juce::File&)>)
    {
        shown.push_back (*tolvane::platform::describeChooser (&c));
        flags.push_back (f);
    });

    MorvelEditor editor (*processor);
    auto& panel = editor.getHoodPanel();
    const auto folder = presetFolder();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (processor->savePresetFile (folder.getChildFile ("Foo.morvel")));
    ASSERT_TRUE (processor->loadPresetFile (folder.getChildFile ("Foo.morvel")));

    // Command 1 is saving. The proposed file is the preset just loaded, so saving it again under
    // its own name takes no typing.
    panel.handlePresetMenuResult (1, {});
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Save the sound as a preset");
    EXPECT_EQ (shown[0].start, folder.getChildFile ("Foo.morvel"));
    EXPECT_EQ (shown[0].pattern, "*.morvel");
    EXPECT_TRUE ((flags[0] & juce::FileBrowserComponent::warnAboutOverwriting) != 0);

    // The sound has been edited and no longer carries a preset name, so the dialog falls back to a
    // general one.
    processor->toggleSlotLock (0);
    panel.handlePresetMenuResult (1, {});
    EXPECT_EQ (shown.back().start, folder.getChildFile ("My Sound.morvel"));
    panel.handlePresetMenuResult (2, {});
    EXPECT_EQ (shown.back().title, "Open a Morvel preset");
    EXPECT_EQ (shown.back().start, folder);
    EXPECT_TRUE ((flags.back() & juce::FileBrowserComponent::openMode) != 0);

    struct SaveCase
    {
        const char* chosen;
        const char* written;
    };
    // A missing extension is added and a foreign one replaced. The preset's own is accepted in any
    // case, so Loud.MORVEL keeps its capitals.
    for (const auto& c : { SaveCase { "bare", "bare.morvel" }, SaveCase { "Sound.txt", "Sound.morvel" }, SaveCase { "Loud.MORVEL", "Loud.MORVEL" } })
    {
        panel.finishSaveAs (folder.getChildFile (c.chosen));
        EXPECT_TRUE (folder.getChildFile (c.written).existsAsFile()) << c.chosen;
    }
    EXPECT_FALSE (folder.getChildFile ("Sound.txt").existsAsFile());

    const auto notAPreset = folder.getChildFile ("notes.morvel");
    // Well-formed XML with the wrong root element, so it must be refused for its content and not
    // for being unreadable.
    ASSERT_TRUE (notAPreset.replaceWithText ("<Notes/>"));
    const auto rack = processor->getRack();
    panel.finishOpenFile (notAPreset);
    EXPECT_EQ (panel.presetsButton.getText(), "no Morvel preset");
    EXPECT_TRUE (morvel::racksEqual (processor->getRack(), rack));
    // Read just after the message appeared, so the measured time can come out slightly short of
    // the full 1.2 s; the limit below is 1100 ms for that reason.
    const auto shownAt = juce::Time::getMillisecondCounter();
    panel.refresh();
    EXPECT_EQ (panel.presetsButton.getText(), "no Morvel preset") << "the refresh leaves a message alone";
    EXPECT_GE (pumpUntilText (panel.presetsButton, "presets", shownAt), 1100u);
    // When its time is up, a message leaves the plain label behind; only the refresh puts the
    // preset name back.
    panel.refresh();
    EXPECT_EQ (panel.presetsButton.getText(), "Loud") << "after the message, the name of the preset last saved";

    // A cancelled chooser yields an empty File, which must not be treated as a file that failed to
    // load.
    panel.finishOpenFile (juce::File());
    EXPECT_EQ (panel.presetsButton.getText(), "Loud") << "a cancelled dialog shows nothing";
}

TEST_F (MorvelHoodTest, ClipboardCopyAndPasteRestoreTheSlots)
{
    // The one test that uses the system clipboard for real.
    setSlotCount (5);
    MorvelEditor editor (*processor);
    auto& panel = editor.getHoodPanel();
    const auto copied = processor->getRack();

    panel.copyToClipboard();
    EXPECT_EQ (panel.copyButton.getText(), "copied");

    // Shrinks the rack so that the paste has something to restore. Removing slots adds undo steps
    // of its own, so the count is read only afterwards.
    setSlotCount (3);
    const int undo = processor->getUndoCount();
    panel.pasteFromClipboard();
    const auto pasted = processor->getRack();
    ASSERT_EQ (pasted.numSlots, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (pasted.slots[i].type, copied.slots[i].type);
    EXPECT_EQ (processor->getUndoCount(), undo + 1);
    // A paste that works leaves the button's label alone; only a failure writes a message there.
    EXPECT_EQ (panel.pasteButton.getText(), "paste");
}

TEST_F (MorvelHoodTest, MessagesLastTheirTimeEachOnItsOwn)
{
    MorvelEditor editor (*processor);
    auto& panel = editor.getHoodPanel();
    const int slots = processor->getRack().numSlots;

    // Taken before the message is shown, so the measured time can't come out too short.
    const auto start = juce::Time::getMillisecondCounter();
    panel.pasteText ("just words");
    EXPECT_EQ (panel.pasteButton.getText(), "no patch");
    EXPECT_EQ (processor->getRack().numSlots, slots);
    // The second message starts while the first still has about 0.7 s to go.
    pumpUntil (start, 500);
    const auto second = juce::Time::getMillisecondCounter() - start;
    panel.pasteText ("more words");
    const auto restored = pumpUntilText (panel.pasteButton, "paste", start);
    EXPECT_GE (restored, 1100u) << "the message stays 1.2 s";
    // The first restore is due at about 1200 ms and the second at about 1700. The limit, about
    // 1650, lies between them, so a first restore put off by the second message would fail here.
    EXPECT_LT (restored, second + 1150u) << "the first restore fires on its own, not with the second";
    // 1300 ms after the second message its own restore has run as well, and the label must still
    // be the plain one.
    pumpUntil (start, second + 1300);
    EXPECT_EQ (panel.pasteButton.getText(), "paste");
}

TEST_F (MorvelHoodTest, UndoFollowsTheHistory)
{
    MorvelEditor editor (*processor);
    auto& panel = editor.getHoodPanel();
    // Gives the history one step and the rack one lock, so both the undo and the unlock button
    // have something to do.
    processor->toggleSlotLock (0);
    panel.refresh();
    EXPECT_TRUE (panel.undoButton.isEnabled());
    EXPECT_FALSE (panel.redoButton.isEnabled());
    EXPECT_TRUE (panel.unlockButton.isEnabled());

    panel.undoButton.mouseUp (mouseAt (panel.undoButton, { 16.0f, 16.0f }));
    EXPECT_FALSE (processor->getRack().slots[0].locked);
    EXPECT_TRUE (panel.redoButton.isEnabled()) << "the action's own refresh shows it";
    // The undo took back the only lock, so there is nothing left to unlock.
    EXPECT_FALSE (panel.unlockButton.isEnabled());

    // Once the history is due to be cleared, its steps must not be offered any more: redo was
    // enabled a moment ago and has to go dark with the flag alone.
    processor->historyClearPending = true;
    panel.refresh();
    EXPECT_FALSE (panel.undoButton.isEnabled());
    EXPECT_FALSE (panel.redoButton.isEnabled());
}

TEST_F (MorvelHoodTest, AnswersForAGonePanelDoNothing)
{
    const int slots = processor->getRack().numSlots;
    {
        // Stands alone without an editor, so the scope's end destroys it at a known moment, with a
        // menu open and a label restore still due.
        auto panel = std::make_unique<HoodPanel> (*processor);
        panel->setBounds (0, 0, 680, 640);
        panel->pasteText ("nothing"); // a delayed restore now waits for a button that will be gone
        panel->showAddMenu();
        pump (50);
    }
    // Closing the menu now sends its answer to a panel that no longer exists.
    juce::PopupMenu::dismissAllActiveMenus();
    // Waits past the 1.2 s after which the label restore fires, so that it too meets the missing
    // panel.
    pumpUntil (juce::Time::getMillisecondCounter(), 1300);
    EXPECT_EQ (processor->getRack().numSlots, slots);
}

// A preset file cut short, picked from the presets menu or opened through the dialog, never loads,
// keeps the sound and is said on the presets button.
TEST_F (MorvelHoodTest, APresetFileCutShortIsRefusedAndSaidOnThePresetsButton)
{
    const auto file = presetFolder().getChildFile ("Cut Short.morvel");
    ASSERT_TRUE (presetFolder().createDirectory());
    // The file holds program 2, while each path below starts from program 7, so a cut file that
    // loaded after all would change the sound.
    ASSERT_TRUE (processor->loadFactoryProgram (2));
    ASSERT_TRUE (processor->savePresetFile (file));

    MorvelEditor editor (*processor);
    auto& panel = editor.getHoodPanel();
    // Answers the open dialog at once with the cut file, as if the user had picked it.
    tolvane::platform::setChooserLauncherForTesting ([&file] (juce::FileChooser&, int, std::function<void (const juce::File&)> done)
    {
        done (file);
    });

    // One way of loading a file, with the message it is expected to leave on the button. The two
    // ways word their refusal differently.
    struct Path
    {
        const char* name;
        std::function<void()> load;
        const char* says;
    };
    const Path paths[] = {
        { "menu", [&] { panel.handlePresetMenuResult (1000, { file }); }, "could not load" },
        { "open", [&] { panel.handlePresetMenuResult (2, {}); }, "no Morvel preset" },
    };

    // A message stands on the button for a while; each is read and taken off before the next try.
    const juce::String idle ("presets");
    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.name);
        ASSERT_TRUE (processor->loadFactoryProgram (7));
        panel.refresh();
        // The helper gets four things: the file, a loader that says whether the preset was taken,
        // a text that stands for the current sound, and a reader for the message with its expected
        // wording.
        tolvane::testing::expectEveryCutOfThePresetIsRefused (
            file,
            [&] (const juce::File&)
            {
                path.load();
                // The preset name tells whether the load went through: it becomes that of the file
                // only on success.
                return processor->getPresetName() == "Cut Short";
            },
            [&] { return processor->copyPatchText() + processor->getPresetName(); },
            { [&]
              {
                  const auto text = panel.presetsButton.getText();
                  panel.presetsButton.setText (idle);
                  // An empty text means that no message was shown.
                  return text == idle ? juce::String() : text;
              },
              path.says });
    }
}
