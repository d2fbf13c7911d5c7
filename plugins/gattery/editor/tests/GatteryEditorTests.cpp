#include "plugins/gattery/editor/GatteryEditor.h"
#include "plugins/gattery/editor/ManualExport.h"
#include "plugins/gattery/editor/tests/EditorTestSupport.h"
#include "plugins/gattery/processor/GatteryProcessor.h"
#include "shared/platform/DefaultApplication.h"
#include "shared/testing/Plughost.h"

#include <gtest/gtest.h>

namespace
{
struct EditorTest : gatterytest::GuiFirst, ::testing::Test
{
    ~EditorTest() override
    {
        editor.reset();
        tolvane::platform::setFileOpenerForTesting ({});
        juce::PopupMenu::dismissAllActiveMenus();
        gatterytest::pump (20);
    }

    GatteryProcessor processor;
    std::unique_ptr<GatteryEditor> editor { static_cast<GatteryEditor*> (processor.createEditor()) };

    struct MenuLine { juce::String text; int id; bool ticked, header, separator; };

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

    static juce::StringArray tickedOf (const std::vector<MenuLine>& lines)
    {
        juce::StringArray ticked;
        for (const auto& line : lines)
            if (line.ticked)
                ticked.add (juce::String (line.id) + ":" + line.text);
        return ticked;
    }
};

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
    const KnobCase knobs[] = {
        { "rate", "Rate", { 60, 424, 120, 116 } }, { "damp", "Damp", { 200, 424, 120, 116 } },
        { "depth", "Depth", { 340, 424, 120, 116 } }, { "lpg", "LPG", { 60, 540, 120, 116 } },
        { "mix", "Mix", { 200, 540, 120, 116 } }, { "volume", "Volume", { 340, 540, 120, 116 } },
    };

    const auto found = childrenOfType<gtry::ui::Knob> (*editor);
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

    EXPECT_EQ (&editor->getLookAndFeel(), &editor->getLook());

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (image.getWidth(), 520);
}

TEST_F (EditorTest, EditorsShareOneThemeThatGoesWithTheLast)
{
    GatteryProcessor second;
    std::unique_ptr<GatteryEditor> other (static_cast<GatteryEditor*> (second.createEditor()));
    EXPECT_EQ (&editor->getTheme(), &other->getTheme());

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
        factoryItems += (line.id >= 1 && line.id <= 10) ? 1 : 0;
        userHeader |= line.header && line.text == "My presets";
        saveItem |= line.id == 2000 && line.text == juce::String::fromUTF8 ("Save preset\xe2\x80\xa6");
        folderItem |= line.id == 2001 && line.text == "Show preset folder";
    }
    EXPECT_EQ (factoryItems, 10);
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
    presets.setPresetName ("Low Tide");

    const auto names = presets.getUserPresetNames();
    const auto lines = linesOf (editor->makePresetMenu (names));

    EXPECT_EQ (tickedOf (lines).joinIntoString ("|"), "1000:Low Tide");
    const auto header = std::find_if (lines.begin(), lines.end(), [] (auto& l) { return l.header && l.text == "My presets"; });
    ASSERT_NE (header, lines.end());
    EXPECT_EQ ((header + 1)->id, 1000);
    EXPECT_EQ ((header + 2)->text, "Mine");
    EXPECT_EQ ((header + 2)->id, 1001);
}

TEST_F (EditorTest, PresetMenuResultsLoadOrDoNothing)
{
    auto& presets = processor.presetManager;
    presets.setPresetName ("Seasick");
    ASSERT_TRUE (presets.savePreset (presets.getPresetFolder().getChildFile ("Mine.gtrypreset")));
    const juce::StringArray names { "Mine" };

    struct Case { const char* name; int result; const char* presetAfter; };
    const Case cases[] = {
        { "first factory item", 1, "Tape Stop" },
        { "last factory item", 10, "Hiss and Breath" },
        { "user item", 1000, "Mine" },
        { "dismissed", 0, "Seasick" },
        { "past the factory items", 11, "Seasick" },
        { "past the user items", 1001, "Seasick" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        presets.setPresetName ("Seasick");
        editor->handlePresetMenuResult (c.result, names);
        EXPECT_EQ (presets.getPresetName(), c.presetAfter);
    }
}

TEST_F (EditorTest, ShowPresetFolderMakesTheFolderFirst)
{
    const auto folder = processor.presetManager.getPresetFolder();
    ASSERT_FALSE (folder.isDirectory());

    editor->handlePresetMenuResult (2001, {});

    EXPECT_TRUE (folder.isDirectory());
}

TEST_F (EditorTest, SavePresetSuggestsTheCurrentNameInThePresetFolder)
{
    processor.presetManager.loadFactoryPreset (8);
    ASSERT_EQ (processor.presetManager.getPresetName(), "Low Tide");

    EXPECT_EQ (editor->suggestedPresetFile(), processor.presetManager.getPresetFolder().getChildFile ("Low Tide.gtrypreset"));

    processor.presetManager.setPresetName ("a/b: c?");
    EXPECT_EQ (editor->suggestedPresetFile().getParentDirectory(), processor.presetManager.getPresetFolder());
    EXPECT_EQ (editor->suggestedPresetFile().getFileName(), juce::File::createLegalFileName ("a/b: c?") + ".gtrypreset");

    editor->handlePresetMenuResult (2000, {});
    EXPECT_NE (editor->getFileChooser(), nullptr);
    EXPECT_TRUE (processor.presetManager.getPresetFolder().isDirectory());
}

TEST_F (EditorTest, ClosingWithMenusOrDialogsOpenLeavesTheirResultsWithoutEffect)
{
    editor->setVisible (true);
    editor->addToDesktop (0);
    editor->showPresetMenu();
    gatterytest::pump (50);
    editor->showHelpMenu();
    gatterytest::pump (50);
    editor->handlePresetMenuResult (2000, {});
    gatterytest::pump (50);

    processor.presetManager.setPresetName ("Seasick");
    editor.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    gatterytest::pump (100);

    EXPECT_EQ (processor.presetManager.getPresetName(), "Seasick");
}

TEST_F (EditorTest, ManualOpensFromAPrivateCopyThatIsReusedWhenItsSizeMatches)
{
    juce::Array<juce::File> opened;
    tolvane::platform::setFileOpenerForTesting ([&opened] (const juce::File& f) { opened.add (f); return true; });
    using gtry::ui::ManualExport;

    ASSERT_GT (ManualExport::size(), 10000u);
    const auto copy = ManualExport::temporaryCopy();
    ASSERT_NE (copy, juce::File());
    EXPECT_EQ (copy.getFileName(), "Gattery 1.1 Manual.pdf");
    EXPECT_EQ (copy.getParentDirectory(), tolvane::platform::privateTempFolder ("Tolvane"));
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
    EXPECT_TRUE (juce::String::createStringFromData (contentOf (copy).getData(), 5) == "%PDF-");
    EXPECT_EQ (editor->getFileChooser(), nullptr);

    // Same size: kept as it is. Another size: written anew.
    juce::MemoryBlock sameSize (ManualExport::size(), true);
    ASSERT_TRUE (copy.replaceWithData (sameSize.getData(), sameSize.getSize()));
    editor->exportManual();
    EXPECT_TRUE (contentOf (copy) == sameSize);

    ASSERT_TRUE (copy.replaceWithText ("short"));
    editor->exportManual();
    EXPECT_TRUE (contentOf (copy).matches (ManualExport::data(), ManualExport::size()));
    EXPECT_EQ (opened.size(), 3);
}

TEST_F (EditorTest, ManualFallsBackToASaveDialogWhenNothingCanShowIt)
{
    int attempts = 0;
    tolvane::platform::setFileOpenerForTesting ([&attempts] (const juce::File&) { ++attempts; return false; });

    editor->exportManual();

    EXPECT_EQ (attempts, 1);
    EXPECT_NE (editor->getFileChooser(), nullptr);
}

TEST_F (EditorTest, ManualWrittenToAChosenFileReplacesItWhole)
{
    const auto target = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Manual.pdf");
    ASSERT_TRUE (target.replaceWithText (juce::String::repeatedString ("x", 2000000)));

    ASSERT_TRUE (gtry::ui::ManualExport::writeTo (target));
    EXPECT_EQ (target.getSize(), (juce::int64) gtry::ui::ManualExport::size());
    EXPECT_FALSE (gtry::ui::ManualExport::writeTo (juce::File()));
}

TEST (GatteryEditorModule, HostSnapshotShowsTheEditor)
{
    const auto png = tolvane::testing::scratchFolder ("snapshot").getChildFile ("gattery.png");
    const auto result = tolvane::testing::Plughost::run ({ "snapshot", tolvane::testing::bundlePath ("Gattery"), png.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    auto json = tolvane::testing::parseJson (result.out);
    EXPECT_EQ ((int) json["width"], 520);
    EXPECT_EQ ((int) json["height"], 700);
    EXPECT_TRUE (png.existsAsFile());
}
