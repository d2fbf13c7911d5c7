/*
 * Checks the preset bar against a real processor: the order and ids of its menu, stepping, copy
 * and paste, saving and layout. A test builds the bar with make(), acts on it or on the processor,
 * and compares the two. The processor's current preset name is the state they share: loading,
 * pasting and saving all change it, and rebuildPresetMenu() brings the box in line with it.
 */
#include "plugins/quenbry/editor/PresetBar.h"
#include "plugins/quenbry/editor/tests/EditorTestSupport.h"
#include "plugins/quenbry/presets/QuenbryPresets.h"
#include "shared/platform/ManualExport.h"

#include <gtest/gtest.h>

using namespace qnby;
using namespace qnby::testing;

namespace
{
struct ProgramChanges : juce::AudioProcessorListener
{
    int count = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        count += details.programChanged ? 1 : 0;
    }
};

struct PresetBarTest : EditorFixture
{
    std::unique_ptr<ui::PresetBar> bar;

    ui::PresetBar& make()
    {
        bar = std::make_unique<ui::PresetBar> (processor);
        bar->setBounds (0, 0, 296, 28);
        return *bar;
    }

    // Saves the current sound into the user folder, which also makes the new name the current
    // preset. A test that needs another starting point must select it afterwards.
    juce::File userFile (const juce::String& name)
    {
        const auto folder = qnby::presets::getUserPresetFolder();
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".quenbry");
        EXPECT_TRUE (processor.savePresetFile (file));
        return file;
    }

    // Walks the categories in menu order and the factory table inside each, keeping the last
    // match. That is the item at the end of the Wild submenu, or an empty name if there is none.
    juce::String lastWildPreset() const
    {
        juce::String last;
        for (const auto& category : qnby::presets::getPresetCategories())
            for (const auto& preset : qnby::presets::getFactoryPresets())
                if (preset.mood == "wild" && preset.category == category)
                    last = preset.name;
        return last;
    }

    std::vector<MenuLine> topLevel() { return linesOf (*bar->getBox().getRootMenu()); }
};

// Gives the submenu of the first item with that text, or null when no item matches or the item has
// no submenu. The menu still owns it, so the pointer lasts only as long as the menu.
const juce::PopupMenu* subMenuNamed (const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == name)
            return it.getItem().subMenu.get();
    return nullptr;
}

juce::String shape (const std::vector<MenuLine>& lines)
{
    juce::StringArray texts;
    for (const auto& line : lines)
        texts.add (line.separator ? juce::String ("---") : line.text);
    return texts.joinIntoString ("|");
}
} // namespace

TEST_F (PresetBarTest, TheMenuListsMoodsThenOwnPresetsThenTheSound)
{
    auto& b = make();
    EXPECT_EQ (shape (topLevel()), "Conversation|---|Mild|Lively|Wild|---|Copy the sound|Paste the sound");
    EXPECT_EQ (b.getBox().getSelectedId(), 1);

    // Inside a mood, by category, then in table order.
    const auto& factory = qnby::presets::getFactoryPresets();
    const auto* wildMenu = subMenuNamed (*b.getBox().getRootMenu(), "Wild");
    ASSERT_NE (wildMenu, nullptr);
    const auto wild = linesOf (*wildMenu);
    ASSERT_FALSE (wild.empty());
    // Starting at -1 lets the first category, index 0, pass. From there the index may repeat but
    // not fall.
    int lastCategory = -1;
    for (const auto& line : wild)
    {
        ASSERT_GE (line.id, 1);
        // Factory ids are the table index plus one, since 0 means no selection in a
        // juce::ComboBox.
        const auto& preset = factory[(size_t) line.id - 1];
        EXPECT_EQ (preset.name, line.text);
        EXPECT_EQ (preset.mood, "wild");
        const auto category = qnby::presets::getPresetCategories().indexOf (preset.category);
        EXPECT_GE (category, lastCategory);
        lastCategory = category;
    }

    // Saved in reverse, so the order expected below isn't the order of saving: a take gets 1000
    // and b take 1001.
    userFile ("b take");
    userFile ("a take");
    b.rebuildPresetMenu();
    EXPECT_EQ (shape (topLevel()), "Conversation|---|Mild|Lively|Wild|---|a take|b take|---|Copy the sound|Paste the sound");
    EXPECT_EQ (topLevel()[6].id, 1000);
    EXPECT_EQ (topLevel()[7].id, 1001);

    b.getBox().setSelectedId (1001, juce::dontSendNotification);
    const auto ticked = linesOf (b.getBox().makePopupMenu());
    EXPECT_TRUE (ticked[7].ticked);
    EXPECT_FALSE (ticked[0].ticked);

    processor.selectProgram ((int) factory.size() - 1);
    b.rebuildPresetMenu();
    const auto moods = linesOf (b.getBox().makePopupMenu());
    // The chosen preset sits inside a mood, so the tick shows on the mood's own line: 2, 3 or 4
    // for Mild, Lively or Wild.
    EXPECT_TRUE (moods[4].ticked || moods[3].ticked || moods[2].ticked);
}

TEST_F (PresetBarTest, SteppingWrapsAtBothEnds)
{
    auto& b = make();
    // Conversation is the first entry, so with no own files one step back lands on the last
    // factory preset in menu order.
    b.stepPreset (-1);
    EXPECT_EQ (processor.getCurrentPresetName(), lastWildPreset());
    b.stepPreset (1);
    EXPECT_EQ (processor.getCurrentPresetName(), "Conversation");

    userFile ("mine");
    // Saving made "mine" current. Going back to the first entry makes the next step wrap onto the
    // own files at the end.
    processor.selectProgram (0);
    b.stepPreset (-1);
    EXPECT_EQ (processor.getCurrentPresetName(), "mine");
    b.stepPreset (1);
    EXPECT_EQ (processor.getCurrentPresetName(), "Conversation");
}

TEST_F (PresetBarTest, APastedSoundHasNoPlaceInTheMenu)
{
    auto& b = make();
    const auto text = processor.getSoundAsText();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_EQ (juce::parseXML (text)->getTagName(), "QuenbryPreset");

    ASSERT_TRUE (processor.pasteSound (text));
    b.rebuildPresetMenu();
    EXPECT_EQ (b.getBox().getText(), "pasted sound");
    EXPECT_EQ (b.getBox().getSelectedId(), 0);
    // A sound without a place has no neighbours, so both directions lead to the first entry. It is
    // pasted anew each time because the step before gave the bar a place again.
    for (const auto direction : { 1, -1 })
    {
        ASSERT_TRUE (processor.pasteSound (text));
        b.stepPreset (direction);
        EXPECT_EQ (processor.getCurrentPresetName(), "Conversation") << direction;
    }

    const auto steps = processor.undoHistory().size();
    EXPECT_FALSE (processor.pasteSound ("not xml"));
    EXPECT_EQ (processor.getCurrentPresetName(), "Conversation");
    EXPECT_EQ (processor.undoHistory().size(), steps);
}

TEST_F (PresetBarTest, CopyAndPasteGoThroughTheClipboard)
{
    auto& b = make();
    juce::Component window;
    window.setBounds (0, 0, 300, 40);
    window.addAndMakeVisible (b);
    window.addToDesktop (0);
    window.setVisible (true);
    pump (50);

    setPlain ("fog", 0.8f);
    b.handleMenuResult (ui::PresetBar::copyId);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), processor.getSoundAsText());
    // Copying adds no undo step, and neither does setPlain on its own, so the single step counted
    // at the end is the paste.
    EXPECT_TRUE (processor.undoHistory().empty());

    setPlain ("fog", 0.1f);
    b.handleMenuResult (ui::PresetBar::pasteId);
    EXPECT_NEAR (plain ("fog"), 0.8f, 1.0e-4f);
    EXPECT_EQ (processor.getCurrentPresetName(), "pasted sound");
    EXPECT_EQ (processor.undoHistory().size(), 1u);
}

TEST_F (PresetBarTest, AFileNamedLikeAFactoryPresetIsTheOneSteppedFrom)
{
    const auto& factory = qnby::presets::getFactoryPresets();
    const auto second = factory[1].name;
    auto& b = make();
    userFile ("zz last");
    userFile (second); // the current name is now the file's
    b.rebuildPresetMenu();
    EXPECT_EQ (b.getBox().getSelectedId(), 2); // the factory item comes first in the menu
    // Stepping follows the file, not the factory item the box shows. After the file comes "zz
    // last", while a step from id 2 would reach the next factory preset.
    b.stepPreset (1);
    EXPECT_EQ (processor.getCurrentPresetName(), "zz last");
}

TEST_F (PresetBarTest, ChoosingTheCurrentPresetAgainRestoresItAsOneStep)
{
    auto& b = make();
    ProgramChanges changes;
    processor.addListener (&changes);
    const auto fogDefault = plain ("fog");
    setPlain ("fog", fogDefault + 0.3f);

    // This id is already selected, and a plain juce::ComboBox reports no change for that, so the
    // bar has to treat the pick as a reload itself.
    b.getBox().handlePopupResult (b.getBox().getSelectedId());
    EXPECT_NEAR (plain ("fog"), fogDefault, 1.0e-4f);
    EXPECT_EQ (processor.undoHistory().size(), 1u);
    pump (50);
    EXPECT_GE (changes.count, 1);
    processor.removeListener (&changes);
}

TEST_F (PresetBarTest, SavingAddsTheExtensionAndSelectsTheNewPreset)
{
    auto& b = make();
    CaughtChooser caught;
    b.savePreset();
    const auto described = tolvane::platform::describeChooser (b.getSaveChooser());
    ASSERT_TRUE (described.has_value());
    EXPECT_EQ (described->title, "Save the sound as a preset");
    EXPECT_EQ (described->pattern, "*.quenbry");
    EXPECT_EQ (described->start, qnby::presets::getUserPresetFolder().getChildFile ("Conversation.quenbry"));
    EXPECT_EQ (caught.flags, tolvane::platform::manualChooserFlags);

    ASSERT_TRUE (caught.completion != nullptr);
    caught.completion (qnby::presets::getUserPresetFolder().getChildFile ("Dawn"));
    EXPECT_TRUE (qnby::presets::getUserPresetFolder().getChildFile ("Dawn.quenbry").existsAsFile());
    EXPECT_EQ (b.getBox().getText(), "Dawn");
    EXPECT_GE (b.getBox().getSelectedId(), ui::PresetBar::firstUserId);

    // The part after the dot belongs to the name: the extension is appended, giving
    // take.two.quenbry, and doesn't replace ".two".
    b.saveChosenFile (qnby::presets::getUserPresetFolder().getChildFile ("take.two"));
    EXPECT_TRUE (qnby::presets::getUserPresetFolder().getChildFile ("take.two.quenbry").existsAsFile());
    EXPECT_EQ (b.getBox().getText(), "take.two");

    caught.completion ({}); // cancelled
    EXPECT_EQ (b.getLastMessage(), "");
}

TEST_F (PresetBarTest, AFailedSaveSaysSo)
{
    auto& b = make();
    // A folder that is a plain file: no user, not even root, can save into it.
    const auto notAFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("plain");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    const auto before = processor.getCurrentPresetName();

    b.saveChosenFile (notAFolder.getChildFile ("Never"));
    EXPECT_EQ (b.getLastMessage(), "The preset could not be saved.");
    EXPECT_EQ (processor.getCurrentPresetName(), before);
    // Gives a message box time to come up, then closes it so that it doesn't stay modal for the
    // tests that follow.
    pump (50);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
}

TEST_F (PresetBarTest, ButtonsAndBoxSitInARowWithTheirTips)
{
    auto& b = make();
    // From left to right 28 + 6 + 150 + 6 + 28 + 8 + 70 = 296, the width make() gives the bar.
    EXPECT_EQ (b.getPreviousButton().getBounds(), juce::Rectangle<int> (0, 0, 28, 28));
    EXPECT_EQ (b.getBox().getBounds(), juce::Rectangle<int> (34, 0, 150, 28));
    EXPECT_EQ (b.getNextButton().getBounds(), juce::Rectangle<int> (190, 0, 28, 28));
    EXPECT_EQ (b.getSaveButton().getBounds(), juce::Rectangle<int> (226, 0, 70, 28));
    EXPECT_EQ (b.getBox().getProperties()["qnbyTip"].toString(), "presetBox");
    EXPECT_EQ (b.getPreviousButton().getProperties()["qnbyTip"].toString(), "presetPrev");
    EXPECT_EQ (b.getNextButton().getProperties()["qnbyTip"].toString(), "presetNext");
    EXPECT_EQ (b.getSaveButton().getProperties()["qnbyTip"].toString(), "presetSave");

    // The popup options take their parent from the component above the bar, so the bar has to sit
    // in a window before they are made.
    juce::Component window;
    window.addAndMakeVisible (b);
    const auto options = b.getBox().makePopupOptions();
    EXPECT_EQ (options.getTargetComponent(), &b.getBox());
    EXPECT_EQ (options.getParentComponent(), &window);
    EXPECT_EQ (options.getPreferredPopupDirection(), juce::PopupMenu::Options::PopupDirection::upwards);
    EXPECT_EQ (options.getMinimumWidth(), 150);
    EXPECT_EQ (options.getMaximumNumColumns(), 1);
    EXPECT_EQ (options.getStandardItemHeight(), 24);
}
