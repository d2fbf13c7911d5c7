/*
 * Drives the real editor and processor through menu ids, button clicks and hand-run timer ticks,
 * then checks bounds, pixels, files, dialog text and what the host is told. Most tests open the
 * editor, act, and compare the processor's state with what the window shows. Menus are rebuilt
 * from the processor and read line by line, so their content can be checked without showing them.
 * Clicks arrive through the message loop, so a test pumps it before looking at the result. Stubs
 * for the file opener and the chooser stand in for the desktop and are cleared after each test.
 */
#include "plugins/orlenby/tests/EditorTestSupport.h"

#include "plugins/halvesk/editor/UiFonts.h"
#include "plugins/orlenby/processor/OrlenbyPresetFiles.h"
#include "shared/decks/Palette.h"
#include "shared/decks/SettingsFile.h"
#include "shared/decks/SettingsMenu.h"
#include "shared/decks/VersionLabel.h"
#include "shared/platform/DefaultApplication.h"
#include "shared/platform/ManualExport.h"
#include "shared/testing/CutPresetFiles.h"
#include "shared/testing/StubOpener.h"

#include <BinaryData.h>

#include <limits>
#include <map>

namespace
{
using orlenby::ui::OverlayDialog;
using orlenbytest::pixelIs;

// A copy of what a test asks about one menu item, so the lines stay valid after the temporary menu
// they came from is gone.
struct MenuLine
{
    juce::String text;
    int id;
    bool enabled, ticked, heading, hasSubMenu;
};

// Flattens a menu in display order, leaving separators out. With recursive set, a sub-menu's
// entries are listed as well as the item that opens it; without it only the top level is listed,
// where hasSubMenu marks the categories.
std::vector<MenuLine> linesOf (const juce::PopupMenu& menu, bool recursive)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu, recursive); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSeparator)
            lines.push_back ({ item.text, item.itemID, item.isEnabled, item.isTicked, item.isSectionHeader,
                               item.subMenu != nullptr });
    }
    return lines;
}

// Returns the first line with exactly this text, or null, so tests assert on the pointer before
// they read it. It points into the vector, which must outlive it. When a user preset shares a
// factory name, only the earlier of the two is found this way.
const MenuLine* find (const std::vector<MenuLine>& lines, const juce::String& text)
{
    for (const auto& line : lines)
        if (line.text == text)
            return &line;
    return nullptr;
}

// Counts the program changes the host is told of.
struct HostProgramLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // The same callback also carries other kinds of change, such as latency or parameter info,
        // so only those flagged as a program change are counted.
        programChanges += details.programChanged ? 1 : 0;
    }
    int programChanges = 0;
};

struct OrlenbyEditorTest : orlenbytest::EditorFixture
{
    ~OrlenbyEditorTest() override
    {
        // The stubs capture locals of the test body by reference, and those are gone by now.
        // Clearing them here, before the base destructor closes the editor, leaves no call that
        // could reach a dead local.
        tolvane::platform::setFileOpenerForTesting (nullptr);
        tolvane::platform::setChooserLauncherForTesting (nullptr);
    }

    // Builds the menu from the processor's state at the moment of the call. Deletion is offered
    // only for a loaded user preset: a negative program number together with a name. A loaded
    // factory program fails the first condition, and the state after a deletion fails the second
    // because its name is empty.
    juce::PopupMenu currentMenu()
    {
        const auto snapshot = processor.getPresetSnapshot();
        return OrlenbyEditor::makePresetMenu (processor.getPresetList(), snapshot.program < 0 && snapshot.name.isNotEmpty(),
                                              snapshot.name);
    }

    // Searches the whole list, factory programs and user presets together, and returns the first
    // match or -1. With equal names the user preset cannot be reached through here.
    int listIndexOf (const juce::String& name)
    {
        const auto list = processor.getPresetList();
        for (int i = 0; i < list.size(); ++i)
            if (list.getReference (i).name == name)
                return i;
        return -1;
    }

    // Passes a freshly read list, as if the menu had just been opened. Tests that need an outdated
    // list call the editor directly.
    void choose (int id) { editor->presetMenuItemChosen (id, processor.getPresetList()); }

    // Picks a preset the way a menu click would. The assertion leaves only this helper, so with an
    // unknown name the test is marked failed but its next lines still run.
    void chooseNamed (const juce::String& name)
    {
        const auto list = processor.getPresetList();
        const auto index = listIndexOf (name);
        ASSERT_GE (index, 0) << name;
        // Factory ids are the list index plus one, because a popup menu reports 0 when it is
        // dismissed. User ids add the index in the whole list, not among user presets: after 26
        // factory programs the first user preset is firstUserPresetId + 26.
        const auto id = list.getReference (index).program >= 0 ? index + 1 : OrlenbyEditor::firstUserPresetId + index;
        editor->presetMenuItemChosen (id, list);
    }

    // Calls the timer callback directly, so periodic refreshes happen at once and a test does not
    // depend on real time.
    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            editor->timerCallback();
    }

    // Stores a window size as an earlier session would have left it. It takes a var so that a test
    // can also store text where a number belongs.
    static void writeScale (const juce::var& value)
    {
        auto settings = openSettingsFile ("Orlenby");
        settings->setValue ("windowSize", value);
        // Written out at once, because the editor opened next reads the size from the file.
        ASSERT_TRUE (settings->saveIfNeeded());
    }
};

TEST_F (OrlenbyEditorTest, CreateEditorMakesTheOrlenbyEditor)
{
    std::unique_ptr<juce::AudioProcessorEditor> made (processor.createEditor());
    EXPECT_NE (dynamic_cast<OrlenbyEditor*> (made.get()), nullptr);
    EXPECT_EQ (made->getWidth(), 760);
    EXPECT_EQ (made->getHeight(), 438);
}

TEST_F (OrlenbyEditorTest, StoredWindowSizeSetsTheWindow)
{
    struct Case
    {
        juce::var stored;
        int width, height;
    };

    // 75 % of 438 is 328.5, which rounds to even.
    const Case cases[] = {
        { juce::var(), 760, 438 },   { 3.0, 1520, 876 },  { 0.75, 570, 328 },
        { 1.25, 950, 548 },          { 1.5, 1140, 657 },  { "nan", 760, 438 },
    };

    // The 3.0 case expects 1520 by 876, twice the design, so a stored size is held to 2. For 1.25
    // the height is 547.5, which rounds to the even 548. No entry at all and the text "nan" both
    // give the plain design size.
    for (const auto& c : cases)
    {
        // Without this the case with no stored value would read what an earlier run or case had
        // written.
        getSettingsFile ("Orlenby").deleteFile();
        if (! c.stored.isVoid())
            writeScale (c.stored);

        auto& editor = open();
        EXPECT_EQ (editor.getWidth(), c.width) << c.stored.toString();
        EXPECT_EQ (editor.getHeight(), c.height) << c.stored.toString();
        // The surface keeps its design bounds at every window size, so child positions and mouse
        // coordinates inside it stay in design units whatever the scale.
        EXPECT_EQ (editor.surface.getBounds(), juce::Rectangle<int> (0, 0, 760, 438));
    }
}

TEST_F (OrlenbyEditorTest, ChoosingAWindowSizeScalesStoresAndTicksIt)
{
    auto& editor = open();
    // Size ids are 1000 plus the percentage: 1150 is 150 %, giving 760 x 1.5 = 1140 and 438 x 1.5
    // = 657.
    editor.settingsMenuItemChosen (1150);

    EXPECT_EQ (editor.getWidth(), 1140);
    EXPECT_EQ (editor.getHeight(), 657);

    const auto file = getSettingsFile ("Orlenby");
    EXPECT_TRUE (file.getFullPathName().endsWith (".config/Tolvane/Orlenby.settings"));
    EXPECT_DOUBLE_EQ ((double) openSettingsFile ("Orlenby")->getDoubleValue ("windowSize"), 1.5);

    for (const auto& line : linesOf (settingsMenu::make (editor.getUiScale()), true))
    {
        // Headings and other low ids are skipped; above 1000, the line for the current size must
        // be ticked and no other.
        if (line.id > 1000)
        {
            EXPECT_EQ (line.ticked, line.id == 1150) << line.text;
        }
    }

    // The whole design is drawn scaled: the COMP knob's dark body at 1.5 x (373, 189), the header band above.
    const auto shot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    // The knob box starts at (303, 122) and its slider's centre lies (70, 67) inside it, which
    // gives (373, 189). Times 1.5 that is (559.5, 283.5), read here at the pixel (560, 284).
    EXPECT_LT (shot.getPixelAt (560, 284).getBrightness(), 0.3f);
    EXPECT_TRUE (pixelIs (shot, 500, 8, juce::Colour (0xff26231f), 4));
    EXPECT_TRUE (pixelIs (shot, 500, 140, juce::Colour (0xffb5652a), 6));

    // An id that belongs to no entry leaves the size as it is.
    editor.settingsMenuItemChosen (9999);
    EXPECT_EQ (editor.getWidth(), 1140);

    // A scale that is not a number falls back to the design size. The false argument keeps it out
    // of the settings file, which is why the window opened below still comes up at 1140 and not at
    // 760.
    editor.setUiScale (std::numeric_limits<float>::quiet_NaN(), false);
    EXPECT_EQ (editor.getWidth(), 760);

    // The next window opens at the stored size.
    auto& next = open();
    // open() has replaced the editor, so the earlier reference must not be used from here on.
    EXPECT_EQ (next.getWidth(), 1140);
    EXPECT_EQ (next.getHeight(), 657);
}

TEST_F (OrlenbyEditorTest, ControlsSitAtTheirDesignRectangles)
{
    auto& editor = open();

    struct Case
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
        const char* what;
    };

    // Knob boxes are 140 wide but only 114 apart, so neighbours overlap by 26. The lower row
    // starts 57 further left, half a step, which staggers the two rows. The output knob and both
    // meters share the centre line x = 632: 562 + 70 and 536 + 96. The dialog covers the whole
    // surface.
    const Case cases[] = {
        { &knob ("tone"), { 75, 122, 140, 136 }, "TONE" },
        { &knob ("drive"), { 189, 122, 140, 136 }, "DRIVE" },
        { &knob ("comp"), { 303, 122, 140, 136 }, "COMP" },
        { &knob ("chorus"), { 18, 272, 140, 136 }, "CHORUS" },
        { &knob ("double"), { 132, 272, 140, 136 }, "DOUBLE" },
        { &knob ("slap"), { 246, 272, 140, 136 }, "ECHO" },
        { &knob ("space"), { 360, 272, 140, 136 }, "SPACE" },
        { editor.outputKnob.get(), { 562, 306, 140, 112 }, "OUTPUT" },
        { &editor.vuMeter, { 536, 130, 192, 100 }, "VU" },
        { &editor.grMeter, { 536, 240, 192, 56 }, "GR" },
        { &editor.previousButton, { 382, 16, 32, 32 }, "previous" },
        { &editor.presetButton, { 422, 16, 200, 32 }, "preset" },
        { &editor.nextButton, { 630, 16, 32, 32 }, "next" },
        { &editor.saveButton, { 670, 16, 32, 32 }, "save" },
        { &editor.settingsButton, { 710, 16, 32, 32 }, "settings" },
        { &editor.dialog, { 0, 0, 760, 438 }, "dialog" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.what;
        // Everything is a child of the surface, not of the editor, because the rectangles are in
        // design units and only hold inside the surface.
        EXPECT_EQ (c.component->getParentComponent(), &editor.surface) << c.what;
    }

    EXPECT_EQ (editor.previousButton.getTooltip(), "Previous preset");
    EXPECT_EQ (editor.nextButton.getTooltip(), "Next preset");
    EXPECT_EQ (editor.saveButton.getTooltip(), "Save preset");
    EXPECT_EQ (editor.settingsButton.getTooltip(), "Window size and manual");
    EXPECT_EQ (editor.presetButton.getName(), "Preset");
    EXPECT_FALSE (editor.dialog.isVisible());

    // Knobs with and without a ring share one box; the output knob has no ring room.
    EXPECT_EQ (knob ("tone").getRingMargin(), 8);
    EXPECT_EQ (editor.outputKnob->getRingMargin(), 0);
    // Slider and ring are concentric: 29 + 41 and 15 + 55 both give x = 70, the middle of the box,
    // and 26 + 41 and 12 + 55 both give y = 67. Moving one without the other would break this.
    EXPECT_EQ (knob ("tone").slider.getBounds(), juce::Rectangle<int> (29, 26, 82, 82));
    EXPECT_EQ (knob ("comp").ring->getBounds(), juce::Rectangle<int> (15, 12, 110, 110));
}

TEST_F (OrlenbyEditorTest, SurfaceDrawsHeaderCardsAndRule)
{
    open();
    // Drawn from the surface itself, so the coordinates below are plain design units whatever size
    // the window has.
    const auto shot = surfaceImage();

    EXPECT_TRUE (pixelIs (shot, 350, 5, juce::Colour (0xff26231f), 3));
    EXPECT_TRUE (pixelIs (shot, 350, 63, juce::Colours::black, 3));
    EXPECT_TRUE (pixelIs (shot, 8, 200, juce::Colour (0xff2b2824), 3));
    EXPECT_TRUE (pixelIs (shot, 300, 90, juce::Colour (0xffb5652a), 4));
    EXPECT_TRUE (pixelIs (shot, 600, 90, juce::Colour (0xff8a7a3a), 4));
    EXPECT_TRUE (pixelIs (shot, 40, 415, juce::Colour (0xffe8dfc8), 4));
    // The rule between the rows spans x 32 to 488 only.
    EXPECT_TRUE (pixelIs (shot, 480, 266, juce::Colour (0xffd3c8b0), 3));
    EXPECT_TRUE (pixelIs (shot, 24, 266, juce::Colour (0xffe8dfc8), 3));
    // Light title text and the card titles.
    EXPECT_GT (orlenbytest::countNear (shot, { 22, 14, 150, 26 }, juce::Colour (0xfff3ecdb), 30), 80);
    // Text is checked by counting pixels near its colour inside a rectangle, with a low threshold.
    // Smoothed glyph edges blend into the background, so a single pixel would be a fragile test.
    EXPECT_GT (orlenbytest::countNear (shot, { 22, 41, 200, 12 }, juce::Colour (0xffa59c8c), 30), 20);
    EXPECT_GT (orlenbytest::countNear (shot, { 30, 84, 80, 28 }, palette::paper, 30), 20);
}

TEST_F (OrlenbyEditorTest, VersionLabelDropsATrailingZero)
{
    // Just one trailing ".0" goes, and only from a three-part version: "2.0.0" becomes "v2.0" and
    // not "v2", while "1.2.3" stays whole. The manual's file name carries the same label, so a new
    // version number changes the expected names in the manual test as well.
    EXPECT_EQ (versionLabel, "v1.1");
    EXPECT_EQ (orlenby::ui::makeVersionLabel ("1.2.3"), "v1.2.3");
    EXPECT_EQ (orlenby::ui::makeVersionLabel ("2.0.0"), "v2.0");
    EXPECT_EQ (OrlenbyEditor::manualFileName(), "Orlenby-v1.1-Manual.pdf");
}

TEST_F (OrlenbyEditorTest, PresetFieldFollowsProgramsAndTheSound)
{
    auto& editor = open();
    EXPECT_EQ (editor.presetButton.getPresetName(), "Clean");
    EXPECT_TRUE (editor.presetButton.getCategory().isEmpty());

    chooseNamed ("Guitar Crunch");
    EXPECT_EQ (editor.presetButton.getCategory(), "Guitar");
    EXPECT_EQ (editor.presetButton.getPresetName(), "Guitar Crunch");
    EXPECT_FALSE (editor.presetButton.isModified());

    // The value is kept so that the same sound can be restored exactly. The modified mark depends
    // on the difference from the loaded preset, not on whether a knob was ever moved.
    const auto drive = plain ("drive");
    setPlain ("drive", drive + 1.0f);
    // The field learns of parameter changes from the timer, so without these ticks it would still
    // show the old state.
    ticks (4);
    EXPECT_TRUE (editor.presetButton.isModified());
    EXPECT_TRUE (pixelIs (tolvane::testing::snapshotOf (editor.presetButton), 173, 16,
                          orlenby::ui::PresetNameButton::modifiedDotColour, 8));

    setPlain ("drive", drive);
    ticks (4);
    EXPECT_FALSE (editor.presetButton.isModified());

    // A user preset has no category.
    ASSERT_NE (processor.savePresetFile ("Take 1"), juce::File());
    chooseNamed ("Take 1");
    EXPECT_TRUE (editor.presetButton.getCategory().isEmpty());
    EXPECT_EQ (editor.presetButton.getPresetName(), "Take 1");

    // The bar's arrows step through the list.
    editor.nextButton.triggerClick();
    tolvane::testing::pump (30);
    // "Take 1" is the only user preset and therefore last in the list, so next wraps round to the
    // first entry and previous wraps back to the end.
    EXPECT_EQ (editor.presetButton.getPresetName(), "Clean");
    editor.previousButton.triggerClick();
    tolvane::testing::pump (30);
    EXPECT_EQ (editor.presetButton.getPresetName(), "Take 1");
}

TEST_F (OrlenbyEditorTest, MenuWithoutUserPresets)
{
    open();
    const auto lines = linesOf (currentMenu(), true);

    ASSERT_NE (find (lines, "FACTORY"), nullptr);
    EXPECT_TRUE (find (lines, "FACTORY")->heading);
    ASSERT_NE (find (lines, "(none yet)"), nullptr);
    // The placeholder has an id that matches no entry and is disabled, so it cannot be chosen as a
    // preset.
    EXPECT_EQ (find (lines, "(none yet)")->id, -1);
    EXPECT_FALSE (find (lines, "(none yet)")->enabled);
    ASSERT_NE (find (lines, "Delete preset"), nullptr);
    EXPECT_EQ (find (lines, "Delete preset")->id, 10001);
    EXPECT_FALSE (find (lines, "Delete preset")->enabled);
    ASSERT_NE (find (lines, juce::String::fromUTF8 ("Save preset\xe2\x80\xa6")), nullptr);
    EXPECT_EQ (find (lines, juce::String::fromUTF8 ("Save preset\xe2\x80\xa6"))->id, 10000);
    EXPECT_TRUE (find (lines, juce::String::fromUTF8 ("Save preset\xe2\x80\xa6"))->enabled);
    ASSERT_NE (find (lines, "Show preset folder"), nullptr);
    EXPECT_EQ (find (lines, "Show preset folder")->id, 10002);

    // Clean alone at the top; the others in their category's sub-menu, in this order.
    juce::StringArray top;
    // Only the top level is read here, so each category shows as one line and the order of the
    // groups can be compared as a single string. Separators are missing from it because linesOf
    // drops them.
    for (const auto& line : linesOf (currentMenu(), false))
        top.add (line.text);
    EXPECT_EQ (top.joinIntoString ("|"), juce::String::fromUTF8 ("FACTORY|Clean|Vocals|Guitar|Bass|Drums|Keys|MY PRESETS|(none yet)|"
                                                                 "Save preset\xe2\x80\xa6|Delete preset|Show preset folder"));
    EXPECT_TRUE (find (lines, "Clean")->ticked);
    EXPECT_EQ (find (lines, "Clean")->id, 1);
    // Ids follow the list index even inside sub-menus: the 26th factory program has index 25 and
    // id 26.
    EXPECT_EQ (find (lines, "Keys Junkyard")->id, 26);
}

TEST_F (OrlenbyEditorTest, LoadedEntryAndItsCategoryAreTicked)
{
    open();
    chooseNamed ("Bass Punch");

    const auto top = linesOf (currentMenu(), false);
    for (const auto& line : top)
    {
        // The category's own line is ticked too, so the loaded preset can be traced while the
        // sub-menus are closed.
        if (line.hasSubMenu)
        {
            EXPECT_EQ (line.ticked, line.text == "Bass") << line.text;
        }
    }

    auto all = linesOf (currentMenu(), true);
    EXPECT_TRUE (find (all, "Bass Punch")->ticked);
    EXPECT_FALSE (find (all, "Clean")->ticked);
    EXPECT_FALSE (find (all, "Bass Round")->ticked);

    ASSERT_NE (processor.savePresetFile ("Bass Punch"), juce::File());
    // Moves away from the preset just saved, so that choosing it below is a real load.
    chooseNamed ("Guitar Polish");
    // A user preset that shares a factory program's name is ticked alone when it is the loaded one.
    const auto list = processor.getPresetList();
    // chooseNamed would find the factory program of this name first, so the id is built by hand.
    // User presets follow the factory programs, and the only one here is the last entry.
    editor->presetMenuItemChosen (OrlenbyEditor::firstUserPresetId + list.size() - 1, list);
    EXPECT_EQ (processor.getLoadedProgram(), -1);

    // Counted over the whole menu, since a lookup by name would stop at the factory entry and miss
    // a second tick. Category lines are left out here and checked separately below.
    int tickedCount = 0;
    for (const auto& line : linesOf (currentMenu(), true))
        if (line.ticked && ! line.hasSubMenu)
        {
            ++tickedCount;
            EXPECT_GE (line.id, OrlenbyEditor::firstUserPresetId);
        }
    EXPECT_EQ (tickedCount, 1);
    for (const auto& line : linesOf (currentMenu(), false))
    {
        if (line.hasSubMenu)
        {
            EXPECT_FALSE (line.ticked) << line.text;
        }
    }
}

// Builds the list by hand instead of writing ten thousand files; the menu and the id lookup are
// static and need neither an editor nor a processor.
TEST_F (OrlenbyEditorTest, TenThousandUserPresetsNeverReachAnActionId)
{
    juce::Array<PresetEntry> list;
    for (int k = 0; k < numFactoryPrograms; ++k)
        list.add ({ factoryPrograms[(size_t) k].name, k, {}, factoryPrograms[(size_t) k].category });
    for (int k = 0; k < 10000; ++k)
        list.add ({ "User " + juce::String (k), -1, juce::File ("/tmp/u" + juce::String (k) + presetFileExtension), {} });

    // User 9973 sits at list index 26 + 9973 = 9999. If user presets were numbered index + 1 like
    // the factory ones, its id would be 10000 and picking it would open the save dialog.
    const auto lines = linesOf (OrlenbyEditor::makePresetMenu (list, true, "User 9973"), true);

    std::map<int, int> actions;
    int users = 0;
    for (const auto& line : lines)
    {
        // Each action id has to occur exactly once; a count of two would mean that a preset's id
        // had run into it.
        if (line.id >= 10000 && line.id <= 10002)
            ++actions[line.id];

        if (line.text.startsWith ("User "))
        {
            ++users;
            // Goes from the id back to the entry, so building the menu and reading a choice are
            // checked against each other for each user preset.
            const auto index = OrlenbyEditor::presetIndexForMenuId (list, line.id);
            ASSERT_GE (index, 0) << line.text;
            EXPECT_EQ (list.getReference (index).name, line.text);
        }
    }

    EXPECT_EQ (users, 10000);
    EXPECT_EQ (actions[10000], 1);
    EXPECT_EQ (actions[10001], 1);
    EXPECT_EQ (actions[10002], 1);
    EXPECT_EQ (find (lines, "Delete \"User 9973\"")->id, 10001);
    // Action and heading IDs stand for no entry.
    for (int id : { -1, 0, 10000, 10001, 10002, 27, 10026 })
        EXPECT_EQ (OrlenbyEditor::presetIndexForMenuId (list, id), -1) << id;
}

TEST_F (OrlenbyEditorTest, DeletingTheLoadedUserPresetKeepsTheSound)
{
    auto& editor = open();
    setPlain ("drive", 33.0f);
    setPlain ("space", 61.0f);
    // Saving also makes the new preset the loaded one, which is why the menu below ticks it and
    // offers to delete it.
    const auto file = processor.savePresetFile ("Take 1");
    ASSERT_TRUE (file.existsAsFile());

    const auto lines = linesOf (currentMenu(), true);
    ASSERT_NE (find (lines, "Delete \"Take 1\""), nullptr);
    EXPECT_TRUE (find (lines, "Delete \"Take 1\"")->enabled);
    EXPECT_TRUE (find (lines, "Take 1")->ticked);

    choose (OrlenbyEditor::deletePresetId);
    EXPECT_EQ (editor.dialog.getMode(), OverlayDialog::confirm);
    EXPECT_EQ (editor.dialog.getTitle(), "DELETE PRESET");
    EXPECT_EQ (editor.dialog.getMessage(), "Delete \"Take 1\"?\nThe current sound stays as it is.");
    EXPECT_EQ (editor.dialog.actionButton.getButtonText(), "Delete");
    // Choosing the menu item only asks; the file stays until the dialog's button is pressed.
    EXPECT_TRUE (file.existsAsFile());

    editor.dialog.actionButton.triggerClick();
    tolvane::testing::pump (30);
    EXPECT_FALSE (file.existsAsFile());
    // With the name empty and no factory program loaded, the sound belongs to no preset. The
    // parameters must not fall back to a factory program, so both values set at the start are read
    // again.
    EXPECT_TRUE (processor.getPresetName().isEmpty());
    EXPECT_FLOAT_EQ (plain ("drive"), 33.0f);
    EXPECT_FLOAT_EQ (plain ("space"), 61.0f);
    EXPECT_EQ (editor.presetButton.getPresetName(), "");
    EXPECT_FALSE (editor.dialog.isVisible());

    // A menu still open from before the deletion asks nothing about a preset that is gone.
    choose (OrlenbyEditor::deletePresetId);
    EXPECT_FALSE (editor.dialog.isVisible());
}

TEST_F (OrlenbyEditorTest, SavingOverADifferentlyCasedNameLeavesOneFile)
{
    auto& editor = open();
    ASSERT_NE (processor.savePresetFile ("lead vox"), juce::File());
    // Changes the sound, so there is something new to write over the stored preset.
    setPlain ("comp", 70.0f);

    editor.saveButton.triggerClick();
    tolvane::testing::pump (30);
    EXPECT_EQ (editor.dialog.getMode(), OverlayDialog::save);
    // The name of a loaded user preset is offered for saving again, unlike a factory name.
    EXPECT_EQ (editor.dialog.nameEditor.getText(), "lead vox");

    editor.dialog.nameEditor.setText ("Lead Vox", juce::dontSendNotification);
    // The same button serves both steps: this press hands in the name, and the next one confirms
    // the replacement. The question appears because names are compared without regard to case.
    editor.dialog.actionButton.triggerClick();
    tolvane::testing::pump (30);
    EXPECT_EQ (editor.dialog.getTitle(), "OVERWRITE PRESET");
    EXPECT_EQ (editor.dialog.getMessage(), "\"Lead Vox\" already exists. Replace it?");

    editor.dialog.actionButton.triggerClick();
    tolvane::testing::pump (30);

    const auto files = getUserPresetFolder().findChildFiles (juce::File::findFiles, false, "*" + presetFileExtension);
    // On a file system that tells case apart, plain writing would leave "lead vox" beside "Lead
    // Vox". One file with the new spelling shows that the old one was removed. The count also
    // relies on the folder being empty when the test starts.
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileName(), "Lead Vox" + presetFileExtension);
    EXPECT_EQ (editor.presetButton.getPresetName(), "Lead Vox");
    EXPECT_FALSE (editor.presetButton.isModified());
}

TEST_F (OrlenbyEditorTest, SaveDialogOffersNoFactoryName)
{
    auto& editor = open();
    chooseNamed ("Keys Gloss");
    editor.showSavePresetDialog();
    EXPECT_EQ (editor.dialog.getMode(), OverlayDialog::save);
    EXPECT_TRUE (editor.dialog.nameEditor.getText().isEmpty());
}

TEST_F (OrlenbyEditorTest, FailuresAreSaidInTheDialog)
{
    auto& editor = open();
    ASSERT_NE (processor.savePresetFile ("Gone"), juce::File());
    // Taken before the file is deleted, so the list still has the entry, as a menu left open while
    // the folder changes would.
    const auto list = processor.getPresetList();
    ASSERT_TRUE (getUserPresetFolder().getChildFile ("Gone" + presetFileExtension).deleteFile());

    editor.presetMenuItemChosen (OrlenbyEditor::firstUserPresetId + list.size() - 1, list);
    EXPECT_EQ (editor.dialog.getMode(), OverlayDialog::info);
    EXPECT_EQ (editor.dialog.getTitle(), "LOAD PRESET");
    EXPECT_EQ (editor.dialog.getMessage(), "This preset file could not be read.");

    // A name that cleans away cannot be saved.
    editor.savePresetNamed ("???");
    // The earlier message is still open at this point and is replaced by the new one. Title and
    // text are both compared, so a leftover message cannot pass for the expected one.
    EXPECT_EQ (editor.dialog.getTitle(), "SAVE PRESET");
    EXPECT_EQ (editor.dialog.getMessage(), "The preset could not be saved.");

    // Outside the preset folder nothing is deleted.
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("keep" + presetFileExtension);
    // The file exists and has the preset extension, so its place outside the folder is what must
    // lead to the refusal.
    ASSERT_TRUE (outside.replaceWithText ("<OrlenbyPreset/>"));
    editor.deletePresetFile (outside);
    EXPECT_EQ (editor.dialog.getTitle(), "DELETE PRESET");
    EXPECT_EQ (editor.dialog.getMessage(), "The preset could not be deleted.");
    EXPECT_TRUE (outside.existsAsFile());
}

TEST_F (OrlenbyEditorTest, ShowPresetFolderOpensItThroughTheOpener)
{
    juce::Array<juce::File> opened;
    tolvane::platform::setFileOpenerForTesting ([&opened] (const juce::File& f)
                                                {
                                                    opened.add (f);
                                                    return true;
                                                });
    open();
    // With the folder gone, the menu action has to create it before handing it to the opener.
    getUserPresetFolder().deleteRecursively();

    choose (OrlenbyEditor::showPresetFolderId);
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], getUserPresetFolder());
    EXPECT_TRUE (getUserPresetFolder().isDirectory());
}

TEST_F (OrlenbyEditorTest, ManualIsWrittenOnceIntoThePrivateFolderAndOpened)
{
    juce::Array<juce::File> opened;
    // Read by the stub at each call, so changing it later makes the same opener report failure.
    bool opens = true;
    tolvane::platform::setFileOpenerForTesting ([&] (const juce::File& f)
                                                {
                                                    opened.add (f);
                                                    return opens;
                                                });
    auto& editor = open();
    const auto expected = tolvane::platform::privateTempFolder ("Tolvane").getChildFile ("Orlenby-v1.1-Manual.pdf");
    // A copy left by an earlier run would otherwise hide a first write that does not happen.
    expected.deleteFile();

    editor.settingsMenuItemChosen (settingsMenu::manualId);
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], expected);
    EXPECT_TRUE (tolvane::platform::fileHolds (expected, BinaryData::OrlenbyManual_pdf, (size_t) BinaryData::OrlenbyManual_pdfSize));
    EXPECT_GT (BinaryData::OrlenbyManual_pdfSize, 1000);
    EXPECT_TRUE (juce::String (BinaryData::OrlenbyManual_pdf, 5) == "%PDF-");

    // An identical copy is opened as it is.
    const juce::Time old (2001, 0, 1, 12, 0);
    // An old date serves as the marker: writing the file again would move it to the present. The
    // growing count of opened files shows that the unchanged copy is still handed to the opener.
    ASSERT_TRUE (expected.setLastModificationTime (old));
    editor.saveManual();
    EXPECT_EQ (opened.size(), 2);
    EXPECT_EQ (expected.getLastModificationTime(), old);

    // A truncated one is written again first.
    ASSERT_TRUE (expected.replaceWithData (BinaryData::OrlenbyManual_pdf, 100));
    editor.saveManual();
    EXPECT_TRUE (tolvane::platform::fileHolds (expected, BinaryData::OrlenbyManual_pdf, (size_t) BinaryData::OrlenbyManual_pdfSize));

    // Nothing opened it: a chooser offers it for saving in the documents folder.
    opens = false;
    juce::String title, pattern, startName;
    std::function<void (const juce::File&)> complete;
    tolvane::platform::setChooserLauncherForTesting (
        [&] (juce::FileChooser& chooser, int, std::function<void (const juce::File&)> completion)
        {
            const auto description = tolvane::platform::describeChooser (&chooser);
            // A failed assertion here leaves only the lambda. The completion then stays empty, and
            // the check before it is called stops the test.
            ASSERT_TRUE (description.has_value());
            title = description->title;
            pattern = description->pattern;
            startName = description->start.getFileName();
            // Kept instead of called, so the test can look at the open chooser first and answer it
            // later.
            complete = std::move (completion);
        });

    editor.saveManual();
    tolvane::testing::pump (50);
    EXPECT_TRUE (editor.isManualChooserOpen());
    EXPECT_EQ (title, "Save the Orlenby manual");
    EXPECT_EQ (pattern, "*.pdf");
    EXPECT_EQ (startName, "Orlenby-v1.1-Manual.pdf");

    ASSERT_TRUE (complete != nullptr);
    const auto chosen = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("chosen.pdf");
    // Answers as if the user had picked this file; the manual must then be there in full.
    complete (chosen);
    EXPECT_TRUE (tolvane::platform::fileHolds (chosen, BinaryData::OrlenbyManual_pdf, (size_t) BinaryData::OrlenbyManual_pdfSize));
}
TEST_F (OrlenbyEditorTest, PresetMenuOpensInsideTheSurfaceAtTheFieldsWidth)
{
    auto& editor = open();
    editor.setVisible (true);
    editor.addToDesktop (0);

    // The menu is shown as a child of the surface and has no accessor, so it is found as the
    // visible child that was not there before.
    juce::Array<juce::Component*> before;
    for (auto* child : editor.surface.getChildren())
        before.add (child);

    // Looked at at once: a menu of a process without the keyboard focus closes on its next timer tick.
    editor.showPresetMenu();

    juce::Component* menu = nullptr;
    for (auto* child : editor.surface.getChildren())
        if (! before.contains (child) && child->isVisible())
            menu = child;

    ASSERT_NE (menu, nullptr);
    // 200 is the width of the preset field, the least the menu may have.
    EXPECT_GE (menu->getWidth(), 200);
    EXPECT_TRUE (editor.surface.getLocalBounds().contains (menu->getBounds()));

    // Drawn dark with its outline.
    const auto shot = tolvane::testing::snapshotOf (*menu);
    EXPECT_GT (orlenbytest::countNear (shot, shot.getBounds(), juce::Colour (0xff26231f), 4), shot.getWidth() * shot.getHeight() / 2);
    // The outline, softened where the menu window lands between pixels.
    EXPECT_TRUE (pixelIs (shot, menu->getWidth() / 2, 0, juce::Colour (0xff5a5148), 32));
    EXPECT_FALSE (pixelIs (shot, menu->getWidth() / 2, 0, juce::Colour (0xff26231f), 8));

    // Menus close through the message loop, so the pump has to run before the children are listed
    // again.
    juce::PopupMenu::dismissAllActiveMenus();
    tolvane::testing::pump (50);

    // The settings menu likewise.
    before.clear();
    for (auto* child : editor.surface.getChildren())
        before.add (child);

    editor.showSettingsMenu();
    menu = nullptr;
    for (auto* child : editor.surface.getChildren())
        if (! before.contains (child) && child->isVisible())
            menu = child;

    ASSERT_NE (menu, nullptr);
    const auto settingsShot = tolvane::testing::snapshotOf (*menu);
    EXPECT_GT (orlenbytest::countNear (settingsShot, settingsShot.getBounds(), juce::Colour (0xff26231f), 4),
               settingsShot.getWidth() * settingsShot.getHeight() / 2);

    juce::PopupMenu::dismissAllActiveMenus();
    tolvane::testing::pump (50);
    editor.removeFromDesktop();
}

TEST_F (OrlenbyEditorTest, OpenEditorsShareTheLatoFaces)
{
    {
        auto& first = open();
        // Both windows must be open at once, since the font object is shared among live editors
        // and goes with the last of them.
        OrlenbyEditor second (processor);

        auto* look = dynamic_cast<OrlenbyLookAndFeel*> (&first.getLookAndFeel());
        auto* otherLook = dynamic_cast<OrlenbyLookAndFeel*> (&second.getLookAndFeel());
        ASSERT_NE (look, nullptr);
        ASSERT_NE (otherLook, nullptr);
        EXPECT_EQ (look->fonts, otherLook->fonts);
        // The shared object is also the application's default look and feel, so text drawn outside
        // the editors' own look uses the same faces.
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), (juce::LookAndFeel*) look->fonts.get());

        const auto bold = look->getTypefaceForFont (uiFont (13.0f, true));
        const auto regular = look->getTypefaceForFont (uiFont (13.0f, false));
        ASSERT_NE (bold, nullptr);
        ASSERT_NE (regular, nullptr);
        EXPECT_EQ (bold->getName(), "Lato");
        EXPECT_EQ (bold->getStyle(), "Bold");
        EXPECT_EQ (regular->getStyle(), "Regular");
        // The first window goes while the second is still open; the second follows at the closing
        // brace, which releases the last hold on the fonts.
        editor.reset();
    }

    // With the last window gone the faces go too.
    EXPECT_EQ (dynamic_cast<UiFonts*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
TEST_F (OrlenbyEditorTest, ProgramsChosenInTheEditorAreAnnouncedToTheHost)
{
    HostProgramLog listener;

    auto& editor = open();
    // Added once the editor is open, so that only the changes made below are counted.
    processor.addListener (&listener);

    chooseNamed ("Drums Room");
    EXPECT_EQ (listener.programChanges, 1);
    editor.nextButton.triggerClick();
    tolvane::testing::pump (30);
    EXPECT_EQ (listener.programChanges, 2);
    EXPECT_EQ (processor.getPresetName(), "Drums Big Hall");

    // The processor belongs to the fixture and outlives this local listener, so it must not keep a
    // pointer to it.
    processor.removeListener (&listener);
}
TEST_F (OrlenbyEditorTest, StepsPassOverAnUnreadablePresetSayingSoAndTellTheHostOnce)
{
    HostProgramLog listener;

    ASSERT_NE (processor.savePresetFile ("Able"), juce::File());
    ASSERT_NE (processor.savePresetFile ("Zulu"), juce::File());
    // By name this file falls between "Able" and "Zulu", so a step in either direction meets it
    // first.
    ASSERT_TRUE (getUserPresetFolder().getChildFile ("Zed" + presetFileExtension).replaceWithText ("not a preset"));
    auto& editor = open();
    // The preset saved last is the loaded one, so the starting point has to be chosen. The
    // listener comes after this line and starts from zero.
    chooseNamed ("Able");
    processor.addListener (&listener);

    // Next goes from Able over Zed to Zulu, and previous goes from Zulu over Zed to Able.
    const std::pair<juce::Button*, const char*> presses[] = { { &editor.nextButton, "Zulu" }, { &editor.previousButton, "Able" } };
    int expectedChanges = 0;

    for (const auto& [button, landsOn] : presses)
    {
        button->triggerClick();
        tolvane::testing::pump (30);
        EXPECT_EQ (processor.getPresetName(), landsOn);
        EXPECT_EQ (editor.presetButton.getPresetName(), landsOn);
        EXPECT_EQ (editor.dialog.getMode(), OverlayDialog::info) << landsOn;
        EXPECT_EQ (editor.dialog.getTitle(), "LOAD PRESET");
        EXPECT_EQ (editor.dialog.getMessage(), "The preset file \"Zed\" could not be read.");
        EXPECT_EQ (listener.programChanges, ++expectedChanges) << "the host hears of each change once";
        // Closed so that the second press has to raise the message itself.
        editor.dialog.close();
    }

    // Between two presets that load, nothing is said.
    chooseNamed ("Keys Junkyard");
    // Choosing the starting program was itself announced, so the count is read again after it.
    // Keys Junkyard is the last factory program, which makes Able the next entry.
    expectedChanges = listener.programChanges;
    editor.nextButton.triggerClick();
    tolvane::testing::pump (30);
    EXPECT_EQ (processor.getPresetName(), "Able");
    EXPECT_EQ (editor.dialog.getMode(), OverlayDialog::closed);
    EXPECT_EQ (listener.programChanges, expectedChanges + 1);

    processor.removeListener (&listener);
}

TEST_F (OrlenbyEditorTest, ClosingTheWindowUnderAnOpenMenuIsSafe)
{
    auto& editor = open();
    editor.setVisible (true);
    editor.addToDesktop (0);
    editor.showPresetMenu();
    editor.showSettingsMenu();

    editor.removeFromDesktop();
    // The local reference hides the fixture's pointer of the same name, so this-> is needed to
    // destroy the editor. The reference is dead afterwards.
    this->editor.reset();
    // Lets the menus' pending callbacks arrive after the editor they were opened for has gone.
    tolvane::testing::pump (100);
    juce::PopupMenu::dismissAllActiveMenus();
    tolvane::testing::pump (50);

    // The processor is untouched and a new window opens as usual.
    EXPECT_EQ (processor.getPresetName(), "Clean");
    EXPECT_EQ (open().getWidth(), 760);
}
} // namespace

TEST_F (OrlenbyEditorTest, TheManualThroughTheSystemOpenerNeverHoldsTheWindow)
{
    auto& editor = open();
    // The shared check is handed only the action. It goes through the menu id and not
    // saveManual(), so the menu's own handling is covered too.
    tolvane::testing::expectManualReturnsAtOnceAndFallsBackToTheDialog ([&editor] { editor.settingsMenuItemChosen (settingsMenu::manualId); });
}

// A preset file cut short, chosen from the menu, never loads, keeps the sound and is said in the
// dialog. (The steps pass over a file that cannot be read to the next one; their own test says so.)
TEST_F (OrlenbyEditorTest, APresetFileCutShortIsRefusedAndSaidInTheDialog)
{
    // The file holds the sound of program 5, while program 2 is loaded before the cuts are tried.
    // If both were the same, a cut file that did load could leave the parameters looking
    // untouched.
    processor.setCurrentProgram (5);
    const auto file = processor.savePresetFile ("Cut Short");
    ASSERT_NE (file, juce::File());
    processor.setCurrentProgram (2);
    auto& editor = open();
    tolvane::testing::expectEveryCutOfThePresetIsRefused (
        file,
        [&] (const juce::File&)
        {
            // Chosen by name, not by the path handed in, so the cut file has to stand in the saved
            // preset's own place. The load counts as done only if the processor has taken the
            // name.
            chooseNamed ("Cut Short");
            return processor.getPresetName() == "Cut Short";
        },
        [&] { return tolvane::testing::parameterValuesOf (processor) + processor.getPresetName(); },
        { [&]
          {
              // An empty text reports that nothing was said. Otherwise the message is read before
              // the dialog is closed, so each cut has to raise its own and cannot pass on the one
              // before.
              if (editor.dialog.getMode() == OverlayDialog::closed)
                  return juce::String();
              const auto text = editor.dialog.getMessage();
              editor.dialog.close();
              return text;
          },
          "This preset file could not be read." });
}
