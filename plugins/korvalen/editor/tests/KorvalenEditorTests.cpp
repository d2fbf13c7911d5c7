/*
 * Exercises the whole editor window against a live processor: its scaling, layout, status line,
 * undo steps, morph controls, chain reset keys and drawing. Tests write parameters and the
 * engine's readout directly, then either ask the editor for a text or call refresh, which stands
 * for one timer tick and brings keys, lamp and memories up to date. Reopening matters in several
 * tests, because stored settings are read when a window is built and some listening states end
 * when it closes. Snapshots check what is really painted, and the last test views the plugin
 * through a host.
 */
#include "WidgetFixture.h"

#include "plugins/korvalen/editor/KorvalenEditor.h"
#include "plugins/korvalen/engine/morph/ChainOrder.h"
#include "plugins/korvalen/presets/FactoryPresets.h"
#include "plugins/korvalen/engine/SoundSettings.h"

#include "shared/decks/SettingsFile.h"
#include "shared/decks/SettingsMenu.h"
#include "shared/decks/WindowScale.h"
#include "shared/testing/Plughost.h"

namespace
{
using namespace krvn;
using namespace krvn::testing;
using tolvane::testing::mouseAt;
using tolvane::testing::samePixels;

// The middle dot that separates the parts of a status text. It lies outside ASCII, so it has to be
// decoded with fromUTF8.
const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");

// Owns the editor through a pointer so that a test can close and reopen the window in the middle.
// References from open() end with that editor.
struct EditorTest : WidgetTest
{
    KorvalenEditor& open()
    {
        // The new editor is built before the assignment destroys an old one. Tests that need the
        // closing to come first therefore reset the pointer themselves.
        editor = std::make_unique<KorvalenEditor> (processor);
        return *editor;
    }

    void storeWindowSize (const juce::var& value)
    {
        auto settings = openSettingsFile ("Korvalen");
        settings->setValue ("windowSize", value);
        // The value must be on disk before the next editor is opened, since that editor reads the
        // setting for itself.
        settings->saveIfNeeded();
    }

    // Takes values in the parameter's own units, such as 5000 for an order or 3 for a choice,
    // unlike setNormalised with its 0 to 1 scale.
    void setPlain (const juce::String& id, float value) { processor.setParameterValue (id, value); }
    // The tests write these fields in place of the engine, so the editor can be shown any state
    // without audio running.
    dsp::EngineReadout& readout() { return processor.engine.readout; }

    // A press and release as the window delivers them: to the editor as listener and to the widget.
    void pressAndRelease (juce::Component& widget, std::function<void()> whilePressed = {},
                          juce::ModifierKeys mods = leftButton())
    {
        // Only the editor's handlers are called here, with the widget as the event's component.
        // Whatever the press is meant to change is done by whilePressed, between the two, so that
        // it falls inside the gesture.
        editor->mouseDown (mouseAt (widget, { 2.0f, 2.0f }, 1, mods));
        if (whilePressed)
            whilePressed();
        editor->mouseUp (mouseAt (widget, { 2.0f, 2.0f }, 1, mods));
    }

    std::unique_ptr<KorvalenEditor> editor;
};

// Looks through submenus too. An absent item is a failure in its own right, so expecting false
// also proves that an item with exactly this text exists.
bool isTicked (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return it.getItem().isTicked;
    ADD_FAILURE() << "no item " << text;
    return false;
}

TEST_F (EditorTest, TheProcessorOpensThisEditor)
{
    // The caller owns what createEditor returns, so the pointer takes it over at once.
    std::unique_ptr<juce::AudioProcessorEditor> made (processor.createEditor());
    EXPECT_NE (dynamic_cast<KorvalenEditor*> (made.get()), nullptr);
}

TEST_F (EditorTest, TheStoredWindowSizeScalesTheWindow)
{
    {
        // Nothing has been stored yet, so this first window shows the default scale of 100 %.
        auto& e = open();
        EXPECT_EQ (e.getWidth(), 1200);
        EXPECT_EQ (e.getHeight(), 600);
        EXPECT_TRUE (isTicked (settingsMenu::make (e.getWindowScale()), "100 %"));
        editor.reset();
    }

    // The scale is held between 0.75 and 2: a stored 0.5 gives 900 x 450 and 3.0 gives 2400 x
    // 1200. 1.1 is kept as it is, and text that is no number counts as 1.
    const std::vector<std::tuple<juce::var, int, int>> cases { { 0.5, 900, 450 }, { 3.0, 2400, 1200 },
                                                               { 1.1, 1320, 660 }, { "abc", 1200, 600 } };
    for (const auto& [stored, w, h] : cases)
    {
        storeWindowSize (stored);
        auto& e = open();
        EXPECT_EQ (e.getWidth(), w) << stored.toString();
        EXPECT_EQ (e.getHeight(), h) << stored.toString();
        // The surface keeps its own 1200 x 600 coordinates at every scale. Only its transform
        // enlarges it, so the layout need not know the window's size.
        EXPECT_EQ (e.surface.getBounds(), juce::Rectangle<int> (0, 0, 1200, 600));
        editor.reset();
    }

    storeWindowSize (1.1);
    auto& e = open();
    const auto menu = settingsMenu::make (e.getWindowScale());
    // 1.1 is a valid scale but none of the menu's sizes, so no entry may claim it.
    for (auto item : { "75 %", "100 %", "125 %", "150 %", "200 %" })
        EXPECT_FALSE (isTicked (menu, item)) << item;
}

TEST_F (EditorTest, ChoosingASizeStoresItAndTheScaledWindowStillHitsTheRightKeys)
{
    auto& e = open();
    // Menu ids for sizes are the first id plus the percentage, so 125 chooses a scale of 1.25.
    e.handleSettingsMenuResult (windowScale::firstMenuId + 125);
    EXPECT_EQ (e.getWidth(), 1500);
    EXPECT_EQ (e.getHeight(), 750);

    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/Tolvane/Korvalen.settings");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("1.25"));

    // An invisible component reports nothing at any point, so the hit tests below need this.
    e.setVisible (true);
    // Divided by 1.25 this is (1168, 24), inside the help key. The next point would hit that key
    // in an unscaled window, but here it maps to (936, 24), just past the save key's right edge.
    EXPECT_EQ (e.getComponentAt (1460, 30), &e.helpKey);
    EXPECT_EQ (e.getComponentAt (1170, 30), &e.surface);

    // A scale that is not a number falls back to 1, so the window can't end up without a usable
    // size.
    e.setWindowScale (std::numeric_limits<float>::quiet_NaN(), false);
    EXPECT_EQ (e.getWidth(), 1200);
    e.setWindowScale (1.25f, false);

    // The same size again still re-applies the transform.
    e.surface.setTransform ({});
    e.handleSettingsMenuResult (windowScale::firstMenuId + 125);
    EXPECT_EQ (e.surface.getTransform().mat00, 1.25f);
}

TEST_F (EditorTest, EveryWidgetSitsWhereTheLayoutPutsIt)
{
    auto& e = open();
    // Bounds are in surface coordinates and so hold at every window scale. Neighbours may overlap:
    // the fader ends at x 1024 while the morph slider begins at 1018.
    const std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> cases {
        { &e.presetStrip, { 592, 12, 280, 28 } },  { &e.helpKey, { 1156, 12, 28, 28 } },
        { &e.lens, { 909, 57, 94, 98 } },          { &e.chainList, { 82, 270, 748, 314 } },
        { &e.kaputtFader, { 912, 177, 112, 293 } }, { &e.morphSlider, { 1018, 177, 160, 293 } },
        { &e.accidentsSwitch, { 1012, 524, 172, 28 } }, { &e.mixLock, { 973, 561, 16, 16 } },
        { &e.saveKey, { 876, 12, 60, 28 } },       { &e.undoKey, { 1084, 12, 28, 28 } },
        { &e.infoLine, { 95, 236, 722, 28 } },     { &e.limitKey, { 826, 354, 68, 24 } },
    };
    for (const auto& [widget, bounds] : cases)
    {
        EXPECT_EQ (widget->getBounds(), bounds) << widget->getTitle();
        EXPECT_EQ (widget->getParentComponent(), &e.surface);
    }

    // The lock lies over the mix knob's corner and takes the clicks there.
    EXPECT_EQ (e.surface.getComponentAt (980, 570), &e.mixLock);
    EXPECT_EQ (e.surface.getComponentAt (930, 520), &e.mixKnob);
}

TEST_F (EditorTest, TheStatusLineSaysWhatTheSoundIsDoing)
{
    auto& e = open();
    // The texts are worked out from the present state at each call, so no refresh is needed before
    // asking. The fresh processor has six modules on and kaputt at 15 %.
    EXPECT_EQ (e.getStatusText(), "6 of 8 lit" + dot + juce::String::fromUTF8 ("in \xe2\x86\x92 out") + dot
                                      + "drag a plate to re-patch" + dot + "kaputt 15 %");

    for (int m = 0; m < 8; ++m)
        setPlain (getModuleOnParameterId (m), 1.0f);
    setPlain ("kaputt", 0.0f);
    EXPECT_EQ (e.getStatusText(), "8 of 8 lit" + dot + juce::String::fromUTF8 ("in \xe2\x86\x92 out") + dot
                                      + "drag a plate to re-patch");

    // Solo holds a module number, not a place in the chain: Echo is module 4 although it stands
    // sixth in the default order. -1 means no solo.
    processor.solo = 4;
    EXPECT_TRUE (e.getStatusText().endsWith (dot + "solo: Echo"));
    processor.solo = -1;

    // The part is left out when the percentage rounds to 0, as 0.4 % does. A half goes to the even
    // number, so 12.5 reads as 12.
    for (const auto& [kaputt, part] : { std::pair { 0.004f, "" }, std::pair { 0.006f, "kaputt 1 %" },
                                        std::pair { 0.125f, "kaputt 12 %" } })
    {
        setPlain ("kaputt", kaputt);
        EXPECT_TRUE (juce::String (part).isEmpty() ? ! e.getStatusText().contains ("kaputt")
                                                   : e.getStatusText().endsWith (dot + part))
            << e.getStatusText();
    }
    // Each check looks at the end of the line, so a part is switched off again before the next one
    // is tried.
    setPlain ("kaputt", 0.0f);

    setPlain ("outMatch", 1.0f);
    const auto minus = juce::String::fromUTF8 ("\xe2\x88\x92");
    // Gains are rounded to a tenth first and get their sign afterwards, so -0.03 reads as 0.0
    // without a minus. Real negatives use the typographic minus, not a hyphen.
    for (const auto& [gain, part] : { std::pair { 1.26f, juce::String ("match +1.3 dB") },
                                      std::pair { -0.03f, juce::String ("match 0.0 dB") },
                                      std::pair { -2.0f, "match " + minus + "2.0 dB" } })
    {
        readout().matchGainDb = gain;
        EXPECT_TRUE (e.getStatusText().endsWith (dot + part)) << e.getStatusText();
    }
    setPlain ("outMatch", 0.0f);

    processor.mono = true;
    EXPECT_TRUE (e.getStatusText().endsWith (dot + "mono"));
    processor.mono = false;
}

TEST_F (EditorTest, TheMorphShowsFromAWhicheverSoundIsEdited)
{
    auto& e = open();
    processor.presetManager.copySoundToOther();
    // Both sounds are equal after the copy, so this change to A alone gives the morph two
    // different ends.
    setPlain ("kaputt", 0.3f);
    processor.presetManager.switchToSlot (1);
    ASSERT_EQ (processor.presetManager.getSlot(), 1);
    // Sound B is being edited here, yet the line must read 30 %, counted from A, and not the 70 %
    // that B would see.
    setPlain ("morph", 0.3f);
    EXPECT_TRUE (e.getStatusText().endsWith (dot + "morph 30 %")) << e.getStatusText();

    setPlain ("morphAuto", 1.0f);
    readout().ppqValid = true;
    readout().isPlaying = false;
    // The origin is in quarter notes: 8 of them are two bars of four, so A stands at bar 3. With a
    // valid position but a stopped transport the line says that the morph waits.
    processor.setAutoOrigin (8.0);
    EXPECT_TRUE (e.getStatusText().endsWith (dot + "morph auto waits (A at bar 3)")) << e.getStatusText();
    readout().isPlaying = true;
    processor.setAutoOrigin (0.0);
    EXPECT_TRUE (e.getStatusText().endsWith (dot + "morph auto")) << e.getStatusText();
}

TEST_F (EditorTest, EventsTakeTheLineWhileTheyLast)
{
    auto& e = open();
    EXPECT_EQ (e.getEventText(), "");

    // An intensity above 0 is what makes an accident current. Module -1 means that no module took
    // it, so only the tape's part is named.
    readout().accidentIntensity = 0.5f;
    readout().accidentModule = -1;
    readout().tapeAccidentKind = 5;
    readout().scheduledAccident = true;
    EXPECT_EQ (e.getEventText(), "accident" + dot + "tape warbles");
    // While there is an event its text replaces the whole status line instead of being added to
    // it.
    EXPECT_EQ (e.getStatusText(), e.getEventText());
    readout().accidentModule = 4;
    readout().tapeAccidentKind = -3;
    EXPECT_EQ (e.getEventText(), "accident" + dot + "Echo took it" + dot + "tape drags");
    readout().accidentIntensity = 0.0f;

    // The default chain: tape, squash, filter, phase, rotor, echo, space, pan.
    readout().swapPosition = 6;
    EXPECT_EQ (e.getEventText(), "shake" + dot + "Space" + juce::String::fromUTF8 (" \xe2\x86\x94 ") + "Pan");
    readout().swapPosition = 7;
    EXPECT_EQ (e.getEventText(), "");
    readout().swapPosition = -1;

    setPlain ("panOn", 1.0f);
    // This array goes by module number, so Pan is 6 here although its place in the chain is 7. A
    // shake inverts the module's own switch: one that is on reads "off", and one that is off reads
    // "on".
    readout().knockedOut[6] = true;
    EXPECT_EQ (e.getEventText(), "shake" + dot + "Pan off");
    setPlain ("panOn", 0.0f);
    EXPECT_EQ (e.getEventText(), "shake" + dot + "Pan on");
    readout().knockedOut[6] = false;
}

TEST_F (EditorTest, EachPressIsAtMostOneUndoStepAndNeverOnTheUndoKeys)
{
    auto& e = open();
    e.refresh();
    EXPECT_FALSE (e.undoKey.isEnabled());

    // The notification is synchronous so that the parameter has changed before the release
    // compares the states.
    pressAndRelease (e.mixKnob, [&] { e.mixKnob.setValue (0.4, juce::sendNotificationSync); });
    EXPECT_EQ (processor.undoStack.size(), 1u);

    // A press that changes nothing must not leave an empty step behind.
    pressAndRelease (e.mixKnob);
    EXPECT_EQ (processor.undoStack.size(), 1u);

    // A right press opens no gesture, so even a change made during it adds no step. The value is
    // then set back to 0.4.
    pressAndRelease (e.mixKnob, [&] { e.mixKnob.setValue (0.2, juce::sendNotificationSync); }, rightButton());
    e.mixKnob.setValue (0.4, juce::sendNotificationSync);
    EXPECT_EQ (processor.undoStack.size(), 1u);

    e.refresh();
    EXPECT_TRUE (e.undoKey.isEnabled());
    // The undo key itself must not open a gesture: the undo inside it would otherwise count as a
    // change and become a step of its own.
    e.mouseDown (mouseAt (e.undoKey, { 3.0f, 3.0f }, 1, leftButton()));
    EXPECT_FALSE (processor.gestureOpen);
    e.undo();
    e.mouseUp (mouseAt (e.undoKey, { 3.0f, 3.0f }, 1, leftButton()));
    EXPECT_TRUE (processor.undoStack.empty());
    EXPECT_EQ (processor.redoStack.size(), 1u);
    // The keys are right without a further refresh, because undoing brings their state up to date
    // too.
    EXPECT_FALSE (e.undoKey.isEnabled());
    EXPECT_TRUE (e.redoKey.isEnabled());
}

TEST_F (EditorTest, TheLimiterLampFadesByAFifthATick)
{
    auto& e = open();
    readout().limiterReductionDb = 1.0f;
    // A refresh takes the reduction and sets it back to 0, so one peak lights the lamp once and
    // the later ticks only fade it.
    e.refresh();
    EXPECT_EQ (e.limiterLamp, 1.0f);
    EXPECT_EQ (readout().limiterReductionDb.load(), 0.0f);

    for (auto expected : { 0.8f, 0.6f, 0.4f, 0.2f })
    {
        e.refresh();
        EXPECT_NEAR (e.limiterLamp, expected, 1e-6f);
    }
    // Five float subtractions of 0.2 from 1 don't end exactly on 0 but leave a tiny positive rest.
    // The next tick has to stop at 0 and not go below it.
    e.refresh();
    EXPECT_GT (e.limiterLamp, 0.0f);
    EXPECT_LT (e.limiterLamp, 1e-6f);
    e.refresh();
    EXPECT_EQ (e.limiterLamp, 0.0f);
}

TEST_F (EditorTest, AHeldAutoMorphLetsGoOneSecondAfterTheMouseLeaves)
{
    auto& e = open();
    // Leaves room on the screen for a pointer that is 50 pixels outside the window's corner.
    e.setTopLeftPosition (100, 100);
    // Only a component on the desktop has a peer, and the mouse events below are sent through it.
    e.addToDesktop (0);
    e.setVisible (true);
    tolvane::testing::pump (50);

    // JUCE reads the pointer's real place, and learns what lies under it from the window's events.
    const auto moveTo = [&] (juce::Point<float> position)
    {
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (e.getScreenPosition().toFloat() + position);
        e.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, {},
                                       juce::MouseInputSource::defaultPressure,
                                       juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    };
    const juce::Point<float> away { -50.0f, -50.0f }, over { 300.0f, 200.0f };
    moveTo (away);
    ASSERT_FALSE (e.isMouseOver (true));

    processor.pinMorphAuto (1);
    // Nineteen refreshes keep the hold on side 1 and the twentieth lets go, which sets the value
    // to -1. Twenty ticks in a second make 50 milliseconds each.
    for (int tick = 1; tick < 20; ++tick)
        e.refresh();
    EXPECT_EQ (processor.engine.autoHoldEnd.load(), 1);
    e.refresh();
    EXPECT_EQ (processor.engine.autoHoldEnd.load(), -1);

    processor.pinMorphAuto (0);
    // Fourteen ticks are used up before the pointer comes back over the window. The return must
    // clear that count, so that leaving again takes the full twenty ticks and not the remaining
    // six.
    for (int tick = 1; tick < 15; ++tick)
        e.refresh();
    moveTo (over);
    ASSERT_TRUE (e.isMouseOver (true));
    e.refresh();
    EXPECT_EQ (processor.engine.autoHoldEnd.load(), 0);

    moveTo (away);
    int ticks = 0;
    // The limit of 40 ends the loop even if the hold never lets go, so the test fails instead of
    // hanging.
    while (processor.engine.autoHoldEnd.load() == 0 && ticks < 40)
    {
        e.refresh();
        ++ticks;
    }
    EXPECT_EQ (ticks, 20);
    e.removeFromDesktop();
}

TEST_F (EditorTest, AMorphAtRestOnTheOtherSoundMakesItTheEditedOne)
{
    auto& e = open();
    processor.presetManager.copySoundToOther();
    setPlain ("kaputt", 0.6f);
    setPlain ("morph", 1.0f);
    ASSERT_EQ (processor.presetManager.getSlot(), 0);
    // The display morph is measured from the edited sound. It is above 0 while A is edited, and
    // drops to 0 once B is, although the parameter itself stays at 1.
    ASSERT_GT (processor.getDisplayMorph(), 0.0f);

    e.refresh();
    EXPECT_EQ (processor.presetManager.getSlot(), 1);
    EXPECT_EQ (normalised ("morph"), 1.0f);
    EXPECT_EQ (processor.getDisplayMorph(), 0.0f);
    // A second tick must leave the slot alone: now that the edited sound is the one at rest, there
    // is nothing more to switch.
    e.refresh();
    EXPECT_EQ (processor.presetManager.getSlot(), 1);
}

TEST_F (EditorTest, ClosingTheWindowEndsMonoListeningAndAHeldMorph)
{
    open();
    processor.mono = true;
    processor.pinMorphAuto (1);
    // Mono and the held morph live in the processor, which outlasts the window. Closing has to
    // clear them, or they would go on with no key in sight to end them.
    editor.reset();
    EXPECT_FALSE (processor.mono.load());
    EXPECT_EQ (processor.engine.autoHoldEnd.load(), -1);

    auto& e = open();
    EXPECT_FALSE (e.monoKey.getToggleState());
}

TEST_F (EditorTest, CopyAndPasteGoThroughTheClipboard)
{
    auto& e = open();
    setPlain ("tapeDrive", 0.8f);
    const auto sound = processor.presetManager.getCurrentSoundText();
    e.copySound();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), sound);

    // Moves the drive away from the copied value, so that the paste has something to bring back.
    setPlain ("tapeDrive", 0.1f);
    e.pasteSound();
    EXPECT_NEAR (plain ("tapeDrive"), 0.8f, 1e-4f);
    EXPECT_EQ (processor.presetManager.getPresetName(), "pasted sound");

    // A name of its own shows whether a refused paste leaves the name alone as well as the sound.
    processor.presetManager.setPresetName ("Mine");
    juce::SystemClipboard::copyTextToClipboard ("just words");
    e.pasteSound();
    EXPECT_NEAR (plain ("tapeDrive"), 0.8f, 1e-4f);
    EXPECT_EQ (processor.presetManager.getPresetName(), "Mine");
}

TEST_F (EditorTest, TheMorphSliderIsBoundToTheEngine)
{
    auto& e = open();
    auto& slider = e.morphSlider;

    // The tempo is floored at 20 bpm: 4 x 60 / 20.
    readout().beatsPerBar = 4.0f;
    readout().bpm = 10.0f;
    // The floor keeps a very slow or zero tempo from making a bar endless. At 120 bpm the plain
    // sum applies: 4 x 60 / 120 is 2 seconds.
    EXPECT_DOUBLE_EQ (slider.getSecondsPerBar(), 12.0);
    readout().bpm = 120.0f;
    EXPECT_DOUBLE_EQ (slider.getSecondsPerBar(), 2.0);

    setPlain ("morph", 0.25f);
    // Out of range on purpose. With auto off the slider ignores the engine and shows the
    // parameter's 0.25; with auto on it follows the engine, held to 1.
    readout().morph = 1.5f;
    EXPECT_FLOAT_EQ (slider.getAutoPosition(), 0.25f);
    setPlain ("morphAuto", 1.0f);
    EXPECT_FLOAT_EQ (slider.getAutoPosition(), 1.0f);

    // The slider's callbacks are called directly, as a mouse action would do it. The side is then
    // read back through the slider, which shows that both directions are bound to the same state.
    slider.onAutoHoldSide (1);
    EXPECT_EQ (slider.getAutoHoldSide(), 1);
    slider.onAutoRelease();
    EXPECT_EQ (slider.getAutoHoldSide(), -1);
    slider.onAutoStart();
    EXPECT_TRUE (processor.engine.autoFreeRun.load());
    slider.onAutoChanging();
    EXPECT_FALSE (processor.engine.autoFreeRun.load());

    processor.presetManager.copySoundToOther();
    // Settling on end 1 makes B the edited sound, and the slider sees the new slot through its own
    // getter.
    slider.onSettled (1);
    EXPECT_EQ (slider.getEditedSlot(), 1);
}

TEST_F (EditorTest, AStripStepIsOneUndoStep)
{
    auto& e = open();
    processor.presetManager.loadFactoryPreset (0);
    // Counted after the first load, so that any step the loading itself leaves doesn't matter.
    const auto steps = processor.undoStack.size();
    e.stepPreset (1);
    EXPECT_EQ (processor.presetManager.getPresetName(), presets::getFactoryPresetName (1));
    EXPECT_EQ (processor.undoStack.size(), steps + 1);
    e.undo();
    EXPECT_EQ (processor.presetManager.getPresetName(), presets::getFactoryPresetName (0));
}

TEST_F (EditorTest, BarPositionsReadInBarsAndQuarterNoteBeats)
{
    auto& e = open();
    readout().beatsPerBar = 4.0f;
    // Positions are quarter notes from 0, while bars and beats count from 1: 6 is one whole bar
    // and 2 beats, so bar 2, beat 3. Negative positions round down, which puts -1 on beat 4 of bar
    // 0. A hair below 4 is taken as the next bar and not as a fifth beat.
    const std::vector<std::pair<double, const char*>> fourFour { { 0.0, "bar 1" }, { 6.0, "bar 2, beat 3" },
                                                                 { 6.5, "bar 2, beat 3.50" }, { -1.0, "bar 0, beat 4" },
                                                                 { 3.9999999, "bar 2" } };
    for (const auto& [position, text] : fourFour)
        EXPECT_EQ (e.formatBarPosition (position), text) << position;

    readout().beatsPerBar = 3.0f;
    // In bars of three, 4.5 is one bar and 1.5 beats.
    EXPECT_EQ (e.formatBarPosition (4.5), "bar 2, beat 2.50");

    readout().beatsPerBar = 4.0f;
    readout().ppqValid = true;
    readout().barStartValid = true;
    readout().ppqPositionOfLastBarStart = 4.0;
    // The host's last bar start at 4 is the reference and the next bar begins at 8. The middle is
    // 6, so 5.9 goes back to 4 and 6.1 goes on to 8.
    for (const auto& [position, nearest] : { std::pair { 5.9, 4.0 }, std::pair { 6.1, 8.0 } })
    {
        readout().ppqPosition = position;
        EXPECT_EQ (e.getNearestBarStart(), nearest) << position;
    }

    // Without the host's position, the engine's own beat snaps to whole bars.
    readout().ppqValid = false;
    readout().barStartValid = false;
    // 9.9 / 4 is 2.475 bars, which rounds to 2 and so to beat 8.
    readout().beatPosition = 9.9;
    EXPECT_EQ (e.getNearestBarStart(), 8.0);
}

TEST_F (EditorTest, TheMorphAutoMenuMovesTheOriginOneUndoStepAtATime)
{
    auto& e = open();
    readout().beatsPerBar = 4.0f;
    readout().bpm = 120.0f;
    setPlain ("morphSync", 0.0f);
    setPlain ("morphBars", 3.0f); // two bars: four seconds at 120

    // Two bars are 8 quarter notes, and 16 less 8 puts the origin on 8, which is the start of bar
    // 3.
    e.handleMorphAutoMenuResult (2, 16.0, 4.0);
    EXPECT_DOUBLE_EQ (processor.engine.autoOrigin.load(), 8.0);
    EXPECT_EQ (processor.undoStack.size(), 1u);

    auto menu = e.makeMorphAutoMenu (16.0, 4.0);
    EXPECT_FALSE (isTicked (menu, "Sound A at bar 1 (no offset)"));
    // The section header is matched by its kind as well as its text, so an ordinary item with the
    // same words would not do.
    bool headerFound = false;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        headerFound = headerFound || (it.getItem().isSectionHeader && it.getItem().text == "Auto: sound A at bar 3");
    EXPECT_TRUE (headerFound);
    // These three can't be ticked, so the point is their wording: isTicked reports a failure if
    // the bar numbers in a text are off.
    EXPECT_FALSE (isTicked (menu, "Sound B starts here (bar 5)"));
    EXPECT_FALSE (isTicked (menu, "One bar earlier (bar 2)"));
    EXPECT_FALSE (isTicked (menu, "One beat later (bar 3, beat 2)"));

    e.handleMorphAutoMenuResult (7, 16.0, 4.0);
    EXPECT_EQ (processor.engine.autoOrigin.load(), 0.0);
    EXPECT_TRUE (isTicked (e.makeMorphAutoMenu (16.0, 4.0), "Sound A at bar 1 (no offset)"));

    // One bar before 0 is -4. The origin may be negative and is not held at the start of the song.
    e.handleMorphAutoMenuResult (4, 16.0, 4.0);
    EXPECT_EQ (processor.engine.autoOrigin.load(), -4.0);
    EXPECT_FALSE (isTicked (e.makeMorphAutoMenu (16.0, 4.0), "Sound A at bar 1 (no offset)"));

    const auto steps = processor.undoStack.size();
    // A popup menu returns 0 when it is dismissed without a choice, and that must not cost an undo
    // step.
    e.handleMorphAutoMenuResult (0, 16.0, 4.0);
    EXPECT_EQ (processor.undoStack.size(), steps);
}

TEST_F (EditorTest, TheUsualOrderRemembersWhatItReplacedUntilTheChainMoves)
{
    auto& e = open();
    const auto usual = getDefaultOrderIndex();
    // Any order other than the usual one will do: the key needs something to replace and remember.
    setPlain ("order", 5000.0f);

    e.toggleUsualOrder();
    EXPECT_EQ (juce::roundToInt (plain ("order")), 138);
    EXPECT_EQ (e.usualOrderKey.getButtonText(), "as before");
    EXPECT_TRUE (e.usualOrderKey.getToggleState());

    // With a memory held, the same key works the other way: it puts 5000 back and forgets it.
    e.toggleUsualOrder();
    EXPECT_EQ (juce::roundToInt (plain ("order")), 5000);
    EXPECT_EQ (e.usualOrderKey.getButtonText(), "usual order");

    // Pressed on the usual order with nothing remembered: nothing happens.
    setPlain ("order", (float) usual);
    e.toggleUsualOrder();
    EXPECT_EQ (e.usualOrderKey.getButtonText(), "usual order");

    setPlain ("order", 5000.0f);
    e.toggleUsualOrder();
    setPlain ("order", 77.0f); // a drag re-patches the chain
    // The order was changed from outside the key, and a refresh is what notices it. The memory
    // must go then, or "as before" would overwrite the newer chain.
    e.refresh();
    EXPECT_EQ (e.usualOrderKey.getButtonText(), "usual order");
    // The memories are kept by sound and by kind of reset; this is the order's one for the first
    // sound.
    EXPECT_FALSE (e.getChainReset (0, KorvalenEditor::orderReset).valid);
}

TEST_F (EditorTest, AllOffThenAllOnAndEachSoundKeepsItsOwnMemories)
{
    auto& e = open();
    ASSERT_FALSE (e.allModulesAre (true));
    std::array<bool, 8> before {};
    for (int m = 0; m < 8; ++m)
        before[(size_t) m] = plain (getModuleOnParameterId (m)) > 0.5f;

    // The first press stores the switches as they were and turns all modules off.
    e.toggleAllModules (false);
    EXPECT_TRUE (e.allModulesAre (false));
    EXPECT_EQ (e.allOffKey.getButtonText(), "as before");

    // Going from all off to all on stores "all off" as the state to return to. It also ends the
    // other key's memory, as the chain is no longer what that key had made of it.
    e.toggleAllModules (true);
    EXPECT_TRUE (e.allModulesAre (true));
    EXPECT_EQ (e.allOnKey.getButtonText(), "as before");
    EXPECT_EQ (e.allOffKey.getButtonText(), "all off");

    // "as before" switches them all off again: the state "all on" replaced.
    e.toggleAllModules (true);
    EXPECT_TRUE (e.allModulesAre (false));

    // All modules are off already and this key remembers nothing, so neither press may change a
    // switch.
    e.toggleAllModules (false);
    e.toggleAllModules (false);
    for (int m = 0; m < 8; ++m)
        EXPECT_EQ (plain (getModuleOnParameterId (m)) > 0.5f, false) << m;

    // Per sound.
    e.toggleAllModules (true);
    ASSERT_EQ (e.allOnKey.getButtonText(), "as before");
    // The copy gives B the same chain with all modules on, but not A's memory. The key therefore
    // reads "all on" for B and "as before" again once A is back.
    processor.presetManager.copySoundToOther();
    processor.presetManager.switchToSlot (1);
    e.refresh();
    EXPECT_EQ (e.allOnKey.getButtonText(), "all on");
    processor.presetManager.switchToSlot (0);
    e.refresh();
    EXPECT_EQ (e.allOnKey.getButtonText(), "as before");
    (void) before;
}

// The keys are pressed as the user presses them; what they then draw must be a key that reads "as before".
TEST_F (EditorTest, TheChainResetKeysDrawAsBeforeOnceTheyRememberSomething)
{
    auto& e = open();
    setPlain ("order", 5000.0f);
    setPlain ("tapeOn", 1.0f);

    // Draws a fresh key with a known label and light, at the same bounds as the real one, so that
    // the two pictures can be compared pixel by pixel.
    const auto keyWithLabel = [&] (const char* label, bool lit, juce::Rectangle<int> bounds)
    {
        ui::SmallButton key (riso.get(), label, false);
        key.setBounds (bounds);
        key.setToggleState (lit, juce::dontSendNotification);
        return tolvane::testing::snapshotOf (key);
    };

    struct Case
    {
        ui::SmallButton* key;
        const char* ownLabel;
    };
    for (const auto& c : { Case { &e.usualOrderKey, "usual order" }, Case { &e.allOffKey, "all off" },
                           Case { &e.allOnKey, "all on" } })
    {
        // The click runs inside the press, as it would with a real mouse, so the editor's gesture
        // is open while the chain changes.
        pressAndRelease (*c.key, [&] { c.key->onClick(); });
        e.refresh();

        const auto drawn = tolvane::testing::snapshotOf (*c.key);
        EXPECT_TRUE (samePixels (drawn, keyWithLabel ("as before", true, c.key->getBounds()))) << c.ownLabel;
        // The same light with the key's own label must give another picture. This shows that the
        // label is really drawn and that the match above is not just down to the lit background.
        EXPECT_FALSE (samePixels (drawn, keyWithLabel (c.ownLabel, true, c.key->getBounds()))) << c.ownLabel;
    }

    // "as before" brings the old chain back and the key reads its own label again.
    pressAndRelease (e.usualOrderKey, [&] { e.usualOrderKey.onClick(); });
    e.refresh();
    EXPECT_EQ (juce::roundToInt (plain ("order")), 5000);
    EXPECT_TRUE (samePixels (tolvane::testing::snapshotOf (e.usualOrderKey),
                             keyWithLabel ("usual order", false, e.usualOrderKey.getBounds())));
}

// The title is Jost Book at 26 points, left-aligned in (20, 9, 152, 32) on the mist.
TEST_F (EditorTest, TheTitleIsSetInJostBook)
{
    auto& e = open();
    const juce::Rectangle<int> area (20, 9, 152, 32);
    const auto image = tolvane::testing::snapshotOf (e).getClippedImage (area);

    // Sets the same words in a given font on the same ground as the window, since the edges of the
    // letters blend with what lies beneath them.
    const auto titleIn = [&] (const juce::Font& font)
    {
        juce::Image expected (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics g (expected);
        g.fillAll (theme::colour (theme::mist));
        g.setColour (theme::colour (theme::ink));
        g.setFont (font);
        g.drawText ("Kor & Valen", juce::Rectangle<float> (0, 0, 152, 32), juce::Justification::centredLeft, false);
        return expected;
    };
    const auto inked = [] (const juce::Image& im)
    {
        return tolvane::testing::countPixels (im, im.getBounds(), theme::colour (theme::ink), 200);
    };
    const auto inkBox = [] (const juce::Image& im)
    {
        return tolvane::testing::inkBounds (im, im.getBounds(), theme::colour (theme::ink), 200);
    };

    const auto book = titleIn (theme::font (riso->book, 26.0f, 0.005f));
    // Makes sure that the reference has ink at all; two empty pictures would otherwise agree.
    ASSERT_GT (inked (book), 150);
    EXPECT_EQ (inkBox (image), inkBox (book));
    EXPECT_NEAR (inked (image), inked (book), 3);
    // The other weights must differ by more than 10 pixels of ink, well beyond the 3 allowed
    // above, so that the match can tell the book weight from them.
    for (auto* other : { riso->medium.get(), riso->semi.get() })
        EXPECT_GT (std::abs (inked (image) - inked (titleIn (theme::font (other, 26.0f, 0.005f)))), 10);
}

TEST_F (EditorTest, TheSurfaceIsDrawnWithItsBandsAndTitle)
{
    auto& e = open();
    const auto image = tolvane::testing::snapshotOf (e);
    EXPECT_EQ (argbAt (image, 5, 5), theme::mist);
    EXPECT_EQ (argbAt (image, 88, 150), theme::fog); // the band between the input meter and the spectrum
    EXPECT_EQ (argbAt (image, 904, 300), theme::stone); // the panel's dividing line
    EXPECT_EQ (argbAt (image, 1000, 484), theme::stone);

    // Each label's ink lies in its own box, and beside it there is none.
    const auto darkIn = [&] (juce::Rectangle<int> box)
    {
        int dark = 0;
        for (int x = box.getX(); x < box.getRight(); ++x)
            for (int y = box.getY(); y < box.getBottom(); ++y)
                dark += image.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;
        return dark;
    };
    EXPECT_GT (darkIn ({ 20, 9, 152, 32 }), 100);  // "Kor & Valen"
    EXPECT_GT (darkIn ({ 176, 23, 200, 12 }), 20); // the maker's line
    EXPECT_GT (darkIn ({ 16, 336, 72, 12 }), 10);  // "CHAIN", 18 above its first key
    EXPECT_GT (darkIn ({ 1012, 504, 80, 12 }), 20); // "ACCIDENTS" above its switch
    EXPECT_EQ (darkIn ({ 1100, 504, 80, 12 }), 0);  // left-aligned: nothing at the far end
    EXPECT_GT (darkIn ({ 912, 154, 272, 14 }), 20); // the shake hint
}

TEST_F (EditorTest, AHostSeesTheWindowAtItsStoredSize)
{
    const auto folder = tolvane::testing::scratchFolder ("snapshots");
    const auto png = folder.getChildFile ("default.png");
    // The picture comes from the plugin bundle opened by a host command, not from open(), so it
    // covers the size the window reports to a host. This test stores no size itself and expects
    // the default.
    const auto result = tolvane::testing::Plughost::run ({ "snapshot", tolvane::testing::bundlePath ("Korvalen"),
                                                           png.getFullPathName(), "--wait", "300", "--settle", "5000" });
    // Stops here on a failed run and shows the host's own error text, as there may be no picture
    // to load.
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto image = juce::ImageFileFormat::loadFrom (png);
    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_EQ (image.getHeight(), 600);
}
} // namespace
