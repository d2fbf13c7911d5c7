/*
 * Tests the whole editor against a real processor: window size, layout, controls, preset menu,
 * dialogs, manual export and drawing. Most tests build a CresswinEditor on the fixture's
 * processor, act through a control, a menu id or another thread, and then read back the
 * parameters, the preset files or the visible text. Menu choices are made by id, without opening a
 * menu: 1 to 16 are the factory presets, 2000 saves, 2001 deletes, and user presets count up from
 * 10000. What the editor posts or a button triggers arrives only once the message loop runs, so
 * pump comes between such an act and its check.
 */
#include "plugins/cresswin/editor/CresswinEditor.h"
#include "plugins/cresswin/editor/CresswinLook.h"
#include "plugins/cresswin/processor/CresswinProcessor.h"
#include "shared/decks/SettingsFile.h"
#include "shared/platform/DefaultApplication.h"
#include "shared/testing/CutPresetFiles.h"
#include "shared/testing/GuiTestSupport.h"
#include "shared/testing/StubOpener.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <thread>

#include <X11/Xlib.h>
// Xlib names an event type KeyPress; here it is JUCE's class.
#undef KeyPress

namespace
{
class CresswinEditorTest : public ::testing::Test
{
protected:
    // The file opener is shared by the whole program, and tests install lambdas that refer to
    // their local variables. Clearing it keeps one from being called after its test has ended.
    void TearDown() override { tolvane::platform::setFileOpenerForTesting ({}); }

    // Runs the message loop for a moment, so that posted calls and triggered clicks are delivered
    // before the checks that follow.
    static void pump (int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // Writes the size to disk at once, so it is there before an editor is built. The ASSERT macros
    // leave only this helper, not the test that calls it.
    static void storeWindowSize (const juce::var& value)
    {
        auto settings = openSettingsFile ("Cresswin");
        ASSERT_NE (settings, nullptr);
        settings->setValue ("windowSize", value);
        ASSERT_TRUE (settings->saveIfNeeded());
    }

    void setParameter (const char* id, float plainValue)
    {
        // Takes the value in the parameter's own units, such as 330 for a time in ms, and converts
        // it to the 0 to 1 that the call expects.
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    // Saves the sound as it is at this moment, so a test sets its parameters first and can change
    // them afterwards.
    juce::File writeUserPreset (const juce::String& name)
    {
        // EXPECT and not ASSERT, because a gtest ASSERT cannot be used in a function that returns
        // a value.
        EXPECT_TRUE (processor.presetManager.writePresetXml (name));
        return processor.presetManager.getUserPresetFile (name);
    }

    // Declared before the processor, so that JUCE's message system is up before the processor is
    // built and still there when it is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    CresswinProcessor processor;
};

// The ticked item ids of a menu and its sub-menus, and the texts of all items and headers.
void collect (const juce::PopupMenu& menu, juce::Array<int>& ticked, juce::StringArray& texts)
{
    // The iterator stays on one level of the menu; sub-menus are entered by the recursive call
    // below, so their items are met once.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Headers and separators are items as well. A separator adds an empty text, which matters
        // where a test counts the texts.
        texts.add (item.text);
        if (item.isTicked)
            ticked.add (item.itemID);
        if (item.subMenu != nullptr)
            collect (*item.subMenu, ticked, texts);
    }
}
} // namespace

TEST_F (CresswinEditorTest, OpensAtTheStoredWindowSizeWithinItsLimits)
{
    struct Case
    {
        const char* name;
        juce::var stored;
        int width, height;
    };
    // The scale multiplies the 900 x 560 board: 0.75 gives 675 x 420. Finite values beyond 0.75
    // and 2 go to the nearer end, while infinity and "nan", stored as text here, fall back to 1.
    const Case cases[] = {
        { "none stored", juce::var(), 900, 560 },
        { "75 %", 0.75, 675, 420 },
        { "125 %", 1.25, 1125, 700 },
        { "150 %", 1.5, 1350, 840 },
        { "200 %", 2.0, 1800, 1120 },
        { "3 is clamped to 200 %", 3.0, 1800, 1120 },
        { "0.5 is clamped to 75 %", 0.5, 675, 420 },
        { "infinity gives 100 %", "inf", 900, 560 },
        { "not a number gives 100 %", "nan", 900, 560 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Without this, the first case could find a size left in the settings file.
        if (c.stored.isVoid())
            getSettingsFile ("Cresswin").deleteFile();
        else
            storeWindowSize (c.stored);

        CresswinEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.getHeight(), c.height);
        // The board keeps its design size and is scaled as a whole.
        EXPECT_EQ (editor.surface.getBounds(), juce::Rectangle<int> (0, 0, 900, 560));
        // mat00 is the horizontal scale, so a width of 675 must give 0.75. The line after it
        // checks that the scaled board fills the window with no strip left over.
        EXPECT_NEAR (editor.surface.getTransform().mat00, (float) c.width / 900.0f, 1.0e-6f);
        EXPECT_EQ (editor.getLocalArea (&editor.surface, editor.surface.getLocalBounds()), editor.getLocalBounds());
    }
}

TEST_F (CresswinEditorTest, WindowSizeMenuScalesTicksAndRemembersTheChoice)
{
    {
        CresswinEditor editor (processor);
        juce::Array<int> ticked;
        juce::StringArray texts;
        collect (editor.buildSettingsMenu(), ticked, texts);
        // The size items have the id 1000 plus the percentage, so 1100 is 100 %. Nothing is stored
        // beforehand: the test counts on starting without a saved size.
        EXPECT_EQ (ticked, juce::Array<int> ({ 1100 }));
        for (auto text : { "Window Size", "75 %", "100 %", "125 %", "150 %", "200 %", "Manual" })
            EXPECT_TRUE (texts.contains (text)) << text;

        editor.settingsMenuItemChosen (1150);
        EXPECT_EQ (editor.getWidth(), 1350);
        EXPECT_EQ (editor.getHeight(), 840);
    }

    // The first editor was destroyed at the end of its block, so a width of 1350 can come only
    // from the stored setting.
    CresswinEditor reopened (processor);
    EXPECT_EQ (reopened.getWidth(), 1350);

    // Menus open inside the scaled board, so they scale with it.
    const auto options = juce::PopupMenu::Options().withTargetComponent (&reopened.settingsButton);
    EXPECT_EQ (reopened.lookAndFeel.getParentComponentForMenuOptions (options), &reopened.surface);

    // 1.1 lies within the limits and is used, but no menu item stands for 110 %, so nothing is
    // ticked.
    storeWindowSize (1.1);
    CresswinEditor odd (processor);
    juce::Array<int> ticked;
    juce::StringArray texts;
    collect (odd.buildSettingsMenu(), ticked, texts);
    EXPECT_TRUE (ticked.isEmpty());
}

TEST_F (CresswinEditorTest, KeyControlsSitOnTheDesignBoard)
{
    // At 200 % the positions below must still be those of the 900 x 560 board, since only the
    // board's transform changes with the window.
    storeWindowSize (2.0);
    CresswinEditor editor (processor);

    // The last three entries sit inside the extras panel, so their bounds are relative to the
    // panel and not to the board.
    const std::pair<juce::Component*, juce::Rectangle<int>> cases[] = {
        { &editor.prevButton, { 442, 17, 34, 34 } },      { &editor.presetBox, { 484, 17, 196, 34 } },
        { &editor.nextButton, { 688, 17, 34, 34 } },      { &editor.saveButton, { 730, 17, 58, 34 } },
        { &editor.randomButton, { 798, 17, 34, 34 } },    { &editor.settingsButton, { 842, 17, 34, 34 } },
        { &editor.display, { 40, 130, 820, 92 } },        { &editor.extrasPanel, { 24, 84, 852, 300 } },
        { &editor.inputGainKnob, { 25, 244, 140, 136 } }, { &editor.manualKnob, { 735, 244, 140, 136 } },
        { &editor.spaceShapeSwitch, { 40, 458, 172, 30 } }, { &editor.spaceEngage, { 40, 500, 172, 34 } },
        { &editor.timeShapeSwitch, { 256, 458, 172, 30 } }, { &editor.timeEngage, { 256, 500, 172, 34 } },
        { &editor.loopTrigButton, { 472, 458, 172, 30 } }, { &editor.loopEngage, { 472, 500, 172, 34 } },
        { &editor.outputSwitch, { 688, 458, 172, 30 } },   { &editor.presetDialog, { 0, 0, 900, 560 } },
        { &editor.extrasPanel.closeButton, { 812, 3, 28, 28 } }, { &editor.extrasPanel.trigSwitch, { 566, 104, 240, 30 } },
        { &editor.extrasPanel.regenTrimKnob, { 724, 156, 110, 128 } },
    };

    for (auto& [component, bounds] : cases)
    {
        EXPECT_EQ (component->getBounds(), bounds) << component->getBounds().toString();
        // Each control must be a direct child of the board except those three, and must not be one
        // if it is among them.
        EXPECT_EQ (component->getParentComponent() == &editor.surface, component != &editor.extrasPanel.closeButton
                                                                            && component != &editor.extrasPanel.trigSwitch
                                                                            && component != &editor.extrasPanel.regenTrimKnob);
    }

    // Knob dials: 88 on the board, smaller in the loop panel.
    EXPECT_EQ (editor.inputGainKnob.slider.getBounds(), juce::Rectangle<int> (26, 24, 88, 88));
    EXPECT_EQ (editor.extrasPanel.regenTrimKnob.slider.getWidth(), 70);
    EXPECT_EQ (editor.extrasPanel.echoTimeKnob.slider.getWidth(), 78);

    // The panel and the dialog start hidden, the dialog on top of everything.
    EXPECT_FALSE (editor.extrasPanel.isVisible());
    EXPECT_FALSE (editor.presetDialog.isVisible());
    // Only the tooltip window, parented to the board, lies above the dialog.
    const auto last = editor.surface.getNumChildComponents() - 1;
    EXPECT_NE (dynamic_cast<juce::TooltipWindow*> (editor.surface.getChildComponent (last)), nullptr);
    EXPECT_EQ (editor.surface.getChildComponent (last - 1), &editor.presetDialog);
    EXPECT_EQ (editor.surface.getChildComponent (last - 2), &editor.extrasPanel);
}

TEST_F (CresswinEditorTest, KnobsResetToZeroOrTheirDefault)
{
    CresswinEditor editor (processor);
    // Action and Reaction go back to the centre although their defaults are 0.85 and 0.3. The
    // other knobs listed return to their parameter's default.
    const std::pair<ui::Knob*, double> cases[] = {
        { &editor.actionKnob, 0.0 }, { &editor.reactionKnob, 0.0 }, { &editor.inputGainKnob, 0.5 },
        { &editor.rateKnob, 0.3 },   { &editor.manualKnob, 0.35 },  { &editor.extrasPanel.echoTimeKnob, 330.0 },
        { &editor.extrasPanel.regenTrimKnob, 0.0 },
    };
    for (auto& [knob, expected] : cases)
        EXPECT_NEAR (knob->getResetValue(), expected, 1.0e-4) << knob->label;
}

TEST_F (CresswinEditorTest, SwitchesFollowAndSetTheirParameters)
{
    CresswinEditor editor (processor);
    auto& output = editor.outputSwitch;
    // The switch is 172 wide with two equal segments, so the border lies at 86: 85 is still the
    // left one and 171 the right.
    EXPECT_EQ (output.segmentAt (171), 1);
    EXPECT_EQ (output.segmentAt (85), 0);

    // Changed on the message thread, so the switch and the caption follow at once and no pump is
    // needed.
    setParameter ("output", 1.0f);
    EXPECT_EQ (output.selectedIndex, 1);
    EXPECT_EQ (editor.getOutputCaption(), "Left: Space (dry path)\nRight: Time (delay path)");

    // A click on the segment already shown sends no gesture; one on the other segment sends one.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        // Only the start of a gesture is counted, so a start with its matching end makes one.
        void parameterGestureChanged (int, bool starting) override { gestures += starting ? 1 : 0; }
        int gestures = 0;
    } counter;
    auto* shape = processor.parameters.getParameter ("spaceShape");
    shape->addListener (&counter);
    // Builds a mouse event by hand at a place in the target's own coordinates; on the 172 wide
    // switch, 20 is in the left half and 150 in the right.
    const auto clickAt = [&editor] (juce::Component& target, float x)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, 10.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &target, &target, juce::Time::getCurrentTime(), { x, 10.0f }, juce::Time::getCurrentTime(), 1,
                                 false);
    };
    editor.spaceShapeSwitch.mouseDown (clickAt (editor.spaceShapeSwitch, 20.0f));
    EXPECT_EQ (counter.gestures, 0);
    editor.spaceShapeSwitch.mouseDown (clickAt (editor.spaceShapeSwitch, 150.0f));
    EXPECT_EQ (counter.gestures, 1);
    EXPECT_EQ (editor.spaceShapeSwitch.selectedIndex, 1);
    // Removed here because the counter ends with this test while the parameter lives on in the
    // processor.
    shape->removeListener (&counter);

    setParameter ("time", 1.0f);
    EXPECT_TRUE (editor.timeEngage.engaged);
    juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &editor.timeEngage, &editor.timeEngage, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(),
                            1, false);
    // mouseDown is called directly, so the toggle takes effect without the message loop: the
    // parameter goes to 0 and the button follows.
    editor.timeEngage.mouseDown (click);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("time")->load(), 0.0f);
    EXPECT_FALSE (editor.timeEngage.engaged);
}

TEST_F (CresswinEditorTest, RoutingSummaryAndLampsFollowTheSwitches)
{
    setParameter ("space", 1.0f);
    setParameter ("time", 1.0f);
    setParameter ("output", 0.0f);
    CresswinEditor editor (processor);
    const auto dot = juce::String::fromUTF8 ("  \xc2\xb7  ");

    // Written in place of the audio thread. The lamps take these values over in timerCallback,
    // which is called by hand here instead of waiting for the timer.
    processor.displayValues[CresswinEngine::timeLamp].store (0.8f);
    processor.displayValues[CresswinEngine::spaceLamp].store (0.4f);
    editor.timerCallback();
    EXPECT_EQ (editor.getRoutingSummary(), "Space + Time" + dot + "Mono sum");
    EXPECT_FLOAT_EQ (editor.getTimeLampLevel(), 0.8f);
    EXPECT_FLOAT_EQ (editor.getSpaceLampLevel(), 0.4f);

    setParameter ("output", 1.0f);
    // The summary follows the output switch at once, without a timer tick.
    EXPECT_EQ (editor.getRoutingSummary(), "Space + Time" + dot + "Stereo: Time output");

    setParameter ("time", 0.0f);
    editor.timerCallback();
    EXPECT_EQ (editor.getRoutingSummary(), "Time off" + dot + "Space only");
    // The published lamp value is still 0.8. A path that is switched off must show a dark lamp
    // whatever the engine last wrote.
    EXPECT_FLOAT_EQ (editor.getTimeLampLevel(), 0.0f);

    setParameter ("space", 0.0f);
    editor.timerCallback();
    EXPECT_EQ (editor.getRoutingSummary(), "Time off");
    EXPECT_FLOAT_EQ (editor.getSpaceLampLevel(), 0.0f);
}

TEST_F (CresswinEditorTest, LoopAndTrigButtonOpensThePanelAndItsCloseButtonHidesIt)
{
    CresswinEditor editor (processor);
    // triggerClick only posts the click, so the state is looked at after the pump.
    editor.loopTrigButton.triggerClick();
    pump();
    EXPECT_TRUE (editor.loopTrigButton.getToggleState());
    EXPECT_TRUE (editor.extrasPanel.isVisible());

    editor.extrasPanel.closeButton.triggerClick();
    pump();
    // Closing from inside the panel must also release the button on the board; otherwise the next
    // click on it would only switch it off.
    EXPECT_FALSE (editor.loopTrigButton.getToggleState());
    EXPECT_FALSE (editor.extrasPanel.isVisible());
}

TEST_F (CresswinEditorTest, PresetNameSetOnAnotherThreadReachesTheBoxOnTheMessageThread)
{
    // Held by a pointer so that the test can destroy the editor while a call is still waiting in
    // the queue.
    auto editor = std::make_unique<CresswinEditor> (processor);
    std::thread host ([this] { processor.presetManager.setPresetName ("From the host"); });
    // After the join the name is set, yet the box must still show the old text: the other thread
    // may only post the update, not touch the component.
    host.join();
    EXPECT_NE (editor->presetBox.getText(), "From the host");
    pump();
    EXPECT_EQ (editor->presetBox.getText(), "From the host");

    // A window closed before the posted call runs: the call finds nothing to update.
    std::thread again ([this] { processor.presetManager.setPresetName ("Later"); });
    again.join();
    // The order is the point: the call is already posted, the editor goes away, and only then does
    // the loop deliver it.
    editor.reset();
    pump();
}

TEST_F (CresswinEditorTest, PresetMenuListsSectionsTicksAndDeleteItem)
{
    CresswinEditor editor (processor);
    processor.presetManager.loadFactoryPreset (2);
    const auto factoryName = CresswinPresetManager::getFactoryPresetName (2);

    {
        juce::StringArray names, texts;
        juce::Array<int> ticked;
        collect (editor.buildPresetMenu (names), ticked, texts);
        EXPECT_TRUE (names.isEmpty());
        EXPECT_FALSE (texts.contains ("My Presets"));
        EXPECT_TRUE (texts.contains (juce::String::fromUTF8 ("Save preset\xe2\x80\xa6")));
        EXPECT_TRUE (texts.contains ("Show preset folder"));
        // Factory items carry their index plus 1, as id 0 means that nothing was chosen. Preset 2
        // is therefore item 3.
        EXPECT_EQ (ticked, juce::Array<int> ({ 3 }));
        EXPECT_EQ (texts.size(), 1 + 16 + 1 + 2); // header, factory items, separator, save and folder
    }

    // A user preset named like a factory preset: while current, only the user item is ticked.
    writeUserPreset (factoryName);
    // The name alone now fits two items. The user preset wins, so the tick moves from 3 to 10000,
    // the first user id.
    processor.presetManager.setPresetName (factoryName);
    juce::StringArray names, texts;
    juce::Array<int> ticked;
    collect (editor.buildPresetMenu (names), ticked, texts);
    // buildPresetMenu fills the list it is given with the user presets in menu order; their
    // position plus 10000 is the item id.
    EXPECT_EQ (names, juce::StringArray (factoryName));
    EXPECT_TRUE (texts.contains ("My Presets"));
    EXPECT_EQ (ticked, juce::Array<int> ({ 10000 }));
    EXPECT_TRUE (texts.contains (juce::String::fromUTF8 ("Delete \xe2\x80\x9c") + factoryName + juce::String::fromUTF8 ("\xe2\x80\x9d\xe2\x80\xa6")));
}

TEST_F (CresswinEditorTest, MenuChoicesLoadTheCapturedPresets)
{
    CresswinEditor editor (processor);
    // Saved with depth 0.9, then moved to 0.1, so that reading 0.9 after the choice proves the
    // file was loaded.
    setParameter ("depth", 0.9f);
    writeUserPreset ("Mine");
    setParameter ("depth", 0.1f);

    // The list and the current name are passed in as they were when the menu was built, so an id
    // keeps its meaning even if the folder changes while the menu is open.
    editor.presetMenuItemChosen (10000, juce::StringArray ("Mine"), "Init");
    EXPECT_NEAR (processor.parameters.getRawParameterValue ("depth")->load(), 0.9f, 1.0e-4f);
    EXPECT_EQ (processor.presetManager.getPresetName(), "Mine");

    // Ids outside the captured list do nothing.
    editor.presetMenuItemChosen (10001, juce::StringArray ("Mine"), "Mine");
    editor.presetMenuItemChosen (0, juce::StringArray ("Mine"), "Mine");
    EXPECT_EQ (processor.presetManager.getPresetName(), "Mine");

    // Item 5 is the factory preset with index 4.
    editor.presetMenuItemChosen (5, {}, "Mine");
    EXPECT_EQ (processor.presetManager.getPresetName(), CresswinPresetManager::getFactoryPresetName (4));
}

TEST_F (CresswinEditorTest, DeletingTheCurrentUserPresetAsksThenLeavesTheSound)
{
    CresswinEditor editor (processor);
    // Away from the default of 0.5, so the last check can tell a sound that was kept from one that
    // was reset along with the name.
    setParameter ("depth", 0.77f);
    const auto file = writeUserPreset ("Doomed");
    processor.presetManager.setPresetName ("Doomed");

    editor.presetMenuItemChosen (2001, juce::StringArray ("Doomed"), "Doomed");
    ASSERT_TRUE (editor.presetDialog.isVisible());
    EXPECT_FALSE (editor.presetDialog.isAskingName());
    EXPECT_EQ (editor.presetDialog.getTitle(), juce::String::fromUTF8 ("Delete \xe2\x80\x9c" "Doomed\xe2\x80\x9d?"));
    EXPECT_EQ (editor.presetDialog.confirmButton.getButtonText(), "Delete");
    // Choosing the item only asks. The file goes after the confirmation.
    EXPECT_TRUE (file.existsAsFile());

    editor.presetDialog.confirmButton.triggerClick();
    pump();
    EXPECT_FALSE (file.existsAsFile());
    EXPECT_FALSE (editor.presetDialog.isVisible());
    // Only the name falls back to "Init", since the sound no longer has a file; its values stay.
    EXPECT_EQ (editor.presetBox.getText(), "Init");
    EXPECT_NEAR (processor.parameters.getRawParameterValue ("depth")->load(), 0.77f, 1.0e-4f);
}

TEST_F (CresswinEditorTest, TheDeleteConfirmationHoldsTheKeyboardWhileItIsOpen)
{
    tolvane::testing::ensureGui(); // a window on a bare X server
    CresswinEditor editor (processor);
    // Keyboard focus needs a real window, so unlike most tests here this one puts the editor on
    // the desktop.
    editor.addToDesktop (0);
    editor.setVisible (true);
    const auto file = writeUserPreset ("Gone");
    pump();

    // The preset box was clicked to open the menu, so it has the focus when Delete is chosen.
    tolvane::testing::giveWindowTheKeys (editor);
    editor.presetBox.grabKeyboardFocus();
    ASSERT_TRUE (editor.presetBox.hasKeyboardFocus (false));
    // Used for both rounds below. Its ASSERT leaves only the lambda, so the checks after a failed
    // call still run.
    const auto ask = [&]
    {
        // The user has just used this window's menu: it has the keys, whatever another suite's took.
        tolvane::testing::giveWindowTheKeys (editor);
        editor.presetMenuItemChosen (2001, juce::StringArray ("Gone"), "Gone");
        ASSERT_TRUE (editor.presetDialog.isVisible());
        // True also when a child of the dialog, such as one of its buttons, has the focus.
        EXPECT_TRUE (editor.presetDialog.hasKeyboardFocus (true));
    };

    ask();
    // Goes forward, back and then forward twice more, so the focus has a chance to leave past
    // either end of the dialog's own controls.
    for (const auto& key : { juce::KeyPress (juce::KeyPress::tabKey),
                             juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0),
                             juce::KeyPress (juce::KeyPress::tabKey), juce::KeyPress (juce::KeyPress::tabKey) })
    {
        tolvane::testing::pressKey (editor, key);
        EXPECT_TRUE (editor.presetDialog.hasKeyboardFocus (true)) << key.getTextDescription();
        EXPECT_TRUE (editor.presetDialog.isVisible());
    }

    tolvane::testing::pressKey (editor, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (editor.presetDialog.isVisible());
    EXPECT_TRUE (file.existsAsFile());
    // No menu opened behind the overlay.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());

    // The focus goes back to the box, so that Return, like Escape before it, would open the menu
    // if the dialog failed to take the keys.
    editor.presetBox.grabKeyboardFocus();
    ask();
    tolvane::testing::pressKey (editor, juce::KeyPress (juce::KeyPress::returnKey));
    pump();
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_FALSE (editor.presetDialog.isVisible());
    EXPECT_FALSE (file.existsAsFile());
    EXPECT_EQ (editor.presetBox.getText(), "Init");

    editor.removeFromDesktop();
}

TEST_F (CresswinEditorTest, AFailedDeleteIsSaidInTheDialogAndKeepsTheSound)
{
    CresswinEditor editor (processor);
    setParameter ("depth", 0.66f);
    // A folder where the preset file should be is not deleted as a file, not even by root.
    const auto file = processor.presetManager.getUserPresetFile ("Gone");
    // Creating a file inside makes a folder with the preset's file name, and a folder that is not
    // empty.
    ASSERT_TRUE (file.getChildFile ("inside").create().wasOk());
    processor.presetManager.setPresetName ("Gone");
    pump();

    editor.presetMenuItemChosen (2001, juce::StringArray ("Gone"), "Gone");
    ASSERT_TRUE (editor.presetDialog.isVisible());
    // Taken before the attempt, to show that the orange found later comes from the message and is
    // not part of the dialog's normal look.
    const auto asked = tolvane::testing::snapshotOf (editor.presetDialog);
    editor.presetDialog.confirmButton.triggerClick();
    pump();

    EXPECT_TRUE (editor.presetDialog.isVisible());
    EXPECT_EQ (editor.presetDialog.getMessage(), "The preset could not be deleted.");
    EXPECT_TRUE (file.isDirectory());
    EXPECT_EQ (processor.presetManager.getPresetName(), "Gone");
    EXPECT_EQ (editor.presetBox.getText(), "Gone");
    EXPECT_NEAR (processor.parameters.getRawParameterValue ("depth")->load(), 0.66f, 1.0e-4f);

    // On the 900 x 560 board the 380 x 140 box sits at (260, 210): the line between its title
    // (to y 252) and its buttons (from y 296) is (282, 264, 336, 18), drawn in the warning orange.
    const auto said = tolvane::testing::snapshotOf (editor.presetDialog);
    const auto orange = juce::Colour (0xffb5652a);
    const juce::Rectangle<int> line (282, 264, 336, 18), gap (260, 252, 380, 44);
    // The gap is the full width of the box between title and buttons, larger than the line. Ink in
    // the gap but outside the line would show the message in the wrong place.
    EXPECT_EQ (tolvane::testing::countPixels (asked, gap, orange, 60), 0);
    EXPECT_GT (tolvane::testing::countPixels (said, line, orange, 60), 40);
    const auto ink = tolvane::testing::inkBounds (said, gap, orange, 60);
    EXPECT_TRUE (line.contains (ink)) << ink.toString();

    // Escape still closes it, and nothing changed.
    editor.presetDialog.grabKeyboardFocus();
    editor.presetDialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (editor.presetDialog.isVisible());
    EXPECT_EQ (processor.presetManager.getPresetName(), "Gone");
}

// A preset file cut short, chosen from the menu or reached with "<" or ">", never loads and is said
// in the dialog's line; the menu keeps the sound and the name, an arrow passes over the file to the
// preset beyond it (put back here, so that every cut starts from the same sound).
TEST_F (CresswinEditorTest, APresetFileCutShortIsRefusedAndSaidInTheDialog)
{
    CresswinEditor editor (processor);
    auto& presets = processor.presetManager;
    // The arrows go through the factory presets and then the user presets in a ring, so this index
    // is the neighbour of the first user preset.
    const auto lastFactory = CresswinPresetManager::getNumFactoryPresets() - 1;

    // One way to reach the cut file, with the factory preset it starts from and the one where it
    // must end.
    struct Path
    {
        const char* name;
        int playing; // the factory preset the step starts from
        int reached; // the factory preset it ends on when the file is refused
        std::function<void()> load;
    };
    const Path paths[] = {
        { "menu", 3, 3, [&]
          {
              const auto names = presets.getUserPresetNames();
              editor.presetMenuItemChosen (10000 + names.indexOf ("Cut Short"), names, presets.getPresetName());
          } },
        // The only user preset follows the last factory one and comes before the first.
        { "next", lastFactory, 0, [&] { editor.nextButton.onClick(); } },
        { "previous", 0, lastFactory, [&] { editor.prevButton.onClick(); } },
    };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.name);
        // The file holds the sound of preset 6, which is neither a starting point nor an end point
        // below, so a cut file that loaded after all would show up in the parameter values.
        presets.loadFactoryPreset (6);
        const auto file = writeUserPreset ("Cut Short");
        presets.loadFactoryPreset (path.playing);

        tolvane::testing::expectEveryCutOfThePresetIsRefused (
            file,
            [&] (const juce::File&)
            {
                path.load();
                // Returning true tells the helper that the file was loaded. Otherwise the end
                // point is checked and the starting preset put back for the next cut.
                if (presets.getPresetName() == "Cut Short")
                    return true;
                EXPECT_EQ (presets.getPresetName(), CresswinPresetManager::getFactoryPresetName (path.reached));
                presets.loadFactoryPreset (path.playing);
                return false;
            },
            [&] { return tolvane::testing::parameterValuesOf (processor) + presets.getPresetName(); },
            { [&]
              {
                  if (! editor.presetDialog.isVisible())
                      return juce::String();
                  // Read first and then dismissed, so that a message from one cut cannot be taken
                  // for the answer to the next. A hidden dialog counts as no message.
                  const auto text = editor.presetDialog.getMessage();
                  editor.presetDialog.dismiss();
                  return text;
              },
              "This preset could not be loaded." });
    }
}

// Good, cut, good among the user presets: an arrow passes over the cut one to the preset beyond
// it and says that it could not be loaded; the next press goes on from there.
TEST_F (CresswinEditorTest, TheArrowsPassOverAPresetThatCannotBeLoaded)
{
    CresswinEditor editor (processor);
    auto& presets = processor.presetManager;
    const char* const names[] = { "A good", "B cut", "C good" };
    for (int i = 0; i < 3; ++i)
    {
        // Gives the three files the sounds of factory presets 2, 4 and 6.
        presets.loadFactoryPreset (2 + 2 * i);
        writeUserPreset (names[i]);
    }
    const auto cut = presets.getUserPresetFile ("B cut");
    // Without its last 20 characters the file loses its closing tag and no longer parses, while it
    // stays in the folder and in the list.
    ASSERT_TRUE (cut.replaceWithText (cut.loadFileAsString().dropLastCharacters (20)));
    ASSERT_TRUE (presets.readPresetXml ("A good"));

    struct Press
    {
        juce::Button& arrow;
        juce::String reached;
        bool said;
    };
    // The presses build on each other. From "A good" the first skips "B cut" and reports it; the
    // second wraps from the last user preset to the first factory one; the third goes back over
    // that border; the fourth meets "B cut" from the other side.
    const Press presses[] = {
        { editor.nextButton, "C good", true },
        { editor.nextButton, CresswinPresetManager::getFactoryPresetName (0), false },
        { editor.prevButton, "C good", false },
        { editor.prevButton, "A good", true },
    };
    for (const auto& press : presses)
    {
        press.arrow.onClick();
        EXPECT_EQ (presets.getPresetName(), press.reached);
        EXPECT_EQ (editor.presetDialog.isVisible(), press.said) << press.reached;
        if (editor.presetDialog.isVisible())
        {
            EXPECT_EQ (editor.presetDialog.getMessage(), "This preset could not be loaded.");
            // Closed before the next press, so that the visible state there belongs to that press
            // alone.
            editor.presetDialog.dismiss();
        }
    }
}

TEST_F (CresswinEditorTest, AFailedLoadIsSaidOnTheDialogsLineWithOneButtonToCloseIt)
{
    CresswinEditor editor (processor);
    // The root element is opened but never closed, so the XML cannot be parsed.
    ASSERT_TRUE (writeUserPreset ("Spoilt").replaceWithText ("<?xml version=\"1.0\"?>\n<CresswinPreset name=\"Spoilt\">"));
    processor.presetManager.loadFactoryPreset (2);
    pump();

    editor.presetMenuItemChosen (10000, juce::StringArray ("Spoilt"), processor.presetManager.getPresetName());
    ASSERT_TRUE (editor.presetDialog.isVisible());
    EXPECT_EQ (editor.presetDialog.getTitle(), "Load preset");
    EXPECT_EQ (editor.presetDialog.getMessage(), "This preset could not be loaded.");
    EXPECT_EQ (editor.presetDialog.confirmButton.getButtonText(), "OK");
    EXPECT_FALSE (editor.presetDialog.cancelButton.isVisible());
    // The refused file must not leave its name behind: the factory preset loaded before is still
    // the current one.
    EXPECT_EQ (processor.presetManager.getPresetName(), CresswinPresetManager::getFactoryPresetName (2));

    // The 380 x 140 box at (260, 210) of the board: the line between the title and the buttons
    // in the warning orange, and where Cancel would stand (418, 296, 90, 34) only the box's paper.
    const auto said = tolvane::testing::snapshotOf (editor.presetDialog);
    const auto orange = juce::Colour (0xffb5652a), paper = juce::Colour (0xffe8dfc8);
    const juce::Rectangle<int> line (282, 264, 336, 18), gap (260, 252, 380, 44), noCancel (418, 296, 90, 34);
    EXPECT_GT (tolvane::testing::countPixels (said, line, orange, 60), 40);
    const auto ink = tolvane::testing::inkBounds (said, gap, orange, 60);
    EXPECT_TRUE (line.contains (ink)) << ink.toString();
    // The whole area of 90 x 34 = 3060 pixels must be paper; the small tolerance of 4 leaves no
    // room for a faint button outline.
    EXPECT_EQ (tolvane::testing::countPixels (said, noCancel, paper, 4), noCancel.getWidth() * noCancel.getHeight());

    // Return answers it, and the dialog is a whole one again the next time it asks.
    editor.presetDialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (editor.presetDialog.isVisible());
    // The message had hidden Cancel. Opening the dialog for another purpose has to bring it back.
    editor.showSaveDialog();
    EXPECT_TRUE (editor.presetDialog.cancelButton.isVisible());
    editor.presetDialog.dismiss();
}

TEST_F (CresswinEditorTest, SaveDialogStartsEmptyForUnnamedSounds)
{
    CresswinEditor editor (processor);
    // "Random" and "Init" say how a sound came about and are not offered as names to save under; a
    // different name is filled in.
    const std::pair<const char*, const char*> cases[] = { { "Random", "" }, { "Init", "" }, { "Warm Drift", "Warm Drift" } };

    for (auto [current, expected] : cases)
    {
        processor.presetManager.setPresetName (current);
        editor.presetMenuItemChosen (2000, {}, current);
        EXPECT_TRUE (editor.presetDialog.isVisible());
        EXPECT_TRUE (editor.presetDialog.nameEditor.isVisible());
        EXPECT_EQ (editor.presetDialog.nameEditor.getText(), expected) << current;
        editor.presetDialog.dismiss();
    }
}

TEST_F (CresswinEditorTest, ManualExportWritesOnePrivateCopyAndOpensIt)
{
    juce::Array<juce::File> opened;
    // Records the file instead of starting a viewer, and returns true for opened, so no save
    // chooser follows.
    tolvane::platform::setFileOpenerForTesting ([&opened] (const juce::File& f)
                                                {
                                                    opened.add (f);
                                                    return true;
                                                });
    CresswinEditor editor (processor);
    const auto copy = CresswinEditor::manualCopyFile();
    ASSERT_NE (copy, juce::File());
    EXPECT_EQ (copy.getFileName(), "Cresswin-v1.1.0-Manual.pdf");
    // Starts without a copy, so the first export has to write one.
    copy.deleteFile();

    editor.settingsMenuItemChosen (1);
    ASSERT_EQ (opened, juce::Array<juce::File> ({ copy }));
    EXPECT_EQ (copy.getSize(), (juce::int64) BinaryData::CresswinManual_pdfSize);
    juce::MemoryBlock written;
    copy.loadFileAsData (written);
    // Compared byte for byte with the embedded manual, as a matching size alone would not show
    // damaged content.
    EXPECT_EQ (written, juce::MemoryBlock (BinaryData::CresswinManual_pdf, (size_t) BinaryData::CresswinManual_pdfSize));

    // A copy of the right size but other bytes is replaced before it is opened, as is a short one.
    juce::MemoryBlock sameSize ((size_t) BinaryData::CresswinManual_pdfSize, true);
    copy.replaceWithData (sameSize.getData(), sameSize.getSize());
    editor.saveManual();
    juce::MemoryBlock reused;
    copy.loadFileAsData (reused);
    EXPECT_EQ (reused, juce::MemoryBlock (BinaryData::CresswinManual_pdf, (size_t) BinaryData::CresswinManual_pdfSize));
    // One opening for each export so far; replacing the copy must not open it twice.
    EXPECT_EQ (opened.size(), 2);

    copy.replaceWithText ("short");
    editor.saveManual();
    EXPECT_EQ (copy.getSize(), (juce::int64) BinaryData::CresswinManual_pdfSize);
    EXPECT_FALSE (editor.isChooserOpen());
}

TEST_F (CresswinEditorTest, ManualExportOffersASaveChooserWhenNothingCanOpenTheCopy)
{
    // Without a window manager some atoms the chooser's window asks for do not exist.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    int opens = 0;
    // Returning false stands for a system where nothing can open the file.
    tolvane::platform::setFileOpenerForTesting ([&opens] (const juce::File&)
                                                {
                                                    ++opens;
                                                    return false;
                                                });
    {
        CresswinEditor editor (processor);
        // The opener is tried once and at once; the chooser is looked for only after the loop has
        // run.
        editor.saveManual();
        EXPECT_EQ (opens, 1);
        pump();
        EXPECT_TRUE (editor.isChooserOpen());
        pump();
    }
    // The chooser went with the editor; nothing calls back afterwards.
    pump();
    EXPECT_EQ (opens, 1);
}

TEST_F (CresswinEditorTest, AHostStateRestoreShowsItsPresetNameInTheBox)
{
    // A second processor makes the states, so the names can reach the tested one only through
    // setStateInformation.
    CresswinProcessor other;
    other.presetManager.loadFactoryPreset (5);
    ASSERT_EQ (other.presetManager.getPresetName(), "Chorus");
    juce::MemoryBlock chorus;
    other.getStateInformation (chorus);

    // The first state is already written to its own block, so changing the program here does not
    // affect it.
    other.presetManager.loadFactoryPreset (1);
    juce::MemoryBlock jet;
    other.getStateInformation (jet);

    CresswinEditor editor (processor);
    // The starting text shows that building the editor did not bring in the other processor's
    // name.
    ASSERT_EQ (editor.presetBox.getText(), "Init");

    // From the message thread, as most hosts restore a session.
    processor.setStateInformation (chorus.getData(), (int) chorus.getSize());
    pump();
    EXPECT_EQ (editor.presetBox.getText(), "Chorus");

    // From another thread, as some hosts do.
    std::thread host ([&] { processor.setStateInformation (jet.getData(), (int) jet.getSize()); });
    // The join ends the restore before the loop runs, so the box is updated by the message thread
    // alone.
    host.join();
    pump();
    EXPECT_EQ (editor.presetBox.getText(), "Jet Stream");
}

TEST_F (CresswinEditorTest, ASavedPresetIsNamedAsItsFileAndLoadsFromTheMenu)
{
    struct Case
    {
        const char* typed;
        const char* shownAs; // empty: refused
    };

    CresswinEditor editor (processor);

    for (auto c : { Case { "a/b", "ab" }, Case { "Take #2", "Take 2" }, Case { "???", "" }, Case { "..", "" },
                    Case { "  Wide Jet ", "Wide Jet" } })
    {
        processor.presetManager.setPresetName ("Init");
        editor.showSaveDialog();
        editor.presetDialog.nameEditor.setText (c.typed);
        editor.presetDialog.confirmButton.triggerClick();
        pump();

        const juce::String shownAs (c.shownAs);
        // A refused name keeps the dialog open with its reason and leaves the current name
        // untouched. It is dismissed so the next case starts fresh.
        if (shownAs.isEmpty())
        {
            EXPECT_TRUE (editor.presetDialog.isVisible()) << c.typed;
            EXPECT_EQ (editor.presetDialog.getMessage(), "Enter a name for the preset.") << c.typed;
            EXPECT_EQ (processor.presetManager.getPresetName(), "Init") << c.typed;
            editor.presetDialog.dismiss();
            continue;
        }

        EXPECT_FALSE (editor.presetDialog.isVisible()) << c.typed;
        EXPECT_EQ (processor.presetManager.getPresetName(), shownAs) << c.typed;
        EXPECT_EQ (editor.presetBox.getText(), shownAs) << c.typed;

        // The name the menu lists loads that very file.
        juce::StringArray listed;
        editor.buildPresetMenu (listed);
        ASSERT_TRUE (listed.contains (shownAs)) << c.typed;
        // Set back first, otherwise the name left by the save would make the last check pass
        // without a load.
        processor.presetManager.setPresetName ("Init");
        editor.presetMenuItemChosen (10000 + listed.indexOf (shownAs), listed, "Init");
        EXPECT_EQ (processor.presetManager.getPresetName(), shownAs) << c.typed;
    }

    // Nothing hidden or nameless was written.
    for (auto& f : processor.presetManager.getUserPresetFolder().findChildFiles (juce::File::findFiles, false, "*"))
        EXPECT_FALSE (f.getFileName().startsWithChar ('.')) << f.getFileName();
}

TEST_F (CresswinEditorTest, AFailedSaveIsSaidInTheDialogAndKeepsTheName)
{
    // A plain file where the preset folder should be: no preset can be written, not even as root.
    const auto folder = processor.presetManager.getUserPresetFolder();
    // The parent may not exist yet. replaceWithText needs it, and it must not create the preset
    // folder itself.
    ASSERT_TRUE (folder.getParentDirectory().createDirectory());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));

    CresswinEditor editor (processor);
    processor.presetManager.setPresetName ("Chorus");
    editor.showSaveDialog();
    editor.presetDialog.nameEditor.setText ("Keeper");
    editor.presetDialog.confirmButton.triggerClick();
    pump();

    EXPECT_TRUE (editor.presetDialog.isVisible());
    EXPECT_EQ (editor.presetDialog.getMessage(), "The preset could not be saved.");
    // The name changes only after a successful save, so the box never shows a preset that has no
    // file.
    EXPECT_EQ (processor.presetManager.getPresetName(), "Chorus");
}

TEST_F (CresswinEditorTest, AThousandUserPresetsNeverTakeAnActionsId)
{
    CresswinEditor editor (processor);
    const auto folder = processor.presetManager.getUserPresetFolder();
    ASSERT_TRUE (folder.createDirectory());
    // 1005 presets are enough to cross a range of a thousand ids: counted from 1000, number 1001
    // would get id 2000 and act as Save. From 10000 they reach 11004.
    for (int i = 0; i < 1005; ++i)
        ASSERT_TRUE (folder.getChildFile ("p" + juce::String (i) + CresswinPresetManager::fileExtension).replaceWithText ("<CresswinPreset/>"));

    juce::StringArray names;
    const auto menu = editor.buildPresetMenu (names);
    ASSERT_EQ (names.size(), 1005);

    int saveItems = 0;
    // Only the top level is searched, which is where the save item stands.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID == 2000)
            ++saveItems;
    EXPECT_EQ (saveItems, 1) << "only the save item carries its id";
}

namespace
{
// Counts a pixel that differs from the background at all, so the soft edges of letters are
// included.
int inkPixels (const juce::Image& image, juce::Colour background)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != background)
                ++count;
    return count;
}
} // namespace

TEST_F (CresswinEditorTest, TooltipsAndMenuHeadersDrawInTheEmbeddedLatoBoldWithoutSystemFonts)
{
    // JUCE finds no font of the system at all: only the embedded faces can draw.
    const auto empty = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-fonts");
    ASSERT_TRUE (empty.createDirectory());
    ::setenv ("JUCE_FONT_PATH", empty.getFullPathName().toRawUTF8(), 1);

    // Created after the font path is changed, so that its fonts are found under that setting.
    ui::LookAndFeel look;
    for (const auto& font : { ui::LookAndFeel::getTooltipFont(), ui::LookAndFeel::getSectionHeaderFont() })
    {
        ASSERT_NE (font.getTypefacePtr(), nullptr);
        EXPECT_EQ (font.getTypefacePtr()->getName(), "Lato");
        EXPECT_EQ (font.getTypefacePtr()->getStyle(), "Bold");
    }

    // The header as drawn equals the text set in Lato Bold where JUCE puts it.
    const auto background = juce::Colours::white;
    juce::Image header (juce::Image::ARGB, 200, 24, true), expected (juce::Image::ARGB, 200, 24, true);
    {
        juce::Graphics g (header);
        g.fillAll (background);
        look.drawPopupMenuSectionHeaderWithOptions (g, { 0, 0, 200, 24 }, "My Presets", {});
    }
    {
        juce::Graphics g (expected);
        g.fillAll (background);
        g.setFont (juce::Font (ui::boldTypeface()).withHeight (14.0f));
        g.setColour (look.findColour (juce::PopupMenu::headerTextColourId));
        // These numbers repeat JUCE's placing of a section header in a 200 x 24 area: 12 in from
        // the left, 200 - 16 = 184 wide and 80 % of the height, 19, with the text at the bottom.
        g.drawFittedText ("My Presets", 12, 0, 184, 19, juce::Justification::bottomLeft, 1);
    }
    // Two blank images would also be equal, so there must be ink before the comparison means
    // anything.
    EXPECT_GT (inkPixels (header, background), 40);
    EXPECT_TRUE (tolvane::testing::samePixels (header, expected));

    // A tooltip has its text inked in the tooltip colour.
    const auto bounds = look.getTooltipBounds ("Previous preset", { 100, 100 }, { 0, 0, 900, 560 });
    // Only the size of the bounds is used; their position belongs to the screen and not to this
    // image.
    juce::Image tip (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    {
        juce::Graphics g (tip);
        look.drawTooltip (g, "Previous preset", tip.getWidth(), tip.getHeight());
    }
    const auto text = look.findColour (juce::TooltipWindow::textColourId);
    int textPixels = 0;
    for (int y = 0; y < tip.getHeight(); ++y)
        for (int x = 0; x < tip.getWidth(); ++x)
            if (tip.getPixelAt (x, y) == text)
                ++textPixels;
    EXPECT_GT (textPixels, 20);
    ::unsetenv ("JUCE_FONT_PATH");
}

namespace
{
// The row of the colour's strongest pixel in one column of the image (-1 when it never comes near).
int rowOfColour (const juce::Image& image, int x, int top, int bottom, juce::Colour wanted)
{
    // Distance is the sum of the three channel differences, and the search starts at 60: a column
    // with nothing closer gives -1. On a tie the upper row stays.
    int best = -1, bestDistance = 60;
    for (int y = top; y < bottom; ++y)
    {
        const auto c = image.getPixelAt (x, y);
        const auto distance = std::abs (c.getRed() - wanted.getRed()) + std::abs (c.getGreen() - wanted.getGreen())
                              + std::abs (c.getBlue() - wanted.getBlue());
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = y;
        }
    }
    return best;
}

// Anti-aliased text reaches its own colour only in its thickest strokes: count pixels close to it.
int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour wanted)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // A limit of 24 over the three channels together is tighter than the 60 used for the
            // curve, so pale edge pixels are left out.
            if (std::abs (c.getRed() - wanted.getRed()) + std::abs (c.getGreen() - wanted.getGreen())
                    + std::abs (c.getBlue() - wanted.getBlue())
                < 24)
                ++count;
        }
    return count;
}
} // namespace

TEST_F (CresswinEditorTest, TheDrawnBoardShowsTheMonoCurveTitleAndCaption)
{
    // Mono, Time and Space on, no feedback, full action; the engine publishes a 3 ms delay and
    // a Space gain of 0.8. Below the low-pass the mono sum is (0.8 + 1.1 e^-i2pi f d) / 2: at
    // f d = 1 (333.3 Hz) |0.95| = -0.446 dB, at f d = 1/2 (166.7 Hz) |-0.15| = -16.48 dB.
    setParameter ("time", 1.0f);
    setParameter ("space", 1.0f);
    setParameter ("output", 0.0f);
    setParameter ("action", 1.0f);
    setParameter ("reaction", 0.0f);
    setParameter ("regenTrim", 0.0f);
    // Stored directly because no audio runs here; the editor is built afterwards and draws from
    // these values.
    processor.displayValues[CresswinEngine::delaySeconds] = 0.003f;
    processor.displayValues[CresswinEngine::spaceGain] = 0.8f;

    CresswinEditor editor (processor);
    // Forces a scale of 1, so a stored window size cannot shift the pixels that the test looks at.
    editor.setSize (900, 560);
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

    // The plot: 552 wide from x 8, 48 high from y 26, +12 dB at its top and -30 dB at its bottom,
    // 30 Hz .. 8 kHz on a log axis, inside the display at (40, 130).
    const auto columnOf = [] (double hz) { return 40 + (int) std::lround (8.0 + 552.0 * std::log (hz / 30.0) / std::log (8000.0 / 30.0)); };
    // 130 is the display's top on the board and 26 the plot's top in the display. -0.446 dB lands
    // at about 170.2 and -16.48 dB at about 188.5.
    const auto rowOf = [] (double db) { return 130.0 + 26.0 + (12.0 - db) / 42.0 * 48.0; };
    const auto curve = juce::Colour (0xff2f6e6a);

    for (auto [hz, db] : { std::pair { 1000.0 / 3.0, -0.446 }, { 500.0 / 3.0, -16.48 } })
    {
        // Rows 150 to 210 enclose the plot, which runs from 156 to 204, so a curve drawn slightly
        // off is still found and then judged by the tolerance of 2 rows.
        const auto row = rowOfColour (image, columnOf (hz), 150, 210, curve);
        ASSERT_GE (row, 0) << hz;
        EXPECT_NEAR (row, rowOf (db), 2.0) << hz;
    }

    // The title in cream on the header band, the output caption in its muted ink.
    EXPECT_EQ (image.getPixelAt (450, 30), juce::Colour (0xff26231f));
    EXPECT_GT (pixelsNear (image, { 24, 14, 280, 32 }, juce::Colour (0xfff3ecdb)), 60);
    EXPECT_GT (pixelsNear (image, { 688, 500, 172, 36 }, juce::Colour (0xff8b8172)), 30);
}

TEST_F (CresswinEditorTest, TheManualThroughTheSystemOpenerNeverHoldsTheWindow)
{
    CresswinEditor editor (processor);
    // The choice is passed as a function, so the shared check decides when it runs; item 1 is the
    // manual, as in the export test above.
    tolvane::testing::expectManualReturnsAtOnceAndFallsBackToTheDialog ([&editor] { editor.settingsMenuItemChosen (1); });
}

// Shown while its window had not the keys (another window held them), the dialog's own grab went
// nowhere; when the window gets them back and hands them to a control beneath, the dialog takes
// them, so Return answers it instead of pressing that control.
TEST (CresswinDialogKeys, ShownBeforeItsWindowHasTheKeysItTakesThemWhenTheWindowDoes)
{
    tolvane::testing::ensureGui();
    juce::Component window;
    juce::TextButton beneath ("Beneath");
    ui::Dialog dialog;
    window.setBounds (0, 0, 900, 560);
    beneath.setBounds (10, 10, 80, 30);
    dialog.setBounds (window.getLocalBounds());
    window.addAndMakeVisible (beneath);
    // Added without being shown: showConfirm makes the dialog visible, as it does in the editor.
    window.addChildComponent (dialog);
    int pressedBeneath = 0, confirms = 0;
    beneath.onClick = [&pressedBeneath] { ++pressedBeneath; };
    dialog.showConfirm ("DELETE PRESET", "Delete", [&confirms] { return ++confirms > 0; }, "The preset could not be deleted.");
    // The window is not on the desktop yet, so the dialog cannot have got the focus when it was
    // shown.
    ASSERT_FALSE (dialog.hasKeyboardFocus (true));

    EXPECT_TRUE (tolvane::testing::cardTakesTheKeysBack (window, beneath, dialog));
    EXPECT_TRUE (tolvane::testing::pressKey (window, juce::KeyPress (juce::KeyPress::returnKey)));
    // The action ran exactly once and the control beneath was not pressed, so Return went to the
    // dialog and to nothing else.
    EXPECT_EQ (confirms, 1);
    EXPECT_EQ (pressedBeneath, 0);
    EXPECT_FALSE (dialog.isVisible());
}
