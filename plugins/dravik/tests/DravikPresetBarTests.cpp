/*
 * Drives the preset bar of a real editor on a real processor and checks the box, the sound, the
 * messages and the program changes told to the host. open() builds the editor and hooks its
 * callbacks so that what it shows lands in one list; answer() replies to the last entry and lets
 * the message loop run. Item ids tie box and presets together: a factory item is its program plus
 * 1, and user presets count from 1001 in list order. The host listener is attached before the test
 * body, so preparation may need its count set back to zero.
 */
#include "plugins/dravik/editor/DravikEditor.h"
#include "plugins/dravik/presets/DravikPresets.h"
#include "plugins/dravik/processor/DravikProcessor.h"
#include "shared/testing/CutPresetFiles.h"
#include "shared/testing/GuiTestSupport.h"
#include "shared/testing/HostProgramView.h"
#include "shared/testing/MessageChecks.h"
#include "plugins/dravik/editor/DravikLook.h"
#include "plugins/dravik/tests/DravikTestSupport.h"

#include <gtest/gtest.h>

using tolvane::testing::pump;

namespace
{
// One message as the user saw it. The texts are copied, so they can still be compared after the
// window or the board's message has gone.
struct Shown
{
    juce::String title, message;
    juce::StringArray buttons;
    // Does not own the window and turns null when the window is deleted, which lets a test see
    // that an editor took its dialog with it.
    juce::Component::SafePointer<juce::AlertWindow> window; // null for a message on the board
};

// Counts what the host is told about programs.
struct HostLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Parameter edits and other kinds of change arrive through the same callback, so the flag
        // has to be looked at before counting.
        programChanges += details.programChanged ? 1 : 0;
    }
    int programChanges = 0;
};

// Bases are constructed in the order written and before the members, so GuiFirst is in place
// before the processor and any editor exist. The editor is declared after the processor it refers
// to and would also be destroyed before it.
struct DravikPresetBar : tolvane::testing::GuiFirst, ::testing::Test
{
    DravikProcessor processor;
    HostLog host;
    std::unique_ptr<DravikEditor> editor;
    // Grows in the order of showing and is not emptied by open(), so a test that opens several
    // editors and counts messages has to clear it itself.
    std::vector<Shown> shown;

    void SetUp() override { processor.addListener (&host); }

    void TearDown() override
    {
        // The editor goes first because it works on the processor and its callbacks write into
        // this fixture. The listener is then taken off while the processor and the log are both
        // still alive.
        editor.reset();
        processor.removeListener (&host);
    }

    void open()
    {
        // The new editor is built before the assignment drops an old one. Loops therefore reset
        // the editor at the end of a round, or two would be attached to the processor for a
        // moment.
        editor = std::make_unique<DravikEditor> (processor);
        // The hook sees the window and the options it was made from; the button texts are read
        // from the options, in the order that gives the first button result 1.
        editor->onDialogShown = [this] (juce::AlertWindow& window, const juce::MessageBoxOptions& options)
        {
            // Out of the way of windows other tests read back from the screen.
            window.setTopLeftPosition (5000, 5000);
            juce::StringArray buttons;
            for (int i = 0; i < options.getNumButtons(); ++i)
                buttons.add (options.getButtonText (i));
            shown.push_back ({ options.getTitle(), options.getMessage(), buttons, &window });
        };
        auto& message = editor->getMessage();
        message.onShown = [this, &message]
        {
            // A statement has one button and a question two, so the list comes out as "OK" alone
            // or as, for example, "Delete" and "Cancel".
            juce::StringArray buttons { message.actionButton.getButtonText() };
            if (message.isQuestion())
                buttons.add (message.cancelButton.getButtonText());
            shown.push_back ({ message.getTitle(), message.getMessage(), buttons, nullptr });
        };
    }

    // Answers the last box as a click on a button with that result would (1 the first button).
    void answer (int result, const juce::String& typed = {})
    {
        // A failed ASSERT in a helper leaves the helper, not the test that called it, so the test
        // runs on after the failure is recorded.
        ASSERT_FALSE (shown.empty());
        if (shown.back().window == nullptr)
        {
            auto& message = editor->getMessage();
            ASSERT_TRUE (message.isOpen());
            // On the board there is no modal result to hand over: 1 presses the action button and
            // any other number closes the message.
            if (result == 1)
                message.actionButton.triggerClick();
            else
                message.close();
            // triggerClick() only posts the click, so without running the loop the checks after
            // answer() would come before its effect.
            pump (50);
            return;
        }
        // A copy, not a reference into the list: a reply may bring up another message, and the
        // list may move its entries when it grows.
        auto window = shown.back().window;
        ASSERT_NE (window.getComponent(), nullptr);
        // An empty argument leaves the proposed name standing. Blanks count as typed text, which
        // is how a test enters a name of spaces.
        if (typed.isNotEmpty())
            window->getTextEditor ("name")->setText (typed);
        // The dialog's callback runs later from the message loop, so the save and a possible
        // failure message happen during the pump.
        window->exitModalState (result);
        pump (50);
    }

    // Joins the name as it is given, without cleaning it, so callers pass the name a preset has on
    // disk.
    juce::File presetFile (const juce::String& name)
    {
        return dravik::presets::getUserPresetFolder().getChildFile (name + ".dravik");
    }

    // Goes past the editor: the file is written and the name becomes the current one, but an open
    // box does not list it until its menu is rebuilt or the timer ticks.
    void saveUserPreset (const juce::String& name)
    {
        ASSERT_TRUE (dravik::presets::saveUserPreset (processor.presetContext, name));
    }

    juce::String presetName() { return dravik::presets::getPresetName (processor.presetContext); }
    // Reads the plain value, while set() below takes a normalised one. The parameters compared
    // here read back as they were set, for example 0.25 for "str_cello".
    float value (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }
    void set (const char* id, float normalised) { processor.parameters.getParameter (id)->setValueNotifyingHost (normalised); }

    // The box as text: "[Heading]", "-" for a separator, "id name" for an item.
    juce::StringArray boxLayout()
    {
        juce::StringArray lines;
        // Walks the top level of the menu, where headings, separators and items follow one another
        // as they are drawn.
        for (juce::PopupMenu::MenuItemIterator it (*editor->getPresetBox().getRootMenu()); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSectionHeader)
                lines.add ("[" + item.text + "]");
            else if (item.isSeparator)
                lines.add ("-");
            else
                lines.add (juce::String (item.itemID) + " " + item.text);
        }
        return lines;
    }
};
} // namespace

TEST_F (DravikPresetBar, BoxGroupsFactoryPresetsAndListsUserPresetsOnlyWhenThereAreSome)
{
    open();
    auto layout = boxLayout();
    // One heading, ten presets, a separator, a second heading and six presets make 19 lines. The
    // ten are programs 0 to 9 and the six are 10 to 15.
    ASSERT_EQ (layout.size(), 1 + 10 + 1 + 1 + 6);
    EXPECT_EQ (layout[0], "[Factory]");
    EXPECT_EQ (layout[1], "1 Init");
    EXPECT_EQ (layout[11], "-");
    EXPECT_EQ (layout[12], "[Velmora]");
    EXPECT_EQ (layout[13], "11 " + dravik::presets::getFactoryPresets()[10].name);
    EXPECT_FALSE (layout.contains ("[User]"));
    EXPECT_EQ (editor->getPresetBox().getSelectedId(), 1);

    saveUserPreset ("b Pad");
    saveUserPreset ("a Lead");
    // The two files were saved behind the editor's back, so the menu has to be built again before
    // it can list them.
    editor->rebuildPresetMenu();
    layout = boxLayout();
    // Saved as "b Pad" then "a Lead" but listed by name, so the ids follow the sorted order and
    // can shift when a preset is added.
    const juce::StringArray tail { "-", "[User]", "1001 a Lead", "1002 b Pad" };
    for (int i = 0; i < tail.size(); ++i)
        EXPECT_EQ (layout[layout.size() - tail.size() + i], tail[i]);
    EXPECT_EQ (editor->getPresetBox().getText(), "a Lead") << "the last saved preset is the current one";
}

TEST_F (DravikPresetBar, StepsWrapOverAllItems)
{
    // One step from a starting preset, with the user presets that exist at that moment. Factory
    // and user presets form one ring, the user ones after the last factory one.
    struct Case
    {
        juce::StringArray users;
        juce::String start;
        int delta;
        juce::String expected;
    };
    // Without user presets a step back from "Init" lands on the last factory preset; with "Mine"
    // saved it lands there instead. A step on from "Other", the last user preset, returns to
    // "Init".
    const Case cases[] = {
        { {}, "Init", -1, "Iron Weather - Line" },
        { { "Mine" }, "Init", -1, "Mine" },
        { { "Mine", "Other" }, "Other", 1, "Init" },
        { { "Mine", "Other" }, "Mine", 1, "Other" },
        { {}, "Init", 1, dravik::presets::getFactoryPresets()[1].name },
    };
    for (const auto& c : cases)
    {
        // Presets of the case before would lengthen the ring and change where a step lands.
        dravik::presets::getUserPresetFolder().deleteRecursively();
        for (const auto& name : c.users)
            saveUserPreset (name);
        // Saving leaves the last saved preset current, so the start has to be chosen explicitly,
        // "Init" as program 0 and a user preset by its name.
        if (c.start == "Init")
            processor.setCurrentProgram (0);
        else
            ASSERT_TRUE (dravik::presets::loadUserPreset (processor.presetContext, c.start));
        open();
        ASSERT_EQ (editor->getPresetBox().getText(), c.start);

        editor->stepPreset (c.delta);
        EXPECT_EQ (presetName(), c.expected) << c.start << " " << c.delta;
        EXPECT_EQ (editor->getPresetBox().getText(), c.expected);
        editor.reset();
    }
}

// With a user preset chosen the host's "Program" keeps the program it showed, and picking that
// program loads it; a program the box chooses is shown.
TEST_F (DravikPresetBar, TheHostIsToldOnlyProgramsWhileAUserPresetPlays)
{
    // Holds program 3 with nothing loaded before it, as the measure for a processor that reached
    // the same program by way of a user preset.
    DravikProcessor reference;
    reference.setCurrentProgram (3);

    tolvane::testing::HostProgramView hostView (processor);
    hostView.pick (9);
    saveUserPreset ("Mine");
    open();
    int mine = 0;
    // Finds the item by its text, so the test does not depend on how user items are numbered; 0
    // stays if the name is missing.
    for (juce::PopupMenu::MenuItemIterator it (*editor->getPresetBox().getRootMenu()); it.next();)
        if (it.getItem().text == "Mine")
            mine = it.getItem().itemID;
    ASSERT_NE (mine, 0);

    hostView.pick (3);
    editor->presetChosen (mine);
    EXPECT_EQ (presetName(), "Mine");
    EXPECT_EQ (hostView.shown(), 3);

    // The host already shows 3, yet picking it again must replace the user preset's sound. The
    // values and the name are compared with the untouched processor.
    hostView.pick (3);
    EXPECT_EQ (tolvane::testing::parameterValuesOf (processor), tolvane::testing::parameterValuesOf (reference));
    EXPECT_EQ (presetName(), dravik::presets::getPresetName (reference.presetContext));

    editor->presetChosen (mine);
    editor->presetChosen (12 + 1); // the box's item of program 12
    EXPECT_EQ (hostView.shown(), 12);
    EXPECT_TRUE (hostView.everyValueToldIsNormalised()) << hostView.toldValues();
}

TEST_F (DravikPresetBar, ChoosingTheSelectedPresetAgainReloadsIt)
{
    open();
    set ("str_violin", 0.1f);
    // Item 1 is already selected, so the reload cannot rest on the selection changing. "Init"
    // brings the edited 0.1 back to 0.8, and the host is told once.
    editor->getPresetBox().handlePopupResult (1);
    EXPECT_FLOAT_EQ (value ("str_violin"), 0.8f);
    EXPECT_EQ (host.programChanges, 1);
}

TEST_F (DravikPresetBar, AChoiceIsLoadedAsChosenWhateverRefreshesTheBoxBeforeTheLoopRuns)
{
    const auto& chosen = dravik::presets::getFactoryPresets()[3];
    // Each refresh runs between the choice and the message loop. Both set the box from the current
    // preset, which could put back the old selection if the load read the box later.
    const std::pair<const char*, std::function<void()>> refreshes[] = {
        { "the menu rebuilt", [this] { editor->rebuildPresetMenu(); } },
        { "the display refreshed", [this] { editor->updatePresetDisplay (presetName()); } },
    };

    for (const auto& [name, refresh] : refreshes)
    {
        processor.setCurrentProgram (0);
        open();
        set ("str_violin", 0.1f); // edits on "Init"
        // Choosing program 0 and opening the editor belong to the preparation and must not count
        // towards the one change expected below.
        host.programChanges = 0;

        // Id 4 stands for program 3, the preset held in "chosen".
        editor->getPresetBox().handlePopupResult (4);
        refresh();
        pump (50);

        EXPECT_EQ (presetName(), chosen.name) << name;
        EXPECT_EQ (editor->getPresetBox().getSelectedId(), 4) << name;
        // Exactly one: a choice handled at once and again from the loop would be told twice.
        EXPECT_EQ (host.programChanges, 1) << name;
        editor.reset();
    }
}

TEST_F (DravikPresetBar, SaveProposesAUserNameBesideAFactoryName)
{
    open();
    editor->showSavePresetDialog();
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Save Preset");
    EXPECT_EQ (shown[0].message, "Name for the new preset:");
    EXPECT_EQ (shown[0].buttons, (juce::StringArray { "Save", "Cancel" }));
    // The current preset is "Init", a factory name, so the proposal gets the suffix that keeps the
    // two apart.
    EXPECT_EQ (shown[0].window->getTextEditorContents ("name"), "Init (User)");
    // Compares addresses: the dialog has to use the editor's own look object, not the default one.
    EXPECT_EQ (&shown[0].window->getLookAndFeel(), &editor->getLookAndFeel());

    // Typed over with a factory name, it still goes to the user name.
    answer (1, "  Init ");
    // "  Init " is trimmed to "Init", found to be a factory name and stored as "Init (User)"; no
    // file with the bare factory name may appear.
    EXPECT_TRUE (presetFile ("Init (User)").existsAsFile());
    EXPECT_FALSE (presetFile ("Init").exists());
    EXPECT_EQ (presetName(), "Init (User)");
    EXPECT_EQ (editor->getPresetBox().getSelectedId(), 1001);
    EXPECT_EQ (host.programChanges, 1);
    EXPECT_EQ (shown.size(), 1u) << "no message after a save that worked";
}

TEST_F (DravikPresetBar, CancelledOrEmptySaveDoesNothing)
{
    open();
    // The first round types a usable name but cancels; the second confirms a name made of three
    // blanks. Either one alone is enough to stop the save.
    for (const auto& [result, typed] : { std::pair { 0, juce::String ("Kept") }, std::pair { 1, juce::String ("   ") } })
    {
        editor->showSavePresetDialog();
        answer (result, typed);
    }
    EXPECT_TRUE (dravik::presets::listUserPresets().isEmpty());
    EXPECT_EQ (presetName(), "Init");
    // The two entries are the dialogs themselves, so neither round led to a further message.
    EXPECT_EQ (shown.size(), 2u);
}

TEST_F (DravikPresetBar, PresetThatCannotBeLoadedIsReportedAndChangesNothing)
{
    saveUserPreset ("Broken");
    // Saving made "Broken" the current preset; going back to "Init" gives the failed load
    // something different to leave in place.
    processor.setCurrentProgram (0);
    // The closing tag is missing although the parameter before it can be read. A load that applied
    // values while parsing would leave "str_violin" at 0.1 instead of 0.8.
    ASSERT_TRUE (presetFile ("Broken").replaceWithText ("<DRAVIK presetName=\"Broken\"><PARAM id=\"str_violin\" value=\"0.1\"/>"));
    open();
    // An unsaved edit, which shows that a refused load does not reset the sound to the preset
    // named in the box either.
    set ("str_cello", 0.25f);
    host.programChanges = 0;

    editor->getPresetBox().handlePopupResult (1001);

    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Load Preset");
    EXPECT_EQ (shown[0].message, "This preset could not be loaded.");
    EXPECT_EQ (shown[0].buttons, (juce::StringArray { "OK" }));
    EXPECT_EQ (presetName(), "Init");
    EXPECT_EQ (editor->getPresetBox().getSelectedId(), 1) << "the box shows the sound that plays";
    EXPECT_FLOAT_EQ (value ("str_cello"), 0.25f);
    EXPECT_FLOAT_EQ (value ("str_violin"), 0.8f);
    EXPECT_EQ (host.programChanges, 0);

    // The timer sees nothing to correct.
    editor->timerCallback(); // one tick of the display timer
    // A box left on the refused item would differ from the current name and be changed by this
    // tick.
    EXPECT_EQ (editor->getPresetBox().getSelectedId(), 1);
    answer (0);
}

TEST_F (DravikPresetBar, SaveThatFailsIsReportedAndKeepsTheBox)
{
    // A plain file where the preset folder belongs: nothing can be written there, not even as root.
    const auto folder = dravik::presets::getUserPresetFolder();
    // The parent has to exist first, since the plain file takes the place of its last folder.
    ASSERT_TRUE (folder.getParentDirectory().createDirectory());
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));
    open();
    const auto before = boxLayout();

    editor->showSavePresetDialog();
    answer (1, "New Sound");

    // Entry 0 is the name dialog and entry 1 the report that followed while answer() was pumping.
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_EQ (shown[1].title, "Save Preset");
    EXPECT_EQ (shown[1].message, "The preset could not be saved.");
    EXPECT_EQ (shown[1].buttons, (juce::StringArray { "OK" }));
    EXPECT_EQ (presetName(), "Init");
    // The name must not show up in the menu when no file was written for it.
    EXPECT_EQ (boxLayout(), before);
    EXPECT_EQ (host.programChanges, 0);
    answer (0);
}

TEST_F (DravikPresetBar, DeleteRemovesTheCurrentUserPresetAndLoadsInit)
{
    saveUserPreset ("Mine");
    // An edit after the save, so the value 0.6 further down can only come from loading "Init", not
    // from a sound left as it was.
    set ("str_viola", 0.1f);
    open();
    editor->showDeletePresetDialog();

    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Delete Preset");
    EXPECT_EQ (shown[0].message, "Delete \"Mine\"?");
    EXPECT_EQ (shown[0].buttons, (juce::StringArray { "Delete", "Cancel" }));

    answer (1);
    EXPECT_FALSE (presetFile ("Mine").exists());
    EXPECT_EQ (presetName(), "Init");
    EXPECT_FLOAT_EQ (value ("str_viola"), 0.6f);
    EXPECT_FALSE (boxLayout().contains ("[User]"));
    // Saving through the helper and moving a parameter do not count as program changes, so the
    // single one comes from the delete.
    EXPECT_EQ (host.programChanges, 1);
    EXPECT_EQ (shown.size(), 1u);
}

TEST_F (DravikPresetBar, DeleteThatFailsIsReportedAndTheSoundStays)
{
    saveUserPreset ("Mine");
    set ("str_viola", 0.1f);
    open();
    // The preset's file turned into a folder with something in it: it cannot go, not even as root.
    ASSERT_TRUE (presetFile ("Mine").deleteFile());
    // create() also makes the missing parent folders, so "Mine.dravik" becomes a folder holding
    // one file.
    ASSERT_TRUE (presetFile ("Mine").getChildFile ("inside.txt").create());
    host.programChanges = 0;

    editor->showDeletePresetDialog();
    answer (1);

    ASSERT_EQ (shown.size(), 2u);
    EXPECT_EQ (shown[1].title, "Delete Preset");
    EXPECT_EQ (shown[1].message, "The preset could not be deleted.");
    // The name and the edited value stay together: "Init" may be loaded only after the file has
    // really gone.
    EXPECT_EQ (presetName(), "Mine");
    EXPECT_FLOAT_EQ (value ("str_viola"), 0.1f);
    EXPECT_TRUE (presetFile ("Mine").getChildFile ("inside.txt").existsAsFile());
    EXPECT_EQ (host.programChanges, 0);
    answer (0);
}

TEST_F (DravikPresetBar, FactoryPresetsCannotBeDeleted)
{
    open();
    editor->showDeletePresetDialog();
    // A statement with one button appears in place of the question, so there is no delete to
    // confirm while a factory preset is current.
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Delete Preset");
    EXPECT_EQ (shown[0].message, "Factory presets can't be deleted. Select one of your own presets first.");
    EXPECT_EQ (shown[0].buttons, (juce::StringArray { "OK" }));
    answer (0);
    EXPECT_EQ (presetName(), "Init");
    EXPECT_EQ (shown.size(), 1u);
}

TEST_F (DravikPresetBar, DeleteStaysInsideThePresetFolder)
{
    saveUserPreset ("Mine");
    // Sits beside the preset folder with the right extension, exactly where "../Outside" would
    // lead if the name were simply joined to the folder.
    const auto outside = dravik::presets::getUserPresetFolder().getParentDirectory().getChildFile ("Outside.dravik");
    ASSERT_TRUE (outside.replaceWithText ("keep"));

    EXPECT_FALSE (dravik::presets::deleteUserPreset ("../Outside"));
    EXPECT_TRUE (outside.existsAsFile());
    // The counterpart: an ordinary name is deleted, so the refusal above is not just a delete that
    // never works.
    EXPECT_TRUE (dravik::presets::deleteUserPreset ("Mine"));
    EXPECT_FALSE (presetFile ("Mine").exists());
}

TEST_F (DravikPresetBar, TimerFollowsANameTheBoxDoesNotHoldYet)
{
    open();
    // Another instance saved it, and a host state names it here.
    saveUserPreset ("From Elsewhere");
    dravik::presets::setPresetName (processor.presetContext, "From Elsewhere");
    editor->timerCallback(); // one tick of the display timer
    // The menu was built before the file existed, so id 1001 shows that the tick read the list
    // again and did not merely set the text.
    EXPECT_EQ (editor->getPresetBox().getSelectedId(), 1001);

    dravik::presets::setPresetName (processor.presetContext, "Nowhere");
    editor->timerCallback(); // one tick of the display timer
    // No preset has this name, so nothing is selected, but the text still tells the user what the
    // state calls its sound.
    EXPECT_EQ (editor->getPresetBox().getSelectedId(), 0);
    EXPECT_EQ (editor->getPresetBox().getText(), "Nowhere");
}

TEST_F (DravikPresetBar, BoxesOutliveNoEditor)
{
    open();
    editor->showSavePresetDialog();
    // Taken before the editor goes, because this pointer is what reports the window's deletion.
    auto window = shown.back().window;
    ASSERT_NE (window.getComponent(), nullptr);
    editor.reset();
    pump (50);
    EXPECT_EQ (window.getComponent(), nullptr);
}

TEST_F (DravikPresetBar, FailureLiesOnTheBoardInTheInstrumentsLookAtEveryScale)
{
    saveUserPreset ("Broken");
    processor.setCurrentProgram (0);
    ASSERT_TRUE (presetFile ("Broken").replaceWithText ("<DRAVIK presetName=\"Broken\">"));

    // Each round opens a new editor, so the message is laid out afresh at that scale and compared
    // under a name of its own, ending in 100 or 200.
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        open();
        editor->setUiScale (scale, false);
        dravik::testing::addToDesktopOffScreen (*editor);
        editor->getPresetBox().handlePopupResult (1001);
        pump (30);

        ASSERT_EQ (shown.size(), 1u);
        // The parent must be the editor's surface, so the message is drawn inside the instrument
        // and no separate window opens.
        EXPECT_EQ (editor->getMessage().getParentComponent(), &editor->getSurface());
        tolvane::testing::expectMessageInWindow (*editor, editor->getMessage(), scale,
                                                 { juce::Colour (0xff1a1a1a), dravik::ui::textColour,
                                                   juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain) },
                                                 "dravik-message-" + juce::String (juce::roundToInt (scale * 100)));
        EXPECT_TRUE (tolvane::testing::pressKey (*editor, juce::KeyPress (juce::KeyPress::returnKey)));
        EXPECT_FALSE (editor->getMessage().isOpen());
        // The list outlives the editor, and the second round again expects exactly one entry.
        shown.clear();
        editor.reset();
    }
}

TEST_F (DravikPresetBar, TheDeleteQuestionAnswersReturnAndEscape)
{
    // Return stands for the action button and deletes; Escape closes the question and keeps the
    // file.
    for (const auto& [key, deleted] : { std::pair { (int) juce::KeyPress::returnKey, true },
                                        std::pair { (int) juce::KeyPress::escapeKey, false } })
    {
        SCOPED_TRACE (key);
        // The first round deletes the preset, so it has to be saved again for the second.
        saveUserPreset ("Mine");
        open();
        dravik::testing::addToDesktopOffScreen (*editor);
        editor->showDeletePresetDialog();
        ASSERT_TRUE (editor->getMessage().isQuestion());
        EXPECT_TRUE (tolvane::testing::pressKey (*editor, juce::KeyPress (key)));
        EXPECT_FALSE (editor->getMessage().isOpen());
        // Read without pumping, so the file must be gone by the time the key press has been
        // handled.
        EXPECT_EQ (presetFile ("Mine").exists(), ! deleted);
        editor.reset();
    }
}

// A preset file cut short, chosen from the menu or reached with the next step, never loads and is
// said on the board; the menu keeps the sound, the step passes over the file to the preset beyond
// it (put back here, so that every cut starts from the same sound).
TEST_F (DravikPresetBar, APresetFileCutShortIsRefusedAndSaidOnTheBoard)
{
    // Program numbers start at 0, so with sixteen presets this is 15.
    const auto lastFactory = (int) dravik::presets::getFactoryPresets().size() - 1;
    struct Path
    {
        const char* name;
        int playing;
        int reached; // the factory preset it ends on when the file is refused
        std::function<void (DravikEditor&)> load;
    };
    // The menu path stays on program 8. The step path starts on 15, meets the cut file as the next
    // item, passes over it and comes round to program 0.
    const Path paths[] = {
        { "menu", 8, 8, [] (DravikEditor& e) { e.getPresetBox().handlePopupResult (1001); } }, // the first user preset
        // The only user preset follows the last factory one and comes before the first.
        { "next", lastFactory, 0, [] (DravikEditor& e) { e.stepPreset (1); } },
    };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.name);
        // The file holds the sound of program 3 while another program plays, so values taken from
        // it would show.
        processor.setCurrentProgram (3);
        saveUserPreset ("Cut Short");
        processor.setCurrentProgram (path.playing);
        open();
        // Hands over the file, a load that returns whether the preset came in, a snapshot of
        // values and name, and the message expected for a refusal.
        tolvane::testing::expectEveryCutOfThePresetIsRefused (
            presetFile ("Cut Short"),
            [&] (const juce::File&)
            {
                path.load (*editor);
                if (presetName() == "Cut Short")
                    return true;
                EXPECT_EQ (presetName(), dravik::presets::getFactoryPresets()[(size_t) path.reached].name);
                processor.setCurrentProgram (path.playing);
                // The program was put back on the processor directly, so the box is brought into
                // line here before the next cut is tried.
                editor->updatePresetDisplay (presetName());
                return false;
            },
            [&] { return tolvane::testing::parameterValuesOf (processor) + dravik::presets::getPresetName (processor.presetContext); },
            { [&] { return tolvane::testing::takeShownMessage (editor->getMessage()); }, "This preset could not be loaded." });
        editor.reset();
    }
}

// Good, cut, good among the user presets: an arrow passes over the cut one to the preset beyond
// it, says once that it could not be loaded and tells the host of the program it came to; the
// next press goes on from there.
TEST_F (DravikPresetBar, TheArrowsPassOverAPresetThatCannotBeLoaded)
{
    const char* const names[] = { "A good", "B cut", "C good" };
    for (int i = 0; i < 3; ++i)
    {
        // Programs 2, 4 and 6 give the three presets different sounds under their names.
        processor.setCurrentProgram (2 + 2 * i);
        saveUserPreset (names[i]);
    }
    const auto cut = presetFile ("B cut");
    // Twenty characters are more than the closing tag takes up, so the end of the document is
    // missing.
    ASSERT_TRUE (cut.replaceWithText (cut.loadFileAsString().dropLastCharacters (20)));
    ASSERT_TRUE (dravik::presets::loadUserPreset (processor.presetContext, "A good"));
    open();
    ASSERT_EQ (editor->getPresetBox().getText(), "A good");

    juce::Button* next = nullptr;
    juce::Button* previous = nullptr;
    // The editor's arrows are found by their labels, as plain text buttons lying directly on the
    // surface.
    for (auto* child : editor->getSurface().getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            if (button->getButtonText() == ">")
                next = button;
            else if (button->getButtonText() == "<")
                previous = button;
        }
    ASSERT_NE (next, nullptr);
    ASSERT_NE (previous, nullptr);

    // The last field is a running total of messages, not the number for this press.
    struct Press
    {
        juce::Button& arrow;
        juce::String reached;
        size_t saidSoFar;
    };
    // From "A good" the first press passes over the cut file to "C good" and reports once. The
    // second wraps to "Init", the third goes back to "C good", and the fourth meets the cut file
    // again, which makes two reports.
    const Press presses[] = {
        { *next, "C good", 1 },
        { *next, "Init", 1 },
        { *previous, "C good", 1 },
        { *previous, "A good", 2 },
    };
    host.programChanges = 0;
    for (size_t i = 0; i < std::size (presses); ++i)
    {
        const auto& press = presses[i];
        press.arrow.onClick();
        EXPECT_EQ (presetName(), press.reached);
        EXPECT_EQ (editor->getPresetBox().getText(), press.reached);
        // One program change for each press, also where a preset was passed over on the way.
        EXPECT_EQ (host.programChanges, (int) i + 1) << press.reached;
        ASSERT_EQ (shown.size(), press.saidSoFar) << press.reached;
        if (editor->getMessage().isOpen())
        {
            EXPECT_EQ (shown.back().message, "This preset could not be loaded.");
            // Closes the report before the next press, so that an open message afterwards belongs
            // to that press.
            answer (0);
        }
    }
}
