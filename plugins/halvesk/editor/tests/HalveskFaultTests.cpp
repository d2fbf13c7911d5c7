/*
 * Puts the Halvesk editor through failures and unlucky timing: a menu rebuilt while a choice is
 * pending, a refused preset name, values that are no numbers, a full disk, and an answer that
 * comes after the window has closed. The file opener and the chooser launcher are replaced by
 * lambdas that count, refuse or keep the completion function, so a test can give the user's answer
 * whenever it likes. Preset faults are checked by functions in tapeeditortest, which are handed a
 * way to make the editor.
 */
#include "plugins/halvesk/editor/tests/HalveskEditorTestSupport.h"
#include "plugins/wendrick/editor/tests/TapeEditorChecks.h"

#include <BinaryData.h>

#include <csignal>
#include <limits>

#include <sys/resource.h>

using HalveskWindow = halvesktest::EditorFixture;

namespace
{
// Writes beyond this many bytes fail, as on a full disk, while it exists.
struct FileSizeLimit
{
    explicit FileSizeLimit (rlim_t bytes)
    {
        // A write past the limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write fails with an error instead.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without special rights.
        limited.rlim_cur = bytes;
        // Tests check this first, since without the limit the writes would simply succeed.
        active = setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    ~FileSizeLimit()
    {
        // The limit is lifted before the signal handler comes back, so no write can meet the low
        // limit with the default action in place.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
    bool active = false;
};

juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}
} // namespace

TEST_F (HalveskWindow, APresetChosenFromTheMenuIsActedOnAsChosen)
{
    juce::Array<juce::File> opened;
    tolvane::platform::setFileOpenerForTesting ([&] (const juce::File& f)
                                                {
                                                    opened.add (f);
                                                    return true;
                                                });
    auto& e = open();
    ASSERT_EQ (processor.getCurrentProgram(), 0);

    // A program picked from the menu, then a rebuild before the message loop runs.
    e.presetBox.handlePopupResult (4);
    // Item 4 is program 3, Tape Phasing. The rebuild replaces the menu's items while that choice
    // is still waiting and must neither drop nor change it.
    e.rebuildPresetMenu();
    tolvane::testing::pump (50);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_EQ (shown(), "Tape Phasing");

    // An action picked while the sound is edited, then a host's program change shown by the next tick.
    processor.setParameterValue ("varispeed", 33.0f);
    // Tape Phasing sets varispeed to 1, so loading it again by mistake would show as 1 instead of
    // 33.
    e.presetBox.handlePopupResult (TapeEditor::showPresetFolderId);
    e.timerCallback();
    e.rebuildPresetMenu();
    tolvane::testing::pump (50);
    EXPECT_FLOAT_EQ (plain ("varispeed"), 33.0f) << "the edits stay";
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    ASSERT_EQ (opened.size(), 1) << "the folder opens through the same opener as the manual";
    EXPECT_EQ (opened[0], presetFolder());
}

TEST_F (HalveskWindow, TheRandomSoundsNameIsRefusedForAPreset)
{
    auto& e = open();
    e.randomButton.onClick();
    ASSERT_EQ (shown(), "Random");

    e.presetBox.handlePopupResult (TapeEditor::savePresetId);
    ASSERT_TRUE (e.presetDialog.isSaveMode());
    EXPECT_EQ (e.presetDialog.nameEditor.getText(), "") << "the random sound offers no name of its own";
    // The second argument sends the change message, as typing would.
    e.presetDialog.nameEditor.setText ("Random", true);
    e.presetDialog.confirm();

    // A refusal writes no file and keeps the dialog open, so another name can be tried at once.
    EXPECT_TRUE (getUserPresetFiles (HalveskProcessor::product()).isEmpty());
    EXPECT_TRUE (e.presetDialog.isVisible());
    EXPECT_EQ (e.presetDialog.getTitle(), "SAVE PRESET");
    EXPECT_EQ (e.presetDialog.getMessage(), "\"Random\" names the random sound. Please choose another name.");

    // Other spellings are ordinary presets that count as loaded.
    e.savePresetNamed ("random");
    EXPECT_TRUE (processor.isUserPresetLoaded());
    EXPECT_TRUE (menuText().contains ("Delete \"random\" =3002\n")) << menuText();
}

TEST_F (HalveskWindow, AnUnreadablePublishedValueDrawsAtRestAndLeavesNoTrace)
{
    auto& e = open();
    processor.delayMsB = 18.0f;
    // Lets the display settle on 18 ms first, so that traces of the bad values can be seen against
    // a steady state.
    for (int i = 0; i < 200; ++i)
        e.timerCallback();

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    processor.speedRatioA = nan;
    processor.speedRatioB = std::numeric_limits<float>::infinity();
    processor.delayMsB = nan;
    // A single tick is enough to do harm: a value eased from its own last state stays NaN for good
    // once it has taken one in.
    e.timerCallback();
    EXPECT_EQ (e.easyPage.offsetDisplay.getValueText(), "0.0 ms");

    processor.speedRatioA = 1.0f;
    processor.speedRatioB = 1.0f;
    processor.delayMsB = 18.0f;
    for (int i = 0; i < 3; ++i)
        e.timerCallback();

    for (auto* reel : { &e.easyPage.deckA.reel, &e.easyPage.deckB.reel })
    {
        EXPECT_TRUE (std::isfinite (reel->getRotation()));
        EXPECT_TRUE (std::isfinite (reel->getCents()));
        EXPECT_NE (reel->getCentsText(), juce::String());
        EXPECT_FALSE (reel->getCentsText().containsIgnoreCase ("nan"));
    }

    const auto& track = e.easyPage.offsetDisplay.getTrack();
    // Floor and peak are back at 18 after three good ticks. Had the 0.0 ms shown for the bad value
    // entered the track, the floor would lie below that.
    EXPECT_NEAR (track.floorMs, 18.0f, 0.01f);
    EXPECT_NEAR (track.peakMs, 18.0f, 0.01f);
    EXPECT_EQ (e.easyPage.offsetDisplay.getValueText(), "18.0 ms");
}

TEST_F (HalveskWindow, UserPresetItemsNeverStandForActions)
{
    tapeeditortest::expectManyUserPresetsStayPresets (processor, [this] { return std::make_unique<HalveskEditor> (processor); });
}

TEST_F (HalveskWindow, ManualOnAFullDiskOpensNothingAndKeepsTheOlderCopy)
{
    int openings = 0;
    // Counts the call and returns true, since the count is at least 1 by then, so each opening
    // passes as successful.
    tolvane::platform::setFileOpenerForTesting ([&] (const juce::File&) { return ++openings > 0; });
    std::function<void (const juce::File&)> completion;
    tolvane::platform::setChooserLauncherForTesting ([&] (juce::FileChooser&, int, std::function<void (const juce::File&)> done)
                                                     { completion = std::move (done); });

    int size = 0;
    const auto* pdf = BinaryData::getNamedResource ("HalveskManual_pdf", size);
    // The manual has to be larger than the 10000 bytes allowed below, or no write would fail.
    ASSERT_GT (size, 12000);

    const auto target = HalveskEditor::getManualExportFile();
    ASSERT_TRUE (target.replaceWithText ("an older copy of the manual"));
    const auto older = contentOf (target);
    const auto chosen = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("chosen.pdf");
    chosen.deleteFile();

    auto& e = open();
    {
        // The limit covers only this block, and its destructor lifts it before the last answer is
        // given.
        const FileSizeLimit full (10000);
        ASSERT_TRUE (full.active);

        e.saveManual();
        EXPECT_EQ (openings, 0) << "nothing partly written is opened";
        // The old copy must survive whole, so a save may not begin by emptying the target.
        EXPECT_EQ (contentOf (target), older);
        EXPECT_TRUE (e.isManualChooserOpen()) << "the chooser is offered instead";
        ASSERT_TRUE (completion != nullptr);

        // Plays the user picking a file while the disk is still full: nothing is opened and no
        // partial file stays behind.
        completion (chosen);
        EXPECT_EQ (openings, 0);
        EXPECT_FALSE (chosen.existsAsFile());
    }

    // The same answer again, now without the limit, must save the manual in full, which shows that
    // the limit alone caused the failure.
    completion (chosen);
    EXPECT_EQ (openings, 1);
    EXPECT_TRUE (contentOf (chosen).matches (pdf, (size_t) size));
}

TEST_F (HalveskWindow, AChooserAnsweredAfterTheWindowClosedDoesNothing)
{
    tolvane::platform::setFileOpenerForTesting ([] (const juce::File&) { return false; });
    std::function<void (const juce::File&)> completion;
    tolvane::platform::setChooserLauncherForTesting ([&] (juce::FileChooser&, int, std::function<void (const juce::File&)> done)
                                                     { completion = std::move (done); });

    open().saveManual();
    tolvane::testing::pump (50);
    ASSERT_TRUE (completion != nullptr);
    // The kept completion outlives the editor, so it has to notice that the editor is gone instead
    // of calling into it.
    editor.reset();

    const auto chosen = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("late.pdf");
    chosen.deleteFile();
    completion (chosen);
    EXPECT_FALSE (chosen.existsAsFile());
}

TEST_F (HalveskWindow, ArrowKeysOnTheFocusedPresetBoxActAsMenuChoices)
{
    tapeeditortest::expectArrowKeysActOnTheFocusedBox (processor, [this] { return std::make_unique<HalveskEditor> (processor); });
}

TEST_F (HalveskWindow, APresetThatCannotBeDeletedIsSaidToBeKept)
{
    tapeeditortest::expectFailedDeleteIsSaid (processor, [this] { return std::make_unique<HalveskEditor> (processor); });
}

TEST_F (HalveskWindow, APresetFileCutShortIsRefusedAndSaidInTheWindow)
{
    tapeeditortest::expectCutPresetsAreRefusedAndSaid (processor, [this] { return std::make_unique<HalveskEditor> (processor); });
}
