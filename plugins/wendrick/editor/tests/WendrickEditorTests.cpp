#include "plugins/wendrick/editor/WendrickEditor.h"
#include "plugins/wendrick/editor/tests/EditorTestSupport.h"
#include "plugins/wendrick/processor/TapePresetFiles.h"
#include "shared/decks/SettingsFile.h"
#include "shared/platform/DefaultApplication.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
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
        editor.reset();
        tolvane::platform::setFileOpenerForTesting (nullptr);
    }

    static juce::File presetFolder() { return getUserPresetFolder (WendrickProcessor::product()); }

    WendrickEditor& open()
    {
        editor = std::make_unique<WendrickEditor> (processor);
        return *editor;
    }

    void writeSettings (const juce::var& scale)
    {
        auto settings = openSettingsFile ("Wendrick");
        settings->setValue ("windowSize", scale);
        ASSERT_TRUE (settings->saveIfNeeded());
    }

    struct MenuEntry
    {
        juce::String text;
        int id;
        bool enabled, heading, separator;
    };

    std::vector<MenuEntry> menuEntries()
    {
        std::vector<MenuEntry> entries;
        for (juce::PopupMenu::MenuItemIterator it (*editor->presetBox.getRootMenu(), true); it.next();)
        {
            const auto& item = it.getItem();
            entries.push_back ({ item.text, item.itemID, item.isEnabled, item.isSectionHeader, item.isSeparator });
        }
        return entries;
    }

    juce::String menuText()
    {
        juce::StringArray lines;
        for (const auto& e : menuEntries())
            lines.add (e.separator ? juce::String ("---")
                                   : (e.heading ? "# " : "") + e.text + (e.id != 0 ? " =" + juce::String (e.id) : juce::String())
                                         + (e.enabled || e.heading ? "" : " (off)"));
        return lines.joinIntoString ("\n");
    }

    // What the box shows: the selected item's text, or the text for nothing selected.
    juce::String shown() const
    {
        return editor->presetBox.getSelectedId() == 0 ? editor->presetBox.getTextWhenNothingSelected() : editor->presetBox.getText();
    }

    void choose (int id)
    {
        editor->presetBox.setSelectedId (id, juce::dontSendNotification);
        editor->presetMenuItemChosen();
    }

    WendrickProcessor processor;
    std::unique_ptr<WendrickEditor> editor;
};
} // namespace

TEST_F (EditorFixture, TheProcessorOpensThisEditor)
{
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    EXPECT_NE (dynamic_cast<WendrickEditor*> (created.get()), nullptr);
    EXPECT_TRUE (processor.hasEditor());
}

TEST_F (EditorFixture, WindowSizeFollowsTheStoredScale)
{
    struct Case
    {
        const char* name;
        juce::var stored; // void: no settings file
        int width, height;
    };
    const Case cases[] = {
        { "no settings", {}, 1040, 532 },    { "125 %", 1.25, 1300, 665 },    { "edited by hand", 1.1, 1144, 585 },
        { "too large", 5.0, 2080, 1064 },    { "too small", 0.1, 780, 399 },  { "not a number", "nan", 1040, 532 },
    };

    for (const auto& c : cases)
    {
        getSettingsFile ("Wendrick").deleteFile();
        if (! c.stored.isVoid())
            writeSettings (c.stored);

        auto& e = open();
        EXPECT_EQ (e.getWidth(), c.width) << c.name;
        EXPECT_EQ (e.getHeight(), c.height) << c.name;
        EXPECT_EQ (e.surface.getBounds(), juce::Rectangle<int> (0, 0, 1040, 532)) << c.name;
        editor.reset();
    }
}

TEST_F (EditorFixture, ChosenSizeIsStoredAndUsedByTheNextEditor)
{
    auto& e = open();
    e.settingsMenuItemChosen (1125);
    EXPECT_EQ (e.getWidth(), 1300);
    EXPECT_EQ (e.getHeight(), 665);
    EXPECT_EQ (e.surface.getTransform(), juce::AffineTransform::scale (1.25f));
    EXPECT_DOUBLE_EQ (openSettingsFile ("Wendrick")->getDoubleValue ("windowSize"), 1.25);

    // The same size again relays out without resizing.
    e.setUiScale (1.25f, true);
    EXPECT_EQ (e.getWidth(), 1300);

    editor.reset();
    auto& next = open();
    EXPECT_EQ (next.getWidth(), 1300);
    EXPECT_EQ (next.getHeight(), 665);
    EXPECT_FLOAT_EQ (next.getUiScale(), 1.25f);
}

TEST_F (EditorFixture, KeyRectanglesAtTheDesignSize)
{
    auto& e = open();

    struct Case
    {
        const char* name;
        const juce::Component* component;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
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
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.expected) << c.name;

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
    const auto withoutFiles = menuText();
    EXPECT_TRUE (withoutFiles.startsWith ("# Easy\nWide ADT =1\n")) << withoutFiles;
    EXPECT_TRUE (withoutFiles.contains ("Narrow Tapes =7\n# Pro\nClassic Pair =8\n")) << withoutFiles;
    EXPECT_TRUE (withoutFiles.endsWith (juce::String::fromUTF8 ("# My Presets\n(none yet) =999 (off)\n---\nSave preset\xe2\x80\xa6 =3001\n"
                                                                "Delete preset =3002 (off)\nShow preset folder =3003")))
        << withoutFiles;
    EXPECT_EQ (shown(), "Wide ADT");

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

    processor.savePresetFile ("A");
    processor.savePresetFile ("B");
    processor.setCurrentProgram (0);
    e.stepPreset (-1);
    EXPECT_EQ (processor.getCurrentProgram(), -1);
    EXPECT_EQ (processor.getPresetName(), "B");
    EXPECT_EQ (shown(), "B");

    e.stepPreset (1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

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

    processor.setParameterValue ("l_delay", 47.25f);
    choose (WendrickEditor::savePresetId);
    ASSERT_TRUE (e.presetDialog.isVisible());
    EXPECT_EQ (e.presetDialog.nameEditor.getText(), "Lead Vox") << "a user preset offers its own name";
    EXPECT_EQ (shown(), "Lead Vox") << "the box shows the sound, not the action";

    e.presetDialog.nameEditor.setText ("lead vox", true);
    editortest::pump();
    EXPECT_EQ (e.presetDialog.getWarning(), "A preset with this name exists and will be replaced.");
    e.presetDialog.confirm();

    const auto files = getUserPresetFiles (WendrickProcessor::product());
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileNameWithoutExtension(), "lead vox");
    EXPECT_EQ (e.presetBox.getSelectedId(), WendrickEditor::firstUserPresetId);
    EXPECT_TRUE (files[0].loadFileAsString().contains ("\"47.25\""));
}

TEST_F (EditorFixture, DeletingTheLoadedPresetAfterConfirmationShowsCustom)
{
    const auto file = processor.savePresetFile ("Gone Soon");
    auto& e = open();
    ASSERT_EQ (shown(), "Gone Soon");

    choose (WendrickEditor::deletePresetId);
    ASSERT_TRUE (e.presetDialog.isVisible());
    EXPECT_EQ (e.presetDialog.getMessage(), "Delete \"Gone Soon\"?\nThe current sound stays as it is.");
    EXPECT_TRUE (file.existsAsFile()) << "nothing goes before the user confirms";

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
    choose (WendrickEditor::showPresetFolderId);
    EXPECT_TRUE (presetFolder().isDirectory());
    EXPECT_EQ (shown(), "Wide ADT");
}

TEST_F (EditorFixture, AFileThatCannotBeLoadedIsReported)
{
    auto& e = open();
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
    // With JUCE-style numbering from 1000, the 2002nd file would have been "Save preset".
    const auto source = processor.savePresetFile ("P0000");
    for (int i = 1; i < 2003; ++i)
        source.copyFileTo (presetFolder().getChildFile ("P" + juce::String (i).paddedLeft ('0', 4) + ".wndpreset"));

    auto& e = open();
    ASSERT_EQ (e.getListedPresetFiles().size(), 2003);
    choose (WendrickEditor::firstUserPresetId + 2001);

    EXPECT_FALSE (e.presetDialog.isVisible());
    EXPECT_EQ (processor.getPresetName(), "P2001");
}

TEST_F (EditorFixture, PageFollowsTheModeWithinOneTick)
{
    auto& e = open();
    ASSERT_EQ (e.getShownPage(), 0);
    EXPECT_TRUE (e.easyPage.isVisible());

    processor.setParameterValue ("mode", 1.0f);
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

    auto first = std::make_unique<WendrickEditor> (processor);
    WendrickProcessor other;
    auto second = std::make_unique<WendrickEditor> (other);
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
    juce::Array<juce::File> opened;
    tolvane::platform::setFileOpenerForTesting ([&] (const juce::File& f)
                                                {
                                                    opened.add (f);
                                                    return true;
                                                });

    int size = 0;
    const auto* pdf = BinaryData::getNamedResource ("WendrickManual_pdf", size);
    const auto target = WendrickEditor::getManualExportFile();
    ASSERT_NE (target, juce::File());
    target.deleteFile();
    EXPECT_EQ (target.getFileName(), "Wendrick-v1.1.0-Manual.pdf");

    struct stat info {};
    ASSERT_EQ (::stat (target.getParentDirectory().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0077, 0u) << "no one else may write where the manual is opened from";

    auto& e = open();
    e.settingsMenuItemChosen (WendrickEditor::manualMenuId);
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], target);
    const auto content = [&target]
    {
        juce::MemoryBlock block;
        target.loadFileAsData (block);
        return block;
    };
    EXPECT_TRUE (content().matches (pdf, (size_t) size));

    const auto firstWrite = target.getLastModificationTime();
    juce::Thread::sleep (1100);
    e.saveManual();
    EXPECT_EQ (target.getLastModificationTime(), firstWrite) << "an identical file is not rewritten";
    EXPECT_EQ (opened.size(), 2);

    // A file of the same size but other content is replaced before it is opened.
    juce::MemoryBlock planted ((size_t) size, true);
    target.replaceWithData (planted.getData(), planted.getSize());
    e.saveManual();
    EXPECT_TRUE (content().matches (pdf, (size_t) size));
    EXPECT_FALSE (e.isManualChooserOpen());
}

TEST_F (EditorFixture, ABuildWithoutTheManualSaysSo)
{
    bool openerCalled = false;
    tolvane::platform::setFileOpenerForTesting ([&] (const juce::File&) { return openerCalled = true; });

    auto& e = open();
    e.saveManual (nullptr, 0);
    EXPECT_TRUE (e.presetDialog.isVisible());
    EXPECT_EQ (e.presetDialog.getTitle(), "MANUAL");
    EXPECT_EQ (e.presetDialog.getMessage(), "The manual is not included in this build.");
    EXPECT_FALSE (openerCalled);
}
