/*
 * Tests the plugin editor from the outside: its layout, preset menu and arrows, saving, manual
 * export, messages and drawn pixels. Most tests use a fixture with a real processor and editor,
 * and call the editor's handlers directly with the results a menu or file chooser would give. The
 * two module tests instead run a host process on the built bundle and look at the picture it
 * writes. Preset tests work on real files in the manager's preset folder, and some need that
 * folder not to exist when they start.
 */
#include "plugins/gattery/editor/GatteryEditor.h"
#include "plugins/gattery/editor/ManualExport.h"
#include "plugins/gattery/editor/tests/EditorTestSupport.h"
#include "plugins/gattery/processor/GatteryProcessor.h"
#include "shared/platform/DefaultApplication.h"
#include "shared/testing/CutPresetFiles.h"
#include "shared/testing/MessageChecks.h"
#include "shared/testing/Plughost.h"
#include "shared/testing/StubOpener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Bases and members are built in the order written: GuiFirst comes before the test base, the
// processor and the editor.
struct EditorTest : gatterytest::GuiFirst, ::testing::Test
{
    // The editor goes first, while its processor is still alive. The opener is cleared because
    // tests install lambdas that refer to their own locals, gone by now. The short pump lets
    // callbacks of dismissed menus run before the next test.
    ~EditorTest() override
    {
        editor.reset();
        tolvane::platform::setFileOpenerForTesting ({});
        juce::PopupMenu::dismissAllActiveMenus();
        gatterytest::pump (20);
    }

    GatteryProcessor processor;
    // Must stay below processor: its initialiser calls createEditor, and members are destroyed in
    // reverse order. The caller owns the editor that createEditor returns.
    std::unique_ptr<GatteryEditor> editor { static_cast<GatteryEditor*> (processor.createEditor()) };

    struct MenuLine { juce::String text; int id; bool ticked, header, separator; };

    // Copies the fields out, so callers may pass a temporary menu and keep the lines.
    static std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuLine> lines;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            lines.push_back ({ item.text, item.itemID, item.isTicked, item.isSectionHeader, item.isSeparator });
        }
        return lines;
    }

    // Gives each ticked line as "id:text". Joined and compared with one string, this checks both
    // which item is ticked and that no other is.
    static juce::StringArray tickedOf (const std::vector<MenuLine>& lines)
    {
        juce::StringArray ticked;
        for (const auto& line : lines)
            if (line.ticked)
                ticked.add (juce::String (line.id) + ":" + line.text);
        return ticked;
    }
};

// Looks at direct children alone, in child order; a component nested deeper is not found.
template <typename Component>
std::vector<Component*> childrenOfType (juce::Component& parent)
{
    std::vector<Component*> found;
    for (auto* child : parent.getChildren())
        if (auto* c = dynamic_cast<Component*> (child))
            found.push_back (c);
    return found;
}
} // namespace

TEST_F (EditorTest, FixedWindowWithEveryControlInItsPlace)
{
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 520, 700));
    EXPECT_FALSE (editor->isResizable());

    struct KnobCase { const char* id; const char* label; juce::Rectangle<int> bounds; };
    // The knobs form a grid: columns start at 60, 200 and 340, rows at 424 and 540.
    const KnobCase knobs[] = {
        { "rate", "Rate", { 60, 424, 120, 116 } }, { "damp", "Damp", { 200, 424, 120, 116 } },
        { "depth", "Depth", { 340, 424, 120, 116 } }, { "lpg", "LPG", { 60, 540, 120, 116 } },
        { "mix", "Mix", { 200, 540, 120, 116 } }, { "volume", "Volume", { 340, 540, 120, 116 } },
    };

    const auto found = childrenOfType<gtry::ui::Knob> (*editor);
    // Stops here on a wrong count. With six found and six different ids matched below, no extra or
    // doubled knob can slip through.
    ASSERT_EQ (found.size(), 6u);
    for (const auto& c : knobs)
    {
        SCOPED_TRACE (c.id);
        const auto it = std::find_if (found.begin(), found.end(), [&c] (auto* k) { return k->getParameterId() == c.id; });
        ASSERT_NE (it, found.end());
        EXPECT_EQ ((*it)->getLabel(), c.label);
        EXPECT_EQ ((*it)->getBounds(), c.bounds);
        EXPECT_TRUE ((*it)->isAttached());
        EXPECT_TRUE ((*it)->isVisible());
    }

    const auto strips = childrenOfType<gtry::ui::PresetStrip> (*editor);
    const auto tides = childrenOfType<gtry::ui::TideView> (*editor);
    const auto helps = childrenOfType<gtry::ui::Help> (*editor);
    ASSERT_EQ (strips.size(), 1u);
    ASSERT_EQ (tides.size(), 1u);
    ASSERT_EQ (helps.size(), 1u);
    EXPECT_EQ (strips[0]->getBounds(), juce::Rectangle<int> (130, 90, 260, 26));
    EXPECT_EQ (tides[0]->getBounds(), juce::Rectangle<int> (120, 128, 280, 280));
    EXPECT_EQ (helps[0]->getBounds(), juce::Rectangle<int> (462, 28, 28, 28));

    // Compares addresses: the editor must use its own Look object, not JUCE's default.
    EXPECT_EQ (&editor->getLookAndFeel(), &editor->getLook());

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (image.getWidth(), 520);
}

TEST_F (EditorTest, EditorsShareOneThemeThatGoesWithTheLast)
{
    GatteryProcessor second;
    std::unique_ptr<GatteryEditor> other (static_cast<GatteryEditor*> (second.createEditor()));
    EXPECT_EQ (&editor->getTheme(), &other->getTheme());

    // The shared pointer returned here dies at the end of the statement and leaves only the weak
    // one. From then on the two editors hold the theme, so it must survive the first reset and
    // expire with the second.
    std::weak_ptr<gtry::theme::Riso> shared = gtry::theme::getSharedTheme();
    editor.reset();
    EXPECT_FALSE (shared.expired());
    other.reset();
    EXPECT_TRUE (shared.expired());
}

TEST_F (EditorTest, PresetMenuWithoutUserPresets)
{
    const auto lines = linesOf (editor->makePresetMenu ({}));

    ASSERT_FALSE (lines.empty());
    EXPECT_TRUE (lines.front().header);
    EXPECT_EQ (lines.front().text, "Factory");

    int factoryItems = 0;
    bool userHeader = false, saveItem = false, folderItem = false;
    for (const auto& line : lines)
    {
        // Menu ids fall into ranges: 1 to 10 for factory presets, 2000 and 2001 for the two
        // commands, and from 10000 for user presets.
        factoryItems += (line.id >= 1 && line.id <= 10) ? 1 : 0;
        userHeader |= line.header && line.text == "My presets";
        saveItem |= line.id == 2000 && line.text == juce::String::fromUTF8 ("Save preset\xe2\x80\xa6");
        folderItem |= line.id == 2001 && line.text == "Show preset folder";
    }
    EXPECT_EQ (factoryItems, 10);
    // Without user presets their header must be missing too, not stand over an empty section.
    EXPECT_FALSE (userHeader);
    EXPECT_TRUE (saveItem);
    EXPECT_TRUE (folderItem);
    EXPECT_EQ (tickedOf (lines).joinIntoString ("|"), "1:Tape Stop");
}

TEST_F (EditorTest, AUserPresetNamedLikeAFactoryOneIsTheOnlyTick)
{
    auto& presets = processor.presetManager;
    ASSERT_TRUE (presets.savePreset (presets.getPresetFolder().getChildFile ("Low Tide.gtrypreset")));
    ASSERT_TRUE (presets.savePreset (presets.getPresetFolder().getChildFile ("Mine.gtrypreset")));
    // Now the current name fits both a factory preset and a user file; the tick must go to the
    // user's one alone.
    presets.setPresetName ("Low Tide");

    const auto names = presets.getUserPresetNames();
    const auto lines = linesOf (editor->makePresetMenu (names));

    EXPECT_EQ (tickedOf (lines).joinIntoString ("|"), "10000:Low Tide");
    const auto header = std::find_if (lines.begin(), lines.end(), [] (auto& l) { return l.header && l.text == "My presets"; });
    ASSERT_NE (header, lines.end());
    // The items right after the header follow the order of names, so an id minus 10000 is an index
    // into that list.
    EXPECT_EQ ((header + 1)->id, 10000);
    EXPECT_EQ ((header + 2)->text, "Mine");
    EXPECT_EQ ((header + 2)->id, 10001);
}

TEST_F (EditorTest, PresetMenuResultsLoadOrDoNothing)
{
    auto& presets = processor.presetManager;
    presets.setPresetName ("Seasick");
    ASSERT_TRUE (presets.savePreset (presets.getPresetFolder().getChildFile ("Mine.gtrypreset")));
    // The handler gets the list the menu was built from, because a user id means a position in
    // that list.
    const juce::StringArray names { "Mine" };

    struct Case { const char* name; int result; const char* presetAfter; };
    const Case cases[] = {
        { "first factory item", 1, "Tape Stop" },
        { "last factory item", 10, "Hiss and Breath" },
        { "user item", 10000, "Mine" },
        { "dismissed", 0, "Seasick" },
        { "past the factory items", 11, "Seasick" },
        { "past the user items", 10001, "Seasick" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Set back before each case, so a result that does nothing leaves "Seasick" and not the
        // name from the case before.
        presets.setPresetName ("Seasick");
        editor->handlePresetMenuResult (c.result, names);
        EXPECT_EQ (presets.getPresetName(), c.presetAfter);
    }
}

TEST_F (EditorTest, ShowPresetFolderMakesTheFolderFirst)
{
    const auto folder = processor.presetManager.getPresetFolder();
    // Without this the last check would prove nothing, since the folder might have been there
    // already.
    ASSERT_FALSE (folder.isDirectory());

    editor->handlePresetMenuResult (2001, {});

    EXPECT_TRUE (folder.isDirectory());
}

TEST_F (EditorTest, SavePresetSuggestsTheCurrentNameInThePresetFolder)
{
    processor.presetManager.loadFactoryPreset (8);
    ASSERT_EQ (processor.presetManager.getPresetName(), "Low Tide");

    EXPECT_EQ (editor->suggestedPresetFile(), processor.presetManager.getPresetFolder().getChildFile ("Low Tide.gtrypreset"));

    // The slash must not be taken as a path: the file stays directly in the preset folder, under
    // the name JUCE's legal file-name rule gives.
    processor.presetManager.setPresetName ("a/b: c?");
    EXPECT_EQ (editor->suggestedPresetFile().getParentDirectory(), processor.presetManager.getPresetFolder());
    EXPECT_EQ (editor->suggestedPresetFile().getFileName(), juce::File::createLegalFileName ("a/b: c?") + ".gtrypreset");

    // 2000 is the save command. The chooser is left open and goes with the editor; what it would
    // return is tested through finishPresetSave.
    editor->handlePresetMenuResult (2000, {});
    EXPECT_NE (editor->getFileChooser(), nullptr);
    EXPECT_TRUE (processor.presetManager.getPresetFolder().isDirectory());
}

TEST_F (EditorTest, SavePresetProposesTheLoadedUserPresetsOwnFile)
{
    // "#" is one of the characters the legal file-name rule drops, yet it is a file name here.
    auto& presets = processor.presetManager;
    const auto own = presets.getPresetFolder().getChildFile ("Take #2.gtrypreset");
    ASSERT_TRUE (presets.savePreset (own));
    // Loads something else in between, so the name and the proposed file must come from loading
    // the user preset, not from having just saved it.
    presets.loadFactoryPreset (4);
    ASSERT_TRUE (presets.loadUserPreset ("Take #2"));

    EXPECT_EQ (editor->suggestedPresetFile(), own);
    EXPECT_EQ (editor->suggestedPresetFile().getFileName(), "Take #2.gtrypreset");

    // Saving the proposal replaces the loaded preset: still one user preset.
    ASSERT_TRUE (presets.savePreset (editor->suggestedPresetFile()));
    EXPECT_EQ (presets.getUserPresetNames(), juce::StringArray ("Take #2"));
}

TEST_F (EditorTest, ClosingWithMenusOrDialogsOpenLeavesTheirResultsWithoutEffect)
{
    editor->setVisible (true);
    editor->addToDesktop (0);
    // Opens two menus and a file chooser, each with time to appear, so that all have results
    // pending when the editor goes.
    editor->showPresetMenu();
    gatterytest::pump (50);
    editor->showHelpMenu();
    gatterytest::pump (50);
    editor->handlePresetMenuResult (2000, {});
    gatterytest::pump (50);

    // Set just before the editor is destroyed: a late result that still loaded a preset would
    // replace this name.
    processor.presetManager.setPresetName ("Seasick");
    editor.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    // Dismissed menus report their results through the message loop, so it has to run for a late
    // callback to show itself.
    gatterytest::pump (100);

    EXPECT_EQ (processor.presetManager.getPresetName(), "Seasick");
}

TEST_F (EditorTest, ManualOpensFromAPrivateCopyThatIsReusedOnlyWhenItHoldsTheManual)
{
    juce::Array<juce::File> opened;
    // Records the file instead of starting a viewer. Returning true says it was opened, so no save
    // dialog should follow.
    tolvane::platform::setFileOpenerForTesting ([&opened] (const juce::File& f) { opened.add (f); return true; });
    using gtry::ui::ManualExport;

    // ManualExport::size gives 0 when the resource is not found, so this fails first, with a clear
    // cause.
    ASSERT_GT (ManualExport::size(), 10000u);
    const auto copy = ManualExport::temporaryCopy();
    ASSERT_NE (copy, juce::File());
    EXPECT_EQ (copy.getFileName(), "Gattery 1.1 Manual.pdf");
    EXPECT_EQ (copy.getParentDirectory(), tolvane::platform::privateTempFolder ("Tolvane"));
    // Removed so that the first export has to write the file itself; the path in copy stays valid
    // for the comparisons.
    copy.deleteFile();

    editor->exportManual();
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], copy);
    auto contentOf = [] (const juce::File& file)
    {
        juce::MemoryBlock block; // loadFileAsData appends
        file.loadFileAsData (block);
        return block;
    };
    EXPECT_TRUE (contentOf (copy).matches (ManualExport::data(), ManualExport::size()));
    // The first five bytes of a PDF file, which shows that the embedded resource really is one.
    EXPECT_TRUE (juce::String::createStringFromData (contentOf (copy).getData(), 5) == "%PDF-");
    EXPECT_EQ (editor->getFileChooser(), nullptr);

    // Same size but other bytes, and another size: both written anew before the viewer sees them.
    juce::MemoryBlock sameSize (ManualExport::size(), true);
    // Zero bytes of the manual's exact length: a check by size alone would take this for the
    // manual and keep it.
    ASSERT_TRUE (copy.replaceWithData (sameSize.getData(), sameSize.getSize()));
    editor->exportManual();
    EXPECT_TRUE (contentOf (copy).matches (ManualExport::data(), ManualExport::size()));

    ASSERT_TRUE (copy.replaceWithText ("short"));
    editor->exportManual();
    EXPECT_TRUE (contentOf (copy).matches (ManualExport::data(), ManualExport::size()));
    // One opening per export: two rewritten copies and the first one.
    EXPECT_EQ (opened.size(), 3);
}

TEST_F (EditorTest, ManualFallsBackToASaveDialogWhenNothingCanShowIt)
{
    int attempts = 0;
    // Returning false stands for a system where nothing can show the file. Counting the calls
    // shows that the editor tries once and then turns to the dialog.
    tolvane::platform::setFileOpenerForTesting ([&attempts] (const juce::File&) { ++attempts; return false; });

    editor->exportManual();
    tolvane::testing::pump (50);

    EXPECT_EQ (attempts, 1);
    EXPECT_NE (editor->getFileChooser(), nullptr);
}

TEST_F (EditorTest, ManualWrittenToAChosenFileReplacesItWhole)
{
    const auto target = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Manual.pdf");
    // The old content is long, so a write that overwrote just the beginning could leave its tail
    // behind; the exact size below catches that.
    ASSERT_TRUE (target.replaceWithText (juce::String::repeatedString ("x", 2000000)));

    ASSERT_TRUE (gtry::ui::ManualExport::writeTo (target));
    EXPECT_EQ (target.getSize(), (juce::int64) gtry::ui::ManualExport::size());
    // An empty File names no place to write, and the failure must come back as false.
    EXPECT_FALSE (gtry::ui::ManualExport::writeTo (juce::File()));
}

TEST (GatteryEditorModule, HostSnapshotShowsTheEditor)
{
    const auto png = tolvane::testing::scratchFolder ("snapshot").getChildFile ("gattery.png");
    const auto result = tolvane::testing::Plughost::run ({ "snapshot", tolvane::testing::bundlePath ("Gattery"), png.getFullPathName(), "--settle", "5000" });
    // Prints the host's error output on failure, since the plugin ran in another process.
    ASSERT_EQ (result.exitCode, 0) << result.err;

    auto json = tolvane::testing::parseJson (result.out);
    EXPECT_EQ ((int) json["width"], 520);
    EXPECT_EQ ((int) json["height"], 700);
    EXPECT_TRUE (png.existsAsFile());
}

// Tests side by side open windows where the display puts them, over the host's window too: the
// host's picture is the module's own all the same.
TEST (GatteryEditorModule, AWindowOverTheHostsLeavesItsSnapshotAlone)
{
    const auto folder = tolvane::testing::scratchFolder ("covered");
    // Uses EXPECT because ASSERT returns without a value, which a lambda returning an image cannot
    // do. A failed run gives an image that is not valid, and the caller checks for that.
    const auto snapshot = [&folder] (const juce::String& name)
    {
        const auto png = folder.getChildFile (name);
        const auto result = tolvane::testing::Plughost::run ({ "snapshot", tolvane::testing::bundlePath ("Gattery"), png.getFullPathName() });
        EXPECT_EQ (result.exitCode, 0) << result.err;
        return juce::ImageFileFormat::loadFrom (png);
    };
    const auto alone = snapshot ("alone.png");
    ASSERT_TRUE (alone.isValid());

    // A window of one colour over the whole corner the host's opens in, raised again and again
    // while the host runs, so that it lies over the host's window when the picture is read.
    tolvane::testing::ensureGui();
    struct Cover : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::magenta); }
    } cover;
    // Extends 100 pixels past the snapshot in both directions, so the host's window lies wholly
    // under it if it opens near the corner.
    cover.setBounds (0, 0, alone.getWidth() + 100, alone.getHeight() + 100);
    cover.addToDesktop (0);
    cover.setVisible (true);
    std::atomic<bool> done { false };
    juce::Image covered;
    // The host runs on its own thread because the call waits for the process to end, while this
    // thread must keep raising and painting the cover.
    std::thread host ([&]
    {
        covered = snapshot ("covered.png");
        // Set after covered is written. The loop below ends on it, and join makes sure the thread
        // is finished before the image is read.
        done = true;
    });
    while (! done.load())
    {
        tolvane::testing::raiseOverOthers (cover);
        tolvane::testing::pump (10);
    }
    host.join();

    ASSERT_TRUE (covered.isValid());
    EXPECT_TRUE (tolvane::testing::samePixels (alone, covered));
    // Names the likely failure directly: the cover's colour in the picture means the screen was
    // read, not the module's own drawing.
    EXPECT_NE (covered.getPixelAt (5, 5), juce::Colours::magenta);
}

TEST_F (EditorTest, EveryPresetSavedThroughTheChooserIsListedAndLoads)
{
    auto& presets = processor.presetManager;
    const auto folder = presets.getPresetFolder();
    auto* depth = processor.parameters.getParameter ("depth");

    // Names with characters that a legal file-name rule or a list separator might drop or split,
    // and a plain one for comparison.
    for (auto name : { "Take #2", "Low, wet", "a@b;c:d", "<in> * ^ | ? \\ out", "plain" })
    {
        SCOPED_TRACE (name);
        depth->setValueNotifyingHost (0.8f);
        editor->finishPresetSave (folder.getChildFile (juce::String (name) + ".gtrypreset"));
        EXPECT_EQ (presets.getPresetName(), name);

        // Moves the value away and loads another preset, so 0.8 can come back only from the saved
        // file.
        depth->setValueNotifyingHost (0.1f);
        presets.loadFactoryPreset (0);
        const auto names = presets.getUserPresetNames();
        // Must be an ASSERT: indexOf gives -1 for a missing name, and the id below would then be
        // 9999.
        ASSERT_TRUE (names.contains (name));
        editor->handlePresetMenuResult (GatteryEditor::firstUserId + names.indexOf (name), names);
        EXPECT_EQ (presets.getPresetName(), name);
        EXPECT_NEAR (depth->getValue(), 0.8f, 1.0e-4f);
    }
    // Checked once after the loop: no save or load on the way may have raised a message.
    EXPECT_TRUE (editor->getLastMessage().isEmpty());
}

TEST_F (EditorTest, AFailedSaveIsSaidAndTheNameStays)
{
    auto& presets = processor.presetManager;
    presets.setPresetName ("Seasick");

    // A plain file in the preset folder's place: nothing can be written there, not even as root.
    const auto folder = presets.getPresetFolder();
    // The parent is made first, because a file cannot be written into a folder that does not exist
    // yet.
    ASSERT_TRUE (folder.getParentDirectory().createDirectory());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));

    // On the desktop, as in a host, so the message can take the keys.
    editor->setTopLeftPosition (5000, 5000);
    editor->addToDesktop (0);
    editor->setVisible (true);
    gatterytest::pump (30);

    editor->finishPresetSave (folder.getChildFile ("Keeper.gtrypreset"));
    EXPECT_EQ (editor->getLastMessage(), "The preset could not be saved.");
    EXPECT_EQ (presets.getPresetName(), "Seasick");
    EXPECT_FALSE (folder.getChildFile ("Keeper.gtrypreset").exists());

    // Said on the window itself, printed as the window is, and gone with Return.
    EXPECT_EQ (editor->getMessage().getMessage(), "The preset could not be saved.");
    // The message is a child of the editor, not a window of its own, so it needs no separate
    // desktop window.
    EXPECT_EQ (editor->getMessage().getParentComponent(), editor.get());
    const auto& t = editor->getTheme();
    tolvane::testing::expectMessageInWindow (*editor, editor->getMessage(), 1.0f,
                                             { t.paperLight, t.ink, gtry::theme::Riso::makeFont (t.monoRegular, 13.0f, 0.0f) },
                                             "gattery-message-100");
    // The key goes to the editor, not to the message, which shows that Return reaches the open
    // message from there.
    EXPECT_TRUE (tolvane::testing::pressKey (*editor, juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (editor->getMessage().isOpen());
    editor->removeFromDesktop();
}

// A preset file cut short, chosen from the menu or reached with either arrow of the strip, never
// loads and is said on the window; the menu keeps the sound and the name, an arrow passes over the
// file to the preset beyond it (put back here, so that every cut starts from the same sound).
TEST_F (EditorTest, APresetFileCutShortIsRefusedAndSaidOnTheWindow)
{
    auto& presets = processor.presetManager;
    const auto strips = childrenOfType<gtry::ui::PresetStrip> (*editor);
    ASSERT_EQ (strips.size(), 1u);
    auto& strip = *strips.front();
    // Calls mouseUp directly. The y of 13 is the middle of the 26-pixel strip, and the x alone
    // decides which zone is hit.
    const auto clickStrip = [&strip] (float x) { strip.mouseUp (gatterytest::mouseAt (strip, { x, 13.0f })); };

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
              // Reads the list anew for each load, so the id matches the files as they are at that
              // moment.
              const auto names = presets.getUserPresetNames();
              editor->handlePresetMenuResult (GatteryEditor::firstUserId + names.indexOf ("Cut Short"), names);
          } },
        // The only user preset follows the last factory one and comes before the first.
        { "next", 9, 0, [&] { clickStrip ((float) strip.getWidth() - 5.0f); } },
        { "previous", 0, 9, [&] { clickStrip (5.0f); } },
    };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.name);
        // The file is saved from preset 5, which none of the paths starts from or ends on, so
        // loading it by mistake would show.
        presets.loadFactoryPreset (5);
        editor->finishPresetSave (presets.getPresetFolder().getChildFile ("Cut Short.gtrypreset"));
        ASSERT_EQ (presets.getPresetName(), "Cut Short");
        presets.loadFactoryPreset (path.playing);

        tolvane::testing::expectEveryCutOfThePresetIsRefused (
            presets.getUserPresetFile ("Cut Short"),
            [&] (const juce::File&)
            {
                path.load();
                // True tells the helper that the file was loaded. Otherwise the name must be the
                // expected one, and the starting preset is put back for the next cut.
                if (presets.getPresetName() == "Cut Short")
                    return true;
                EXPECT_EQ (presets.getPresetName(), gtry::presets::PresetManager::getFactoryPresetName (path.reached));
                presets.loadFactoryPreset (path.playing);
                return false;
            },
            [&] { return tolvane::testing::parameterValuesOf (processor) + presets.getPresetName(); },
            { [&] { return tolvane::testing::takeShownMessage (editor->getMessage()); }, "This preset could not be loaded." });
    }
}

// Good, cut, good among the user presets: an arrow passes over the cut one to the preset beyond
// it and says once that it could not be loaded; the next press goes on from there.
TEST_F (EditorTest, TheArrowsPassOverAPresetThatCannotBeLoaded)
{
    auto& presets = processor.presetManager;
    const auto strips = childrenOfType<gtry::ui::PresetStrip> (*editor);
    ASSERT_EQ (strips.size(), 1u);
    auto& strip = *strips.front();

    const char* const names[] = { "A good", "B cut", "C good" };
    for (int i = 0; i < 3; ++i)
    {
        // Saves factory presets 2, 4 and 6 under the three names, so each file holds a different
        // preset.
        presets.loadFactoryPreset (2 + 2 * i);
        editor->finishPresetSave (presets.getPresetFolder().getChildFile (juce::String (names[i]) + ".gtrypreset"));
        ASSERT_EQ (presets.getPresetName(), names[i]);
    }
    const auto cut = presets.getUserPresetFile ("B cut");
    // Dropping the last 20 characters leaves the file in the list but no longer complete.
    ASSERT_TRUE (cut.replaceWithText (cut.loadFileAsString().dropLastCharacters (20)));

    auto& message = editor->getMessage();
    int said = 0;
    // Counts showings rather than looking at the open message, so a message shown twice for one
    // press is noticed.
    message.onShown = [&said] { ++said; };
    ASSERT_TRUE (presets.loadUserPreset ("A good"));

    struct Press
    {
        float x; // where the strip is clicked: its next or its previous arrow
        juce::String reached;
        int saidSoFar;
    };
    const float next = (float) strip.getWidth() - 5.0f, previous = 5.0f;
    const Press presses[] = {
        { next, "C good", 1 },
        { next, gtry::presets::PresetManager::getFactoryPresetName (0), 1 },
        { previous, "C good", 1 },
        { previous, "A good", 2 },
    };
    for (const auto& press : presses)
    {
        strip.mouseUp (gatterytest::mouseAt (strip, { press.x, 13.0f }));
        EXPECT_EQ (presets.getPresetName(), press.reached);
        EXPECT_EQ (said, press.saidSoFar) << press.reached;
        if (message.isOpen())
        {
            EXPECT_EQ (message.getMessage(), "This preset could not be loaded.");
            // Closed before the next press, so each press starts without an open message.
            message.close();
        }
    }
    // The message lives in the editor, which outlasts this function, while the callback refers to
    // the local counter; it has to be removed here.
    message.onShown = nullptr;
}

TEST_F (EditorTest, MenuHeadersDrawInTheEmbeddedMonospacedSemiboldWithoutSystemFonts)
{
    // On Linux, JUCE looks for fonts in the folders named by JUCE_FONT_PATH; this empty one has
    // none to offer.
    const auto empty = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-fonts");
    ASSERT_TRUE (empty.createDirectory());
    ::setenv ("JUCE_FONT_PATH", empty.getFullPathName().toRawUTF8(), 1);

    auto& look = editor->getLook();
    const auto font = look.getSectionHeaderFont();
    ASSERT_NE (font.getTypefacePtr(), nullptr);
    // Compares typeface pointers: a font that merely looks alike, or was found by name, does not
    // pass.
    EXPECT_EQ (font.getTypefacePtr(), editor->getTheme().monoSemiBold);

    const auto background = juce::Colours::white;
    juce::Image header (juce::Image::ARGB, 200, 24, true), expected (juce::Image::ARGB, 200, 24, true);
    {
        juce::Graphics g (header);
        g.fillAll (background);
        look.drawPopupMenuSectionHeaderWithOptions (g, { 0, 0, 200, 24 }, "My presets", {});
    }
    {
        juce::Graphics g (expected);
        g.fillAll (background);
        g.setFont (juce::Font (editor->getTheme().monoSemiBold).withHeight (13.0f));
        g.setColour (look.findColour (juce::PopupMenu::headerTextColourId));
        // Lays the text out by hand inside the 200 by 24 area: 12 in from the left, 16 narrower,
        // and 19 high, which is 0.8 of 24 rounded down.
        g.drawFittedText ("My presets", 12, 0, 184, 19, juce::Justification::bottomLeft, 1);
    }

    int inked = 0;
    bool same = true;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 200; ++x)
        {
            inked += header.getPixelAt (x, y) != background ? 1 : 0;
            same = same && header.getPixelAt (x, y) == expected.getPixelAt (x, y);
        }
    // Guards the comparison below: two blank images would be equal as well.
    EXPECT_GT (inked, 40);
    EXPECT_TRUE (same);
    ::unsetenv ("JUCE_FONT_PATH");
}

TEST_F (EditorTest, TheDrawnWindowShowsPaperTitleAndTag)
{
    const auto image = tolvane::testing::snapshotOf (*editor);
    const auto& t = editor->getTheme();

    // The tolerance is for the three channel differences added together, not for each channel.
    auto near = [] (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue())
               <= tolerance;
    };
    auto count = [&] (juce::Rectangle<int> area, juce::Colour wanted, int tolerance)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += near (image.getPixelAt (x, y), wanted, tolerance) ? 1 : 0;
        return n;
    };

    // Paper (under its grain) above the title, dark ink in the title, the blue tag line below it.
    EXPECT_TRUE (near (image.getPixelAt (260, 6), t.paper, 40));
    EXPECT_GT (count ({ 120, 20, 280, 44 }, t.ink, 60), 150);
    // The small tag letters blend blue into the paper: count pixels that lean clearly to blue.
    int bluish = 0;
    for (int y = 66; y < 80; ++y)
        for (int x = 120; x < 400; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Paper has 33 less blue than red and ink 6 less, so neither can count. The theme's
            // full blue has 191 more, which leaves room for letters blended thinly into the paper.
            bluish += c.getBlue() - c.getRed() > 40 ? 1 : 0;
        }
    EXPECT_GT (bluish, 60);
    EXPECT_EQ (count ({ 120, 66, 280, 14 }, t.ink, 40), 0) << "the tag line is printed in blue, not ink";
}

TEST_F (EditorTest, TheManualThroughTheSystemOpenerNeverHoldsTheWindow)
{
    // The helper receives the export as a callable, so it can set up its own opener before calling
    // it; the fixture's destructor clears whatever opener remains.
    tolvane::testing::expectManualReturnsAtOnceAndFallsBackToTheDialog ([this] { editor->exportManual(); });
}
