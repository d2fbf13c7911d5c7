/*
 * Drives real editor windows on a real processor and checks both sides after each step: bounds,
 * menu text and dialogs in the window, program and parameters in the processor. The fixture clears
 * the stored settings and presets, then open() builds the window that menuText(), shown() and
 * choose() work on, so open() has to come first. Timer ticks are made by calling timerCallback()
 * directly, which lets polling be checked without waiting. Longer scenarios are handed to shared
 * helpers, mostly with a lambda that builds a fresh window on the fixture's processor.
 */
#include "plugins/wendrick/editor/WendrickEditor.h"
#include "plugins/wendrick/editor/tests/EditorTestSupport.h"
#include "plugins/wendrick/editor/tests/TapeEditorChecks.h"
#include "plugins/wendrick/processor/TapePresetFiles.h"
#include "shared/decks/SettingsFile.h"
#include "shared/platform/DefaultApplication.h"
#include "shared/testing/StubOpener.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// Settings and presets are files that outlive a test, so they are removed before the test body
// runs. A leftover scale would change the window size, and a leftover preset would change the
// menu, its ids and where stepping wraps.
struct EditorFixture : ::testing::Test
{
    EditorFixture()
    {
        editortest::ensureGui();
        getSettingsFile ("Wendrick").deleteFile();
        presetFolder().deleteRecursively();
    }

    ~EditorFixture() override
    {
        // The window closes while its processor is still alive. The opener is set through a free
        // function, not held by the fixture, so it is cleared here to keep one test's opener from
        // reaching the next.
        editor.reset();
        tolvane::platform::setFileOpenerForTesting (nullptr);
    }

    static juce::File presetFolder() { return getUserPresetFolder (WendrickProcessor::product()); }

    // A second call builds the new window before the old one is destroyed, so both exist for a
    // moment. References returned earlier dangle after that.
    WendrickEditor& open()
    {
        editor = std::make_unique<WendrickEditor> (processor);
        return *editor;
    }

    juce::String menuText() { return tapeeditortest::presetMenuText (*editor); }

    // What the box shows: the selected item's text, or the text for nothing selected.
    juce::String shown() const { return tapeeditortest::shownPreset (*editor); }

    // Selects the item silently and then calls the handler itself, so the choice is acted on once
    // and before this returns. Tests can check the result without running the message loop.
    void choose (int id)
    {
        editor->presetBox.setSelectedId (id, juce::dontSendNotification);
        editor->presetMenuItemChosen();
    }

    // Must stay declared before the editor: members are destroyed in reverse order, and an editor
    // has to go before the processor it refers to.
    WendrickProcessor processor;
    std::unique_ptr<WendrickEditor> editor;
};
} // namespace

TEST_F (EditorFixture, TheProcessorOpensThisEditor)
{
    // createEditor() hands over ownership, so the pointer is wrapped at once and the window closes
    // before the fixture's processor goes.
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    EXPECT_NE (dynamic_cast<WendrickEditor*> (created.get()), nullptr);
    EXPECT_TRUE (processor.hasEditor());
}

TEST_F (EditorFixture, WindowSizeFollowsTheStoredScale)
{
    // The stored number multiplies the design size: 1.25 gives 1300 x 665, and 1.1 gives 1144 x
    // 585.2, kept as 585. Out of range values are held at the limits, 2 for 5.0 (2080 x 1064) and
    // 0.75 for 0.1 (780 x 399). Text that is no number counts as 100 %.
    tapeeditortest::expectWindowSizes ("Wendrick", { 1040, 532 }, [this] { return std::make_unique<WendrickEditor> (processor); },
                                       {
                                           { "no settings", {}, 1040, 532 },
                                           { "125 %", 1.25, 1300, 665 },
                                           { "edited by hand", 1.1, 1144, 585 },
                                           { "too large", 5.0, 2080, 1064 },
                                           { "too small", 0.1, 780, 399 },
                                           { "not a number", "nan", 1040, 532 },
                                       });
}

TEST_F (EditorFixture, ChosenSizeIsStoredAndUsedByTheNextEditor)
{
    tapeeditortest::expectChosenSizeIsKept ("Wendrick", [this] { return std::make_unique<WendrickEditor> (processor); }, 1125, 1.25f, { 1300, 665 });
}

TEST_F (EditorFixture, KeyRectanglesAtTheDesignSize)
{
    auto& e = open();

    // Bounds are relative to the parent. The easy tape L at y 14 lies on a page starting at y 64,
    // so it appears at y 78 in the window. The header is packed from the right: settings ends 20
    // px from the edge, 8 px separate it from random and random from next, and 4 px lie on either
    // side of the preset box. The mode switch is centred: 450 + 140 / 2 = 520, half of 1040.
    tapeeditortest::expectBounds ({
        { "mode switch", &e.modeSwitch, { 450, 17, 140, 30 } },
        { "settings", &e.settingsButton, { 990, 17, 30, 30 } },
        { "random", &e.randomButton, { 952, 17, 30, 30 } },
        { "next", &e.nextButton, { 914, 17, 30, 30 } },
        { "preset box", &e.presetBox, { 700, 17, 210, 30 } },
        { "previous", &e.previousButton, { 666, 17, 30, 30 } },
        { "caption", &e.presetLabel, { 604, 17, 62, 30 } },
        { "easy page", &e.easyPage, { 0, 64, 1040, 468 } },
        { "pro page", &e.proPage, { 0, 64, 1040, 468 } },
        { "dialog", &e.presetDialog, { 0, 0, 1040, 532 } },
        { "easy tape L", &e.easyPage.tapeL, { 14, 14, 270, 440 } },
        { "easy motion knob", &e.easyPage.motionKnob, { 520, 56, 210, 198 } },
        { "easy offset display", &e.easyPage.offsetDisplay, { 310, 262, 420, 70 } },
        { "pro tape R", &e.proPage.tapeR, { 646, 14, 380, 440 } },
    });

    EXPECT_EQ (e.settingsButton.getTooltip(), "Window size and manual");
    EXPECT_EQ (e.presetLabel.getText(), "PRESET");

    // At 200 % the same rectangles apply inside the scaled surface.
    e.setUiScale (2.0f, false);
    EXPECT_EQ (e.getWidth(), 2080);
    EXPECT_EQ (e.presetBox.getBounds(), juce::Rectangle<int> (700, 17, 210, 30));
}

TEST_F (EditorFixture, PresetMenuWithoutAndWithUserPresets)
{
    auto& e = open();
    // Program ids are the program index plus one, so program 7 is item 8. Zero stays free, since a
    // ComboBox uses it for nothing selected.
    const auto withoutFiles = menuText();
    EXPECT_TRUE (withoutFiles.startsWith ("# Easy\nWide ADT =1\n")) << withoutFiles;
    EXPECT_TRUE (withoutFiles.contains ("Narrow Tapes =7\n# Pro\nClassic Pair =8\n")) << withoutFiles;
    EXPECT_TRUE (withoutFiles.endsWith (juce::String::fromUTF8 ("# My Presets\n(none yet) =999 (off)\n---\nSave preset\xe2\x80\xa6 =3001\n"
                                                                "Delete preset =3002 (off)\nShow preset folder =3003")))
        << withoutFiles;
    EXPECT_EQ (shown(), "Wide ADT");

    // Saved in this order to test the sorting: the list ignores case and compares the numbers as
    // numbers, so "take 2" comes before "Take 10". Saving also makes a preset the current one,
    // which is why the delete item names "take 2", the last saved.
    ASSERT_NE (processor.savePresetFile ("Take 10"), juce::File());
    ASSERT_NE (processor.savePresetFile ("take 2"), juce::File());
    e.rebuildPresetMenu();

    const auto withFiles = menuText();
    EXPECT_TRUE (withFiles.endsWith (juce::String::fromUTF8 ("# My Presets\ntake 2 =10000\nTake 10 =10001\n---\nSave preset\xe2\x80\xa6 =3001\n"
                                                             "Delete \"take 2\" =3002\nShow preset folder =3003")))
        << withFiles;
    EXPECT_EQ (e.presetBox.getSelectedId(), 10000);
}

TEST_F (EditorFixture, ChoosingTheSelectedProgramAgainReappliesIt)
{
    auto& e = open();
    processor.setParameterValue ("varispeed", 33.0f);
    ASSERT_EQ (e.presetBox.getSelectedId(), 1);

    // A plain ComboBox reports no change when the selected id is set again, so the pick goes in
    // where a popup result arrives. The program must be loaded again, taking varispeed from 33
    // back to 18.
    e.presetBox.handlePopupResult (1);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("varispeed")->load(), 18.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST_F (EditorFixture, SteppingWrapsOverProgramsThenUserPresets)
{
    auto& e = open();
    const auto numPrograms = processor.getNumPrograms();

    e.stepPreset (-1);
    EXPECT_EQ (processor.getCurrentProgram(), numPrograms - 1) << "no user presets: previous of the first is the last program";

    // Each save makes its preset current, so program 0 is selected again before stepping back. The
    // test calls neither a tick nor a menu rebuild here, yet the step has to reach the new file B,
    // last in the list. A loaded user preset reports program -1.
    processor.savePresetFile ("A");
    processor.savePresetFile ("B");
    processor.setCurrentProgram (0);
    e.stepPreset (-1);
    EXPECT_EQ (processor.getCurrentProgram(), -1);
    EXPECT_EQ (processor.getPresetName(), "B");
    EXPECT_EQ (shown(), "B");

    e.stepPreset (1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // A random sound has no place in the list, hence selected id 0. Stepping from it enters at the
    // ends: back goes to the last entry, B, and forward to program 0.
    e.randomButton.onClick();
    EXPECT_EQ (shown(), "Random");
    EXPECT_EQ (e.presetBox.getSelectedId(), 0);
    e.stepPreset (-1);
    EXPECT_EQ (processor.getPresetName(), "B");
    e.randomise();
    e.stepPreset (1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST_F (EditorFixture, SavingUnderAnExistingNameWarnsAndReplaces)
{
    auto& e = open();
    e.savePresetNamed ("Lead Vox");
    ASSERT_EQ (getUserPresetFiles (WendrickProcessor::product()).size(), 1);
    EXPECT_EQ (shown(), "Lead Vox");

    // A value to recognise in the file later, proving that the second save wrote the new sound.
    processor.setParameterValue ("l_delay", 47.25f);
    choose (WendrickEditor::savePresetId);
    ASSERT_TRUE (e.presetDialog.isVisible());
    EXPECT_EQ (e.presetDialog.nameEditor.getText(), "Lead Vox") << "a user preset offers its own name";
    EXPECT_EQ (shown(), "Lead Vox") << "the box shows the sound, not the action";

    // The text differs from the saved name in case alone and must still count as the same preset.
    // A TextEditor posts its change message, so the loop has to run before the warning can be
    // read.
    e.presetDialog.nameEditor.setText ("lead vox", true);
    editortest::pump();
    EXPECT_EQ (e.presetDialog.getWarning(), "A preset with this name exists and will be replaced.");
    e.presetDialog.confirm();

    // One file must remain, spelled the new way. Two would mean the old spelling was left behind.
    const auto files = getUserPresetFiles (WendrickProcessor::product());
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileNameWithoutExtension(), "lead vox");
    EXPECT_EQ (e.presetBox.getSelectedId(), WendrickEditor::firstUserPresetId);
    EXPECT_TRUE (files[0].loadFileAsString().contains ("\"47.25\""));
}

TEST_F (EditorFixture, DeletingTheLoadedPresetAfterConfirmationShowsCustom)
{
    // Saved before the window opens, so the window has to pick up the loaded preset by itself.
    const auto file = processor.savePresetFile ("Gone Soon");
    auto& e = open();
    ASSERT_EQ (shown(), "Gone Soon");

    choose (WendrickEditor::deletePresetId);
    ASSERT_TRUE (e.presetDialog.isVisible());
    EXPECT_EQ (e.presetDialog.getMessage(), "Delete \"Gone Soon\"?\nThe current sound stays as it is.");
    EXPECT_TRUE (file.existsAsFile()) << "nothing goes before the user confirms";

    // Deleting removes the file but not the sound. No item matches that sound any more, so the box
    // falls back to its text for nothing selected, and the delete item loses its name and is
    // disabled.
    e.presetDialog.confirm();
    EXPECT_FALSE (file.existsAsFile());
    EXPECT_EQ (shown(), "(custom)");
    const auto text = menuText();
    EXPECT_TRUE (text.contains ("Delete preset =3002 (off)")) << text;
    EXPECT_TRUE (text.contains ("(none yet)")) << text;
}

TEST_F (EditorFixture, ShowPresetFolderCreatesAMissingFolder)
{
    open();
    ASSERT_FALSE (presetFolder().exists());
    // The item is an action, so the box must return to the sound that is playing instead of
    // keeping the action as its selection.
    choose (WendrickEditor::showPresetFolderId);
    EXPECT_TRUE (presetFolder().isDirectory());
    EXPECT_EQ (shown(), "Wide ADT");
}

TEST_F (EditorFixture, AFileThatCannotBeLoadedIsReported)
{
    auto& e = open();
    // The file is written past the processor, so the folder has to be made by hand. Its extension
    // gets it listed, while its content is well-formed XML that the loader refuses. The rebuild
    // lists it without waiting for ticks.
    presetFolder().createDirectory();
    presetFolder().getChildFile ("Broken.wndpreset").replaceWithText ("<HalveskPreset/>");
    e.rebuildPresetMenu();

    choose (WendrickEditor::firstUserPresetId);
    EXPECT_TRUE (e.presetDialog.isVisible());
    EXPECT_EQ (e.presetDialog.getMessage(), "This preset could not be loaded.");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST_F (EditorFixture, UserPresetItemsNeverStandForActions)
{
    // User ids rise with the number of files, so they start above the fixed ids of the actions.
    // The 2002nd file gets 10000 + 2001 = 12001; counted from 1000 it would get 3001, the id of
    // "Save preset...".
    tapeeditortest::expectManyUserPresetsStayPresets (processor, [this] { return std::make_unique<WendrickEditor> (processor); });
}

TEST_F (EditorFixture, PageFollowsTheModeWithinOneTick)
{
    auto& e = open();
    ASSERT_EQ (e.getShownPage(), 0);
    EXPECT_TRUE (e.easyPage.isVisible());

    processor.setParameterValue ("mode", 1.0f);
    // The parameter change alone does not have to turn the page; the next tick compares the mode
    // and does it.
    e.timerCallback();
    EXPECT_EQ (e.getShownPage(), 1);
    EXPECT_FALSE (e.easyPage.isVisible());
    EXPECT_TRUE (e.proPage.isVisible());
    EXPECT_FALSE (e.modeSwitch.easy);

    // The switch changes the parameters first and shows the page at once.
    e.modeSwitch.onChange (true);
    EXPECT_EQ (e.getShownPage(), 0);
    EXPECT_LT (processor.modeValue->load(), 0.5f);
}

TEST_F (EditorFixture, NewPresetFilesAreListedEverySixtiethTick)
{
    auto& e = open();
    processor.savePresetFile ("Outside");
    // The message loop does not run here, so the window's own timer adds no ticks and the count is
    // exact: after 59 the new file is still unlisted, and the 60th lists it.
    for (int i = 0; i < 59; ++i)
        e.timerCallback();
    EXPECT_TRUE (e.getListedPresetFiles().isEmpty());
    e.timerCallback();
    EXPECT_EQ (e.getListedPresetFiles().size(), 1);

    // While the preset menu is open the folder is not listed again, so the menu is not rebuilt under the pointer.
    processor.savePresetFile ("While Open");
    const auto now = juce::Time::getCurrentTime();
    e.presetBox.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {}, 1.0f, 0.0f, 0.0f,
                                             0.0f, 0.0f, &e.presetBox, &e.presetBox, now, { 5.0f, 5.0f }, now, 1, false));
    ASSERT_TRUE (e.presetBox.isPopupActive());
    for (int i = 0; i < 60; ++i)
        e.timerCallback();
    EXPECT_EQ (e.getListedPresetFiles().size(), 1);
    // With the menu closed, another 60 ticks are enough to reach the next listing, wherever the
    // count stood.
    e.presetBox.hidePopup();
    for (int i = 0; i < 60; ++i)
        e.timerCallback();
    EXPECT_EQ (e.getListedPresetFiles().size(), 2);

    // A program change from the host shows within one tick.
    processor.setCurrentProgram (3);
    e.timerCallback();
    EXPECT_EQ (shown(), "Stereo Phasing");
}

TEST_F (EditorFixture, EditorsShareOneDefaultLookAndFeelWhileOpen)
{
    const auto isOurs = [] { return dynamic_cast<WendrickLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr; };
    ASSERT_FALSE (isOurs());

    // The two windows have separate processors, so what they share is the look and feel alone.
    // Closing the first must leave the same object in place, and closing the last must take it
    // away. The third window shows that it can be installed again afterwards.
    auto first = std::make_unique<WendrickEditor> (processor);
    WendrickProcessor other;
    auto second = std::make_unique<WendrickEditor> (other);
    // Kept for comparing addresses. It must not be used once the second window has closed.
    auto* shared = &juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_TRUE (isOurs());
    EXPECT_EQ (getSharedDefaultLookAndFeel()->lookAndFeel.getTypefaceForFont (juce::Font()), getUiTypeface (false));

    first.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
    second.reset();
    EXPECT_FALSE (isOurs());

    auto third = std::make_unique<WendrickEditor> (processor);
    EXPECT_TRUE (isOurs());
}

TEST_F (EditorFixture, ManualIsWrittenOnceToAPrivateFolderAndOpened)
{
    int size = 0;
    // A name that is not embedded gives a null pointer and size 0. Dots in a resource's file name
    // become underscores here.
    const auto* pdf = BinaryData::getNamedResource ("WendrickManual_pdf", size);
    const auto target = WendrickEditor::getManualExportFile();
    EXPECT_EQ (target.getFileName(), "Wendrick-v1.1.0-Manual.pdf");
    tapeeditortest::expectManualWrittenOnceAndOpened ([this] { return std::make_unique<WendrickEditor> (processor); }, target, pdf, size);
}

TEST_F (EditorFixture, ABuildWithoutTheManualSaysSo)
{
    tapeeditortest::expectMissingManualIsReported ([this] { return std::make_unique<WendrickEditor> (processor); });
}

TEST_F (EditorFixture, TheManualThroughTheSystemOpenerNeverHoldsTheWindow)
{
    // This local name hides the fixture's member, which still owns the window and keeps it alive
    // while the helper calls the lambda.
    auto& editor = open();
    tolvane::testing::expectManualReturnsAtOnceAndFallsBackToTheDialog ([&editor] { editor.settingsMenuItemChosen (WendrickEditor::manualMenuId); });
}

TEST_F (EditorFixture, ArrowKeysOnTheFocusedPresetBoxActAsMenuChoices)
{
    // The processor passed here is the one the lambda gives to its windows, so the helper can
    // compare what the window shows with what plays. The two tests below rely on the same pairing.
    tapeeditortest::expectArrowKeysActOnTheFocusedBox (processor, [this] { return std::make_unique<WendrickEditor> (processor); });
}

TEST_F (EditorFixture, APresetThatCannotBeDeletedIsSaidToBeKept)
{
    tapeeditortest::expectFailedDeleteIsSaid (processor, [this] { return std::make_unique<WendrickEditor> (processor); });
}

TEST_F (EditorFixture, APresetFileCutShortIsRefusedAndSaidInTheWindow)
{
    tapeeditortest::expectCutPresetsAreRefusedAndSaid (processor, [this] { return std::make_unique<WendrickEditor> (processor); });
}
