#include "plugins/dravik/editor/DravikEditor.h"
#include "plugins/dravik/editor/DravikLook.h"
#include "plugins/dravik/processor/DravikParameters.h"
#include "plugins/dravik/processor/DravikProcessor.h"
#include "shared/decks/SettingsFile.h"
#include "shared/decks/SettingsMenu.h"
#include "shared/platform/DefaultApplication.h"
#include "shared/platform/ManualExport.h"
#include "plugins/dravik/tests/DravikTestSupport.h"
#include "shared/testing/GuiTestSupport.h"
#include "shared/testing/StubOpener.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <map>

using dravik::testing::countPixels;
using dravik::testing::isOrange;
using tolvane::testing::mouseAt;
using tolvane::testing::pump;
using tolvane::testing::snapshotOf;

namespace
{
constexpr float keyWidth = 1212.0f / 36.0f; // 36 white keys from C1 to C6 across 1212 units

// The left edge of a white key, counted in white keys from key 36, in editor units.
float whiteKeyLeft (int whiteIndex)
{
    // The 14 is the keyboard's left edge on the board, so white key 25 starts at 14 + 25 x 33.67 =
    // 855.7. Code that needs a position inside the keyboard has to take the 14 off again.
    return 14.0f + (float) whiteIndex * keyWidth;
}

// Stores the text unparsed, so malformed sizes reach the editor as they are. A failed ASSERT
// leaves only this helper; the calling test records the failure but runs on.
void storeWindowSizeText (const juce::String& text)
{
    auto settings = openSettingsFile ("Dravik");
    settings->setValue ("windowSize", text);
    // Written to disk at once, so the value is in the file before an editor is built.
    ASSERT_TRUE (settings->saveIfNeeded());
}

// GuiFirst comes first in the base list, so it is constructed before the test base and before the
// processor and editor members. The editor is declared after the processor it was built on, so it
// is also destroyed before it.
struct DravikWindow : tolvane::testing::GuiFirst, ::testing::Test
{
    DravikProcessor processor;
    std::unique_ptr<DravikEditor> editor;

    // Any stored window size must be in the settings file before this call, as a later write does
    // not resize an editor that is already built.
    void open()
    {
        editor = std::make_unique<DravikEditor> (processor);
        // On the desktop, so the mouse finds the keys.
        dravik::testing::addToDesktopOffScreen (*editor);
    }

    void TearDown() override
    {
        // The editor goes while its processor still lives. The hooks are then emptied because the
        // lambdas installed by the manual tests hold references to locals of a test body that has
        // already returned.
        editor.reset();
        tolvane::platform::setFileOpenerForTesting ({});
        tolvane::platform::setChooserLauncherForTesting ({});
    }

    // Takes the value in the parameter's own units, such as 48 for the split key, and converts it
    // to the 0 to 1 that the setter expects. The id must exist, since the pointer is used
    // unchecked.
    void set (const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Gives the value in the parameter's own units, the counterpart of what set() takes, not the
    // normalised one.
    float value (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    juce::Image snapshot() { return snapshotOf (*editor); }
};
} // namespace

TEST_F (DravikWindow, OpensAtTheStoredWindowSize)
{
    struct Case
    {
        const char* stored; // null: no settings file
        int width, height;
    };
    // 1.25 gives 1240 x 1.25 = 1550 by 600 x 1.25 = 750. Sizes out of range are clamped rather
    // than dropped: 0.6 opens at 0.75 and 3 at 2.0. Text that is not a finite number falls back to
    // 1.0, like a missing file.
    const Case cases[] = { { nullptr, 1240, 600 }, { "1.25", 1550, 750 }, { "0.6", 930, 450 },
                           { "3", 2480, 1200 },   { "inf", 1240, 600 },  { "abc", 1240, 600 } };
    for (const auto& c : cases)
    {
        // Deleted in each round, so nothing stored earlier can stand in for the case with no file.
        getSettingsFile ("Dravik").deleteFile();
        if (c.stored != nullptr)
            storeWindowSizeText (c.stored);

        open();
        EXPECT_EQ (editor->getWidth(), c.width) << (c.stored ? c.stored : "none");
        EXPECT_EQ (editor->getHeight(), c.height) << (c.stored ? c.stored : "none");
        // The board keeps its units at every scale; only its transform changes.
        EXPECT_EQ (editor->getSurface().getBounds(), juce::Rectangle<int> (0, 0, 1240, 600));
        // getBounds() leaves the transform out and getBoundsInParent() applies it, so at 1.25 the
        // first still says 1240 by 600 while this one says 1550 by 750.
        EXPECT_EQ (editor->getSurface().getBoundsInParent(), juce::Rectangle<int> (0, 0, c.width, c.height));
        // Dropped here because open() builds the new editor before the old one is released, which
        // would put two on the same processor for a moment.
        editor.reset();
    }
}

// Size items have the id 1000 + percent, so 1125 stands for 1.25 and 1200 for 2.0. Id 1 is not a
// size and must stay unticked even though it shares the menu.
TEST_F (DravikWindow, SizeMenuStoresTheChosenScaleAndTicksTheCurrentOne)
{
    storeWindowSizeText ("1.25");
    open();

    const auto menu = settingsMenu::make (editor->getUiScale());
    std::map<int, bool> ticks;
    // The second argument makes the iterator enter submenus as well. Entries with id 0, such as
    // separators, cannot be chosen and are left out of the comparison.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID != 0)
            ticks[it.getItem().itemID] = it.getItem().isTicked;
    EXPECT_EQ (ticks, (std::map<int, bool> { { 1, false }, { 1075, false }, { 1100, false }, { 1125, true }, { 1150, false }, { 1200, false } }));

    // The choice has to resize the open window and be in the settings file by the time the call
    // returns.
    editor->settingsMenuItemChosen (1200);
    EXPECT_EQ (editor->getWidth(), 2480);
    EXPECT_EQ (editor->getHeight(), 1200);
    EXPECT_EQ (openSettingsFile ("Dravik")->getDoubleValue ("windowSize"), 2.0);

    // A popup menu reports 0 when it is dismissed without a choice, so 0 must leave the size
    // alone.
    editor->settingsMenuItemChosen (0);
    EXPECT_EQ (editor->getWidth(), 2480);
}

TEST_F (DravikWindow, MenusOpenInsideTheScaledBoard)
{
    storeWindowSizeText ("1.5");
    open();
    auto& surface = editor->getSurface();
    // Serves twice: as the count to compare with, and as the index of the menu, which is added
    // behind the existing children.
    const int before = surface.getNumChildComponents();

    for (const auto& openMenu : { std::function<void()> ([this] { editor->getPresetBox().showPopup(); }),
                                  std::function<void()> ([this] { editor->showSettingsMenu(); }) })
    {
        // Looked at at once: with no window focused under the test server, a menu soon closes itself.
        openMenu();
        // Fatal, because the child fetched next would be null if the menu had opened elsewhere,
        // for instance as a desktop window of its own.
        ASSERT_EQ (surface.getNumChildComponents(), before + 1);
        auto* menu = surface.getChildComponent (before);
        // Drawn through the board's 1.5 transform: its size on the screen is half again its own.
        EXPECT_NEAR ((float) menu->getScreenBounds().getWidth(), 1.5f * (float) menu->getWidth(), 2.0f);
        juce::PopupMenu::dismissAllActiveMenus();
        // Lets the message loop run so the dismissed menu has left the board; otherwise the next
        // round would find one child more than it counted on.
        pump (100);
    }
    EXPECT_GE (editor->getPresetBox().getWidth(), 332);
}

TEST_F (DravikWindow, TooltipsShowOnTheScaledBoard)
{
    storeWindowSizeText ("1.5");
    open();
    juce::TooltipWindow* tips = nullptr;
    juce::TextButton* help = nullptr;
    // Neither child is reached through an accessor, so the tooltip window is found by its type and
    // the help button by its "?" text.
    for (auto* child : editor->getSurface().getChildren())
    {
        if (auto* t = dynamic_cast<juce::TooltipWindow*> (child))
            tips = t;
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == "?")
            help = b;
    }
    ASSERT_NE (tips, nullptr);
    ASSERT_NE (help, nullptr);
    EXPECT_EQ (help->getBounds(), juce::Rectangle<int> (1194, 16, 32, 32));
    EXPECT_EQ (help->getTooltip(), "Window size and manual");

    // Shown directly instead of by hovering, so the test needs neither a real pointer nor the
    // tooltip delay. The position is in screen coordinates, hence the help button's screen bounds.
    tips->displayTip (help->getScreenBounds().getCentre(), help->getTooltip());
    EXPECT_TRUE (tips->isVisible());
    EXPECT_NEAR ((float) tips->getScreenBounds().getWidth(), 1.5f * (float) tips->getWidth(), 2.0f);
    tips->hideTip();
}

// Finds each control by its exact board bounds, checks its type and label, moves it, and compares
// the values of all parameters before and after. This catches a control that is attached to the
// wrong parameter as well as one that is attached to none.
TEST_F (DravikWindow, EveryParameterHasItsControlInPlace)
{
    enum Kind
    {
        fader,
        rocker,
        knob
    };
    struct Expected
    {
        Kind kind;
        const char* id;
        const char* label;
        juce::Rectangle<int> bounds;
    };
    // The bounds are the search key, so no two rows may share them. Neighbouring faders in a panel
    // are 54 units apart: 25, 79, 133 and so on.
    const Expected table[] = {
        { fader, "str_violin", "Violin", { 25, 112, 54, 252 } },
        { fader, "str_viola", "Viola", { 79, 112, 54, 252 } },
        { fader, "str_cello", "Cello", { 133, 112, 54, 252 } },
        { fader, "str_bass", "Bass", { 187, 112, 54, 252 } },
        { fader, "str_attack", "Attack", { 241, 112, 54, 252 } },
        { fader, "str_release", "Release", { 295, 112, 54, 252 } },
        { fader, "syn_level", "Level", { 381, 112, 54, 252 } },
        { fader, "syn_cutoff", "Cutoff", { 435, 112, 54, 252 } },
        { fader, "syn_reso", "Reso", { 489, 112, 54, 252 } },
        { fader, "syn_env", "Env\nAmount", { 543, 112, 54, 252 } },
        { fader, "syn_lfo_rate", "LFO\nRate", { 597, 112, 54, 252 } },
        { fader, "syn_lfo_depth", "LFO\nDepth", { 651, 112, 54, 252 } },
        { fader, "syn_a", "Attack", { 705, 112, 54, 252 } },
        { fader, "syn_d", "Decay", { 759, 112, 54, 252 } },
        { fader, "syn_s", "Sustain", { 813, 112, 54, 252 } },
        { fader, "syn_r", "Release", { 867, 112, 54, 252 } },
        { fader, "bass_level", "Level", { 961, 112, 54, 252 } },
        { rocker, "syn_foot", "Footage", { 381, 360, 108, 62 } },
        { rocker, "syn_hollow", "Waveform", { 489, 360, 108, 62 } },
        { rocker, "syn_trigger", "Trigger", { 597, 360, 108, 62 } },
        { rocker, "syn_mode", "Voicing", { 705, 360, 108, 62 } },
        { rocker, "syn_chorus", "Chorus", { 813, 360, 108, 62 } },
        { rocker, "bass_staccato", "Staccato", { 946, 360, 84, 62 } },
        { rocker, "kb_range", "Range", { 1162, 127, 56, 66 } },
        { knob, "kb_split", "Split", { 1052, 112, 55, 96 } },
        { knob, "kb_transpose", "Transpose", { 1107, 112, 55, 96 } },
        { knob, "m_tune", "Tune", { 1079, 262, 55, 81 } },
        { knob, "m_volume", "Volume", { 1134, 262, 55, 81 } },
        { knob, "pan_strings", "Str Pan", { 1052, 347, 55, 81 } },
        { knob, "pan_synth", "Syn Pan", { 1107, 347, 55, 81 } },
        { knob, "pan_bass", "Bass Pan", { 1162, 347, 55, 81 } },
    };
    // The 31 rows are 17 faders, 7 rockers and 7 knobs. A parameter added without a row here fails
    // at this point instead of going untested.
    ASSERT_EQ (std::size (table), dravik::parameterIds.size());

    storeWindowSizeText ("1.25"); // positions are board units at any scale
    open();
    auto& surface = editor->getSurface();

    const auto snapshotValues = [this]
    {
        std::map<juce::String, float> values;
        for (const auto* id : dravik::parameterIds)
            values[id] = value (id);
        return values;
    };

    for (const auto& expected : table)
    {
        juce::Component* found = nullptr;
        for (auto* child : surface.getChildren())
            if (child->getBounds() == expected.bounds)
                found = child;
        ASSERT_NE (found, nullptr) << expected.id;

        // Taken anew for each row, since the values moved by earlier rows are not put back.
        const auto before = snapshotValues();
        // Stays null for a rocker, which is worked by a mouse press in its case below and so skips
        // the slider step.
        juce::Slider* slider = nullptr;
        switch (expected.kind)
        {
            case fader:
            {
                auto* f = dynamic_cast<dravik::ui::Fader*> (found);
                ASSERT_NE (f, nullptr) << expected.id;
                EXPECT_EQ (f->label, expected.label);
                slider = &f->slider;
                break;
            }
            case knob:
            {
                auto* k = dynamic_cast<dravik::ui::Knob*> (found);
                ASSERT_NE (k, nullptr) << expected.id;
                EXPECT_EQ (k->label, expected.label);
                slider = &k->slider;
                break;
            }
            case rocker:
            {
                auto* r = dynamic_cast<dravik::ui::Rocker*> (found);
                ASSERT_NE (r, nullptr) << expected.id;
                EXPECT_EQ (r->label, expected.label);
                // The point is in the rocker's own coordinates. The press alone must change the
                // parameter, as no release follows.
                r->mouseDown (mouseAt (*r, { 10.0f, 30.0f }));
                break;
            }
        }
        if (slider != nullptr)
        {
            // A slider already at its maximum would not change if it were set there again, so it
            // goes to the minimum instead. The synchronous notification makes the parameter follow
            // before the values are read again.
            const bool atMaximum = slider->getValue() >= slider->getMaximum();
            slider->setValue (atMaximum ? slider->getMinimum() : slider->getMaximum(), juce::sendNotificationSync);
        }

        const auto after = snapshotValues();
        for (const auto& [id, v] : after)
        {
            // Exact comparison works for the others because a parameter that nobody touched keeps
            // its very same float.
            if (id == expected.id)
                EXPECT_NE (v, before.at (id)) << id << " did not move";
            else
                EXPECT_EQ (v, before.at (id)) << id << " moved with " << expected.id;
        }
    }
}

TEST_F (DravikWindow, BoardDrawsHeaderPanelsAndPlate)
{
    open();
    // One picture serves all the checks below. Their coordinates are board units used directly as
    // pixels, so they hold only for a window at scale 1.
    const auto image = snapshot();
    const auto at = [&image] (int x, int y) { return image.getPixelAt (x, y); };

    EXPECT_EQ (at (500, 30), juce::Colour (0xff070707)) << "header bar";
    EXPECT_EQ (at (600, 64), dravik::ui::accentColour) << "accent rule";
    EXPECT_EQ (at (30, 19), dravik::ui::accentColour) << "first logo bar";
    // The expected colour is worked out by laying the accent at half opacity over the header's
    // near-black; the tolerance of 2 leaves room for rounding in the blend.
    const auto halfAccent = juce::Colour (0xff070707).overlaidWith (dravik::ui::accentColour.withAlpha (0.5f));
    EXPECT_NEAR (at (30, 41).getRed(), halfAccent.getRed(), 2) << "third logo bar at half strength";
    EXPECT_NEAR (at (30, 41).getGreen(), halfAccent.getGreen(), 2);
    EXPECT_EQ (at (5, 520), juce::Colour (0xff070707)) << "keyboard band";

    // Panel bodies beside their controls, and the board between the panels.
    struct Point
    {
        const char* what;
        int x, y;
    };
    for (const auto& p : { Point { "strings", 20, 200 }, Point { "synthesizer", 375, 200 }, Point { "bass", 946, 250 },
                           Point { "keyboard", 1048, 200 }, Point { "output", 1048, 300 } })
        EXPECT_EQ (at (p.x, p.y), dravik::ui::panelColour) << p.what;
    // Halfway down the board's gradient from 0x14 to 0x0a, at y 200 of 600.
    EXPECT_NEAR (at (365, 200).getRed(), 0x14 - (0x14 - 0x0a) / 3, 1);

    // Titles and their rules in the accent.
    for (const auto& area : { juce::Rectangle<int> (26, 82, 80, 26), juce::Rectangle<int> (382, 82, 120, 26),
                              juce::Rectangle<int> (954, 82, 40, 26), juce::Rectangle<int> (1056, 82, 90, 26),
                              juce::Rectangle<int> (1056, 232, 70, 26) })
        EXPECT_GT (countPixels (image, area, isOrange), 30) << area.toString();
    EXPECT_EQ (at (300, 95), dravik::ui::accentColour) << "strings title rule";

    // The preset bar: box and buttons on the well colour with accent outlines, the box's arrow in the accent.
    EXPECT_EQ (at (900, 32), dravik::ui::wellColour) << "preset box";
    EXPECT_TRUE (isOrange (at (800, 16))) << "preset box outline " << at (800, 16).toString();
    EXPECT_EQ (at (978, 31), dravik::ui::accentColour) << "preset box arrow";
    EXPECT_EQ (at (1050, 24), dravik::ui::wellColour) << "Save";
    EXPECT_TRUE (isOrange (at (1074, 16))) << "Save outline " << at (1074, 16).toString();
    // Text is checked by counting bright pixels in its area, so the test does not hang on exact
    // glyph shapes.
    EXPECT_GT (countPixels (image, { 1050, 24, 50, 16 }, [] (juce::Colour c) { return c.getBrightness() > 0.6f; }), 20);

    // The plate at the strings panel's foot, with its lamp.
    EXPECT_EQ (at (33, 365), juce::Colour (0xff050505));
    EXPECT_EQ (at (45, 385), dravik::ui::accentColour);
    EXPECT_GT (countPixels (image, { 60, 367, 200, 18 }, [] (juce::Colour c) { return c.getBrightness() > 0.6f; }), 50);
}

// Checks the range limit twice: first by asking the keyboard about single keys, then by pressing
// with the mouse and looking at which keys the engine holds.
TEST_F (DravikWindow, KeyboardPlaysOnlyItsRangeThroughTheProcessor)
{
    open();
    auto& keyboard = editor->getKeyboard();
    EXPECT_FALSE (keyboard.getWantsKeyboardFocus());
    EXPECT_EQ (keyboard.getBounds(), juce::Rectangle<int> (14, 458, 1212, 130));
    EXPECT_EQ (keyboard.getRangeStart(), 36);
    EXPECT_EQ (keyboard.getRangeEnd(), 96);
    // Key 60 is named C3 here, so 36 is C1 and 96 is C6.
    EXPECT_EQ (keyboard.getWhiteNoteText (60), "C3");

    struct Case
    {
        int key;
        bool with49, withFull;
    };
    // Both sides of each limit: 84 = 36 + 48 is the last of 49 keys and 85 the first beyond them,
    // while 96 = 36 + 60 ends the full range.
    const Case cases[] = { { 36, true, true }, { 84, true, true }, { 85, false, true }, { 96, false, true } };
    const auto event = mouseAt (keyboard, { 1.0f, 1.0f });
    for (const auto& c : cases)
    {
        // No timer tick comes between this and the calls below, so the keyboard's answer must
        // follow the parameter at once.
        set ("kb_range", 0.0f);
        EXPECT_EQ (keyboard.mouseDownOnKey (c.key, event), c.with49) << c.key;
        EXPECT_EQ (keyboard.mouseDraggedToKey (c.key, event), c.with49) << c.key;
        set ("kb_range", 1.0f);
        EXPECT_EQ (keyboard.mouseDownOnKey (c.key, event), c.withFull) << c.key;
    }

    // The processor has to be prepared before the blocks processed below.
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    // G4 (79) is white key 25 from C1 and plays; G5 (91), white key 32, is above the 49 keys.
    set ("kb_range", 0.0f);
    const float lowOnKey = 458.0f + 120.0f;
    for (const auto& [key, whiteIndex, plays] : { std::tuple { 79, 25, true }, std::tuple { 91, 32, false } })
    {
        // Turns board units into the keyboard's own by taking off its origin at 14, 458. For white
        // key 25 that gives x 25.5 x 33.67 = 858.5 and y 120 of 130, low enough to miss the black
        // keys.
        const juce::Point<float> where (whiteKeyLeft (whiteIndex) + keyWidth / 2.0f - 14.0f, lowOnKey - 458.0f);
        keyboard.mouseDown (mouseAt (keyboard, where));
        // A block runs after the press and another after the release, so the engine has taken in
        // each event before its keys are read.
        processor.processBlock (buffer, midi);
        EXPECT_EQ (processor.getEngine().keys[(size_t) key].held, plays) << key;
        EXPECT_EQ (processor.keyboardState.isNoteOn (1, key), plays) << key;
        keyboard.mouseUp (mouseAt (keyboard, where));
        processor.processBlock (buffer, midi);
        EXPECT_FALSE (processor.getEngine().keys[(size_t) key].held) << key;
    }
}

TEST_F (DravikWindow, KeysOutsideTheRangeAreDimmed)
{
    open();
    // Takes a new snapshot on each call, so it sees the state after the latest tick. The point is
    // the middle of the key at y 578, below the black keys.
    const auto keyBrightness = [this] (int whiteIndex)
    {
        return snapshot().getPixelAt (juce::roundToInt (whiteKeyLeft (whiteIndex) + keyWidth / 2.0f), 578).getBrightness();
    };

    set ("kb_range", 0.0f);
    // Called directly so the test does not have to wait for the timer or depend on its pace.
    editor->timerCallback(); // one tick of the display timer
    EXPECT_LT (keyBrightness (32), 0.5f) << "G5 dimmed";
    EXPECT_GT (keyBrightness (25), 0.9f) << "G4 bright";

    set ("kb_range", 1.0f);
    editor->timerCallback(); // one tick of the display timer
    EXPECT_GT (keyBrightness (32), 0.9f);
}

TEST_F (DravikWindow, SplitMarkerFollowsTheSplitKey)
{
    open();
    // The band across the full width just above the keyboard, which starts at y 458. With no
    // marker it must hold no orange at all.
    const juce::Rectangle<int> strip { 0, 432, 1240, 26 };

    // 36 is the lowest key, so its marker sits on the keyboard's left edge at 14. 24 lies an
    // octave below the keyboard and gets no marker.
    struct Case
    {
        int split;
        int markerX; // -1: none
    };
    // C2 (48) is white key 7 from C1: 14 + 7 x 1212 / 36 = 249.7.
    for (const auto& c : { Case { 48, 250 }, Case { 36, 14 }, Case { 24, -1 } })
    {
        set ("kb_split", (float) c.split);
        editor->timerCallback(); // one tick of the display timer
        const auto image = snapshot();
        if (c.markerX < 0)
        {
            EXPECT_EQ (countPixels (image, strip, isOrange), 0) << c.split;
            continue;
        }
        // The triangle's middle, just under its top edge at y 445.
        EXPECT_TRUE (isOrange (image.getPixelAt (c.markerX, 447))) << c.split;
        // Nine units to the side is already outside the triangle, which proves a narrow marker
        // rather than an orange bar.
        EXPECT_FALSE (isOrange (image.getPixelAt (c.markerX + 9, 447))) << c.split;
        // "SPLIT" right of the marker.
        EXPECT_GT (countPixels (image, { c.markerX + 10, 440, 40, 12 }, isOrange), 20) << c.split;
    }
}

TEST_F (DravikWindow, ManualOpensFromAPrivateCopyWrittenOnce)
{
    juce::Array<juce::File> opened;
    // Returning true tells the editor that the file was opened, so no save dialog should follow;
    // the null chooser at the end confirms it.
    tolvane::platform::setFileOpenerForTesting ([&opened] (const juce::File& file)
                                                {
                                                    opened.add (file);
                                                    return true;
                                                });
    open();
    const auto copy = tolvane::platform::privateTempFolder ("Tolvane").getChildFile ("Dravik-v1.1.0-Manual.pdf");
    const juce::MemoryBlock manual (BinaryData::DravikManual_pdf, (size_t) BinaryData::DravikManual_pdfSize);

    editor->settingsMenuItemChosen (settingsMenu::manualId);
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], copy);
    juce::MemoryBlock written;
    ASSERT_TRUE (copy.loadFileAsData (written));
    EXPECT_EQ (written, manual);

    // An identical copy is left as it is.
    const auto old = juce::Time (2020, 0, 1, 0, 0);
    // The old time acts as a mark: any rewrite would replace it with the present. Months count
    // from 0 here, so the second argument means January.
    ASSERT_TRUE (copy.setLastModificationTime (old));
    editor->saveManual();
    EXPECT_EQ (opened.size(), 2);
    EXPECT_EQ (copy.getLastModificationTime(), old);

    // One of the same size but other bytes is not ours: it is written again.
    juce::MemoryBlock other (manual.getSize(), true);
    // The block is zero-filled and as long as the manual, so comparing sizes alone would take it
    // for the right file.
    ASSERT_TRUE (copy.replaceWithData (other.getData(), other.getSize()));
    editor->saveManual();
    // loadFileAsData appends to the block, so without the reset it would hold the manual twice and
    // could not match.
    written.reset();
    ASSERT_TRUE (copy.loadFileAsData (written));
    EXPECT_EQ (written, manual);
    EXPECT_EQ (editor->getManualChooser(), nullptr);
}

TEST_F (DravikWindow, ManualIsOfferedForSavingWhenNothingOpensIt)
{
    tolvane::platform::setFileOpenerForTesting ([] (const juce::File&) { return false; });
    int launches = 0;
    std::function<void (const juce::File&)> complete;
    // Takes the place of the real dialog: it counts the launch, checks the flags and keeps the
    // completion, so the test can answer for the user later.
    tolvane::platform::setChooserLauncherForTesting ([&] (juce::FileChooser&, int flags, auto completion)
                                                     {
                                                         ++launches;
                                                         EXPECT_EQ (flags, tolvane::platform::manualChooserFlags);
                                                         complete = std::move (completion);
                                                     });
    open();
    editor->saveManual();
    // Gives the message loop time to run before the launches are counted.
    tolvane::testing::pump (50);

    ASSERT_EQ (launches, 1);
    const auto description = tolvane::platform::describeChooser (editor->getManualChooser());
    ASSERT_TRUE (description.has_value());
    EXPECT_EQ (description->title, "Save the Dravik manual");
    EXPECT_EQ (description->pattern, "*.pdf");
    EXPECT_EQ (description->start.getFileName(), "Dravik-v1.1.0-Manual.pdf");

    const auto chosen = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("chosen.pdf");
    // Acts as the user picking a file. The manual must be written by the time this returns,
    // because its size is read straight away.
    complete (chosen);
    EXPECT_EQ (chosen.getSize(), (juce::int64) BinaryData::DravikManual_pdfSize);
}

TEST_F (DravikWindow, ManualIsOurOwnDocument)
{
    // Only the first five bytes are taken, with an explicit length because the data is binary.
    // They are the signature that opens a PDF, and the size check below rules out an empty or stub
    // document.
    const juce::String start (BinaryData::DravikManual_pdf, 5);
    EXPECT_EQ (start, "%PDF-");
    EXPECT_GT (BinaryData::DravikManual_pdfSize, 10000);
}

// The shared check receives just the action that asks for the manual. The editor must be open
// before that, since the action uses it.
TEST_F (DravikWindow, TheManualThroughTheSystemOpenerNeverHoldsTheWindow)
{
    open();
    tolvane::testing::expectManualReturnsAtOnceAndFallsBackToTheDialog ([this] { editor->settingsMenuItemChosen (settingsMenu::manualId); });
}
