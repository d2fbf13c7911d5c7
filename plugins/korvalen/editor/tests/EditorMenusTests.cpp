/*
 * Drives the editor's popup menus and checks what each choice does to the sound, the undo stack,
 * the preset files and the message shown on the surface. The fixture puts a recording launcher in
 * place of the real one, so a test reads the recorded menu as a flat list of entries and answers
 * it by calling the stored callback with an item id. Other tests build a menu directly and pass an
 * id straight to its handler. Two tests empty the launcher to open real menus and compare their
 * pixels with reference drawings. Openers and file choosers are replaced through hooks outside the
 * fixture, which its destructor clears.
 */
#include "WidgetFixture.h"

#include "plugins/korvalen/editor/KorvalenEditor.h"
#include "plugins/korvalen/engine/morph/ChainOrder.h"
#include "plugins/korvalen/presets/FactoryPresets.h"

#include "shared/fonts/EmbeddedTypeface.h"
#include "shared/platform/DefaultApplication.h"
#include "shared/platform/ManualExport.h"
#include "shared/testing/CutPresetFiles.h"
#include "shared/testing/GuiTestSupport.h"
#include "shared/testing/MessageChecks.h"
#include "shared/testing/StubOpener.h"

#include <BinaryData.h>

#include <array>
#include <cstring>

namespace
{
using namespace krvn;
using namespace krvn::testing;

// The arrow is given as its UTF-8 bytes and decoded with fromUTF8, because a juce::String made
// straight from a char literal expects plain ASCII. Menu texts are compared for exact equality, so
// the dots of the two save items must likewise be the single ellipsis character, not three full
// stops.
const juce::String arrowHeader = juce::String::fromUTF8 ("Morph (A \xe2\x86\x92 B)");
const juce::String savePresetText = juce::String::fromUTF8 ("Save preset\xe2\x80\xa6");
const juce::String saveMorphText = juce::String::fromUTF8 ("Save morph preset (A and B)\xe2\x80\xa6");

// A flat copy of one menu item. The text and flags are its own, but sub points into the menu it
// was read from, so that menu must outlive any use of sub. Tests that pass a temporary menu
// therefore read only the other fields.
struct Entry
{
    juce::String text;
    int id;
    bool enabled, ticked, header, separator;
    const juce::PopupMenu* sub;
};

// Lists one level of the menu in display order, with headers and separators as entries of their
// own, so indices in the tests count those too. The iterator does not descend into sub-menus; a
// test calls this again on an entry's sub for that.
std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<Entry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.text, item.itemID, item.isEnabled, item.isTicked, item.isSectionHeader, item.isSeparator,
                             item.subMenu.get() });
    }
    return entries;
}

// Returns the first entry with this text that is not a header, or null. Section headers are
// skipped so that an item can be told from a heading of the same text; a test after a header
// searches with std::find_if instead. The pointer goes into the vector, so a result found in a
// temporary vector lasts only to the end of that expression.
const Entry* find (const std::vector<Entry>& entries, const juce::String& text)
{
    for (const auto& e : entries)
        if (e.text == text && ! e.header)
            return &e;
    return nullptr;
}

// Each test gets a fresh editor on the base fixture's processor. What the editor would show is
// recorded in the three lists below instead of appearing, and the test plays the user by calling
// the recorded callbacks.
struct EditorMenusTest : WidgetTest
{
    EditorMenusTest()
    {
        editor = std::make_unique<KorvalenEditor> (processor);
        // Nothing is shown and nothing is answered here: the menu is copied and its callback kept,
        // so a test can change the state, or destroy the editor, between opening a menu and
        // choosing from it.
        editor->menuLauncherForTesting = [this] (const juce::PopupMenu& menu, std::function<void (int)> onResult) {
            shownMenus.push_back (menu);
            pendingResults.push_back (std::move (onResult));
        };
        // The text is taken at the moment of showing, so the list keeps each message in order even
        // after a later one has replaced it or it was closed.
        editor->message.onShown = [this] { messages.add (editor->message.getMessage()); };
    }

    ~EditorMenusTest() override
    {
        // These hooks are not part of the fixture, and tests install lambdas that capture their
        // own locals by reference. Left in place, they would be called in a later test with those
        // locals gone.
        tolvane::platform::setFileOpenerForTesting ({});
        tolvane::platform::setChooserLauncherForTesting ({});
    }

    void setPlain (const char* id, float value) { processor.setParameterValue (id, value); }

    juce::File presetFolder() { return processor.presetManager.getPresetFolder(); }

    // A user preset of the current sound under a name.
    void saveUserPreset (const juce::String& name)
    {
        // An ASSERT in a helper returns from the helper alone; the test that called it goes on,
        // though it is marked as failed. Creating a folder that exists already counts as success,
        // so several presets can be saved in a row.
        ASSERT_TRUE (presetFolder().createDirectory());
        ASSERT_TRUE (processor.presetManager.saveSoundPreset (presetFolder().getChildFile (name + ".krvnpreset")));
    }

    // Gives a factory index, not a menu id: the menu's id is the index plus one, because JUCE
    // keeps 0 for a menu closed without a choice. Hence the morph + 1 in the callers. With no
    // morph preset it returns -1.
    int firstFactoryMorph()
    {
        for (int i = 0; i < presets::getNumFactoryPresets(); ++i)
            if (presets::isFactoryMorph (i))
                return i;
        return -1;
    }

    // Leaves out index 0 as well as the morph presets, so with the default argument the search
    // really begins at index 1. Returns -1 when nothing fits.
    int firstFactorySound (int after = 0)
    {
        for (int i = after; i < presets::getNumFactoryPresets(); ++i)
            if (! presets::isFactoryMorph (i) && i != 0)
                return i;
        return -1;
    }

    // An other sound that differs from the edited one and was never saved or loaded as a pair.
    void makeUnsavedPair()
    {
        // The order matters: the copy makes both sounds equal, and the change of the drive
        // afterwards touches the edited one alone, which sets them apart. The other way round the
        // two would end up the same. The last check makes sure that the question about losing a
        // pair really has a reason to appear.
        processor.presetManager.copySoundToOther();
        setPlain ("tapeDrive", 0.93f);
        ASSERT_TRUE (processor.presetManager.hasUnsavedMorph());
    }

    // Held by pointer so that a test can close the editor early while the processor lives on.
    std::unique_ptr<KorvalenEditor> editor;
    std::vector<juce::PopupMenu> shownMenus;
    // Runs parallel to shownMenus: the callback at an index answers the menu at that index, as
    // long as both were recorded by the fixture's own launcher.
    std::vector<std::function<void (int)>> pendingResults;
    juce::StringArray messages;
};

TEST_F (EditorMenusTest, PresetMenuListsTheGroupsThenTheBenchThenTheSaveItems)
{
    const auto menu = editor->makePresetMenu ({});
    const auto entries = entriesOf (menu);
    ASSERT_FALSE (entries.empty());
    EXPECT_TRUE (entries[0].header);
    EXPECT_EQ (entries[0].text, "Factory");

    const char* groups[] = { "Guitar", "Bass", "Drums", "Keys", "Vocals", "Bus", "Wild", "Out of Order" };
    for (int g = 0; g < 8; ++g)
    {
        // Entry 0 is the "Factory" header, so group g stands at g + 1: "Guitar" at 1, "Out of
        // Order" at 8.
        const auto& entry = entries[(size_t) g + 1];
        EXPECT_EQ (entry.text, groups[g]);
        ASSERT_NE (entry.sub, nullptr) << groups[g];
        const auto items = entriesOf (*entry.sub);
        // Five sounds at 0 to 4, the morph header at 5 and five morph presets at 6 to 10 make
        // eleven.
        ASSERT_EQ (items.size(), 11u) << groups[g];
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_FALSE (items[(size_t) i].header);
            // Item ids are factory indices plus one, so id - 1 must lead back to the preset whose
            // name and group the item shows.
            EXPECT_FALSE (presets::isFactoryMorph (items[(size_t) i].id - 1)) << items[(size_t) i].text;
            EXPECT_EQ (presets::getFactoryPresetName (items[(size_t) i].id - 1), items[(size_t) i].text);
            EXPECT_EQ (presets::getFactoryPresetCategory (items[(size_t) i].id - 1), groups[g]);
        }
        EXPECT_TRUE (items[5].header);
        EXPECT_EQ (items[5].text, arrowHeader);
        for (int i = 6; i < 11; ++i)
            EXPECT_TRUE (presets::isFactoryMorph (items[(size_t) i].id - 1)) << items[(size_t) i].text;
    }

    // One header, eight groups, the bench, one separator and three save items: 14 entries, at 0 to
    // 13. As the ones from 9 on are checked by position, the exact size also rules out a section
    // of user presets when the list of names is empty.
    ASSERT_EQ (entries.size(), 1u + 8u + 1u + 1u + 3u);
    EXPECT_EQ (entries[9].text, "Empty Bench");
    EXPECT_EQ (entries[9].id, 41);
    EXPECT_TRUE (entries[10].separator);
    EXPECT_EQ (entries[11].text, savePresetText);
    EXPECT_EQ (entries[11].id, 2000);
    EXPECT_EQ (entries[12].text, saveMorphText);
    EXPECT_EQ (entries[12].id, 2002);
    EXPECT_EQ (entries[13].text, "Show preset folder");
    EXPECT_EQ (entries[13].id, 2001);
    EXPECT_EQ (find (entries, "My presets"), nullptr);
}

TEST_F (EditorMenusTest, TheCurrentPresetTicksItsItemAndGroupUnlessAUserPresetHasItsName)
{
    // The ticks below rest on the name the processor starts with, so a changed start preset should
    // stop the test here and not show up as a wrong tick.
    ASSERT_EQ (processor.presetManager.getPresetName(), "Lucid Morning");
    {
        const auto menu = editor->makePresetMenu ({});
        const auto entries = entriesOf (menu);
        EXPECT_TRUE (find (entries, "Guitar")->ticked);
        EXPECT_FALSE (find (entries, "Bass")->ticked);
        const auto guitar = entriesOf (*find (entries, "Guitar")->sub);
        EXPECT_TRUE (find (guitar, "Lucid Morning")->ticked);
        // Counting the ticks catches a second ticked item, which looking up the expected one by
        // name would miss.
        int ticked = 0;
        for (const auto& e : guitar)
            ticked += e.ticked ? 1 : 0;
        EXPECT_EQ (ticked, 1);
    }

    // From here a factory preset and a user preset share the current name. The menu marks by name,
    // so it has to choose, and the user preset takes the tick away from both the factory item and
    // its group.
    saveUserPreset ("Lucid Morning");
    const auto names = processor.presetManager.getUserPresetNames();
    ASSERT_EQ (names, juce::StringArray ("Lucid Morning"));
    const auto menu = editor->makePresetMenu (names);
    const auto entries = entriesOf (menu);
    EXPECT_FALSE (find (entries, "Guitar")->ticked);
    EXPECT_FALSE (find (entriesOf (*find (entries, "Guitar")->sub), "Lucid Morning")->ticked);
    const auto header = std::find_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.header && e.text == "My presets"; });
    ASSERT_NE (header, entries.end());
    // The first entry after the header is the first user preset. Its id is firstUserPresetId plus
    // its place in the list of names, here 0.
    const auto& user = *(header + 1);
    EXPECT_EQ (user.text, "Lucid Morning");
    EXPECT_EQ (user.id, KorvalenEditor::firstUserPresetId);
    EXPECT_TRUE (user.ticked);
}

// User preset ids count upwards without a fixed end, while the save items have the fixed ids 2000
// to 2002. With 1001 presets the two ranges must still not meet, neither in the menu nor when the
// result is handled.
TEST_F (EditorMenusTest, AThousandUserPresetsLeaveTheSaveItemsAlone)
{
    setPlain ("tapeDrive", 0.2f);
    saveUserPreset ("p0000");
    // One preset is saved and its file copied 999 times, which is enough because a preset is
    // listed under its file name. The four digits keep the names in numerical order, so "p1000"
    // comes last, at index 1000.
    const auto first = presetFolder().getChildFile ("p0000.krvnpreset");
    for (int i = 1; i < 1000; ++i)
        ASSERT_TRUE (first.copyFileTo (presetFolder().getChildFile (juce::String::formatted ("p%04d.krvnpreset", i))));
    // The last preset alone gets a drive of 0.9, and the edited sound then goes back to 0.2.
    // Reading 0.9 at the end thus proves that this very preset was loaded, not one of the copies.
    setPlain ("tapeDrive", 0.9f);
    saveUserPreset ("p1000");
    setPlain ("tapeDrive", 0.2f);

    const auto names = processor.presetManager.getUserPresetNames();
    ASSERT_EQ (names.size(), 1001);
    const auto entries = entriesOf (editor->makePresetMenu (names));
    EXPECT_EQ (find (entries, "p1000")->id, KorvalenEditor::firstUserPresetId + 1000);
    EXPECT_EQ (find (entries, savePresetText)->id, 2000);

    // An id of 2000 must open the save dialog; taken for a user preset it would load a sound and
    // leave no chooser to describe.
    editor->handlePresetMenuResult (2000, names);
    const auto description = tolvane::platform::describeChooser (editor->fileChooser.get());
    ASSERT_TRUE (description.has_value());
    EXPECT_EQ (description->title, "Save preset");

    editor->handlePresetMenuResult (KorvalenEditor::firstUserPresetId + 1000, names);
    EXPECT_NEAR (plain ("tapeDrive"), 0.9f, 1.0e-4f);
    EXPECT_EQ (processor.presetManager.getPresetName(), "p1000");
}

TEST_F (EditorMenusTest, AMorphPresetOverAnUnsavedPairAsksFirstAndCancelKeepsEverything)
{
    makeUnsavedPair();
    const int morph = firstFactoryMorph();
    // The fingerprint and the number of undo steps are taken after the pair is made, so any trace
    // that a cancelled question leaves on the sounds or the undo stack shows against them.
    const auto before = processor.presetManager.getStateFingerprint();
    const auto undoSteps = processor.undoStack.size();

    editor->handlePresetMenuResult (morph + 1, {});
    ASSERT_EQ (shownMenus.size(), 1u);
    const auto ask = entriesOf (shownMenus[0]);
    ASSERT_EQ (ask.size(), 3u);
    EXPECT_TRUE (ask[0].header);
    EXPECT_EQ (ask[0].text, "A morph preset replaces sound A and sound B");
    EXPECT_EQ (ask[1].text, "Replace both sounds");
    EXPECT_EQ (ask[1].id, 1);
    EXPECT_EQ (ask[2].text, "Cancel");
    EXPECT_EQ (ask[2].id, 2);

    // Cancel has an id of its own, 2, and must act like no choice at all: same fingerprint, no new
    // undo step.
    pendingResults[0] (2);
    EXPECT_EQ (processor.presetManager.getStateFingerprint(), before);
    EXPECT_EQ (processor.undoStack.size(), undoSteps);

    // Asking a second time must bring the question again, since cancelling has neither saved the
    // pair nor settled anything. Replacing both sounds then counts as a single undo step.
    editor->handlePresetMenuResult (morph + 1, {});
    ASSERT_EQ (pendingResults.size(), 2u);
    pendingResults[1] (1);
    EXPECT_EQ (processor.presetManager.getPresetName(), presets::getFactoryPresetName (morph));
    EXPECT_EQ (processor.undoStack.size(), undoSteps + 1);
}

TEST_F (EditorMenusTest, SoundPresetsAndAMorphWithoutAnOtherSoundLoadAtOnce)
{
    makeUnsavedPair();
    const int sound = firstFactorySound();
    const auto undoSteps = processor.undoStack.size();
    // A sound preset replaces just the edited sound, so it loads without a question even though an
    // unsaved pair exists.
    editor->handlePresetMenuResult (sound + 1, {});
    EXPECT_TRUE (shownMenus.empty());
    EXPECT_EQ (processor.presetManager.getPresetName(), presets::getFactoryPresetName (sound));
    EXPECT_EQ (processor.undoStack.size(), undoSteps + 1);

    // The fixture's processor already holds an other sound, so the second half needs a new one.
    // The editor is declared after its processor and is therefore destroyed before it.
    KorvalenProcessor fresh;
    KorvalenEditor other (fresh);
    // The callback is dropped because no menu is expected here; one that did open would still be
    // recorded and fail the check below.
    other.menuLauncherForTesting = [this] (const juce::PopupMenu& menu, std::function<void (int)>) { shownMenus.push_back (menu); };
    ASSERT_FALSE (fresh.presetManager.hasUnsavedMorph());
    const int morph = firstFactoryMorph();
    other.handlePresetMenuResult (morph + 1, {});
    EXPECT_TRUE (shownMenus.empty());
    EXPECT_EQ (fresh.presetManager.getPresetName(), presets::getFactoryPresetName (morph));
}

TEST_F (EditorMenusTest, TheAutoAndSettingsMenusOpenThroughTheWindowsLauncher)
{
    editor->showMorphAutoMenu();
    ASSERT_EQ (shownMenus.size(), 1u);
    EXPECT_TRUE (entriesOf (shownMenus[0])[0].text.startsWith ("Auto: sound A at "));

    editor->showSettingsMenu();
    ASSERT_EQ (shownMenus.size(), 2u);
    const auto settings = entriesOf (shownMenus[1]);
    ASSERT_NE (find (settings, "Manual"), nullptr);
    EXPECT_NE (find (settings, "Window Size"), nullptr);
}

// The menu opened for real, inside the window: its items sit on paper and their text is Jost's.
TEST_F (EditorMenusTest, TheAutoMenuIsDrawnOnPaperInJost)
{
    // An empty launcher lets the editor open the real JUCE menu, which the recorded copies cannot
    // stand in for when the drawing itself is tested.
    editor->menuLauncherForTesting = {};
    editor->setWindowScale (1.5f, false);
    editor->showMorphAutoMenu();

    juce::Component* window = nullptr;
    // JUCE names its menu windows "menu". The window is looked for among the surface's own
    // children, so a menu opened as a separate desktop window would not be found.
    for (auto* child : editor->surface.getChildren())
        if (child->getName() == "menu")
            window = child;
    ASSERT_NE (window, nullptr) << "the menu opens inside the scaled surface";

    // Header, items 1 and 2, a separator, items 3 to 6: item 3 "One bar later (bar 2)" is the fifth row.
    ASSERT_GE (window->getNumChildComponents(), 5);
    // Children count from 0, so the fifth row is child 4. Its bounds are in the window's
    // coordinates, the same as those of the snapshot it is cut from.
    const auto image = tolvane::testing::snapshotOf (*window).getClippedImage (window->getChildComponent (4)->getBounds());
    const auto text = juce::String ("One bar later (bar 2)");

    // Four pixels from the right edge at half height lies beyond the text, so the plain background
    // shows there.
    EXPECT_EQ (argbAt (image, image.getWidth() - 4, image.getHeight() / 2), theme::paper);
    const auto ink = tolvane::testing::inkBounds (image, image.getBounds(), juce::Colour (theme::ink), 120);
    ASSERT_FALSE (ink.isEmpty());

    // The same item drawn by the window's look (Jost Book) and by JUCE's own (the system sans).
    const auto itemDrawnBy = [&] (juce::LookAndFeel& lf)
    {
        juce::Image expected (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
        juce::Graphics g (expected);
        g.fillAll (theme::colour (theme::paper));
        // The flags say: no separator, active, not highlighted, not ticked, no sub-menu. They have
        // to match the state of the real row, or the ink would differ for reasons other than the
        // font.
        lf.drawPopupMenuItem (g, expected.getBounds(), false, true, false, false, false, text, {}, nullptr, nullptr);
        return tolvane::testing::inkBounds (expected, expected.getBounds(), juce::Colour (theme::ink), 120);
    };
    ui::Look look (riso.get());
    juce::LookAndFeel_V4 plain;
    // JUCE's own look would write in its default colour, which the search for ink might not find.
    // With the same ink colour the two drawings differ by font alone.
    plain.setColour (juce::PopupMenu::textColourId, juce::Colour (theme::ink));
    const auto jost = itemDrawnBy (look), system = itemDrawnBy (plain);
    // A guard for the comparison that follows: if both fonts gave nearly the same width, matching
    // the expected bounds would not tell which one was used.
    ASSERT_GT (std::abs (jost.getWidth() - system.getWidth()), 4);
    EXPECT_EQ (ink, jost);
    // A real menu stays open until it is dismissed, so it is closed here before the fixture takes
    // the editor away.
    juce::PopupMenu::dismissAllActiveMenus();
}

// Jost has no arrows: the font loader draws them in its proportions. The same Jost faces without
// the loader's arrows take them from the system sans, which draws other pixels (or, on a machine
// without fonts, none at all). The window must show the loader's at every scale.
std::unique_ptr<theme::Riso> jostFaces (bool withDrawnArrows)
{
    const auto face = [withDrawnArrows] (const char* resource)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (resource, size);
        // A resource that is not found gives a null pointer or a size of 0, and both end up as
        // zero bytes, so a negative or stale size never reaches the loader. The test checks the
        // resulting faces for null.
        const auto bytes = data != nullptr && size > 0 ? (size_t) size : 0;
        return tolvane::fonts::loadTypeface (data, bytes, withDrawnArrows ? tolvane::fonts::drawnArrows (data, bytes)
                                                                          : tolvane::fonts::OwnGlyph());
    };
    return std::make_unique<theme::Riso> (face ("Jost400Book_ttf"), face ("Jost500Medium_ttf"), face ("Jost600Semi_ttf"));
}

// What `paint` draws in the coordinates of `inside`, placed and scaled as the editor shows it.
juce::Image drawnWhereShown (juce::Component& editor, juce::Component& inside, const std::function<void (juce::Graphics&)>& paint)
{
    // JUCE keeps drawn glyphs by the font's name, not its typeface: both faces are called Jost.
    juce::Typeface::clearTypefaceCache();
    // The image has the size of the whole editor, not of the component, so its pixels can be
    // compared with an editor snapshot at the same coordinates.
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    const auto area = editor.getLocalArea (&inside, inside.getLocalBounds().toFloat());
    // The scale comes from the widths alone: a component 400 wide that covers 800 editor pixels is
    // drawn at 2. This assumes the same scale in both directions. Scaling has to come before the
    // translation, because the position is already in editor pixels.
    g.addTransform (juce::AffineTransform::scale (area.getWidth() / (float) inside.getWidth()).translated (area.getPosition()));
    paint (g);
    return image;
}

juce::Image snapshotWithFreshGlyphs (juce::Component& editor)
{
    // The reference drawings leave glyphs in the cache under the same font name. Without clearing
    // it, the snapshot could show their arrows instead of those of the editor's own typeface.
    juce::Typeface::clearTypefaceCache();
    return tolvane::testing::snapshotOf (editor);
}

// Counts the pixels of the area whose colours lie more than 30 apart, so slight differences in
// smoothing do not count. Both images must share one coordinate system, as the area is applied to
// each unchanged; its right and bottom edges are exclusive.
int clearlyDifferentPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += tolvane::testing::colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 30 ? 1 : 0;
    return count;
}

// Each comparison has two parts: first the two reference drawings must differ visibly, then the
// editor's own pixels must match the one with the loader's arrows. Without the first part the
// second could pass with either arrow.
TEST_F (EditorMenusTest, ArrowsInTheLineAndTheMenuHeaderAreTheLoadersJostAtEveryScale)
{
    const auto drawn = jostFaces (true), fromSystem = jostFaces (false);
    ASSERT_NE (drawn->book, nullptr);
    ASSERT_NE (fromSystem->semi, nullptr);
    // 0x2192 is the right arrow. If the bare Jost faces had a glyph for it, both sets would draw
    // the same and the test would have nothing to compare.
    ASSERT_FALSE (tolvane::fonts::drawsItself (*fromSystem->book, 0x2192)) << "the faces without arrows leave them to the system";

    // A category's sub-menu with its morph presets under the header.
    const juce::PopupMenu* category = nullptr;
    // Kept in a variable for the whole test because category points at a sub-menu inside it.
    const auto presetMenu = editor->makePresetMenu ({});
    for (const auto& entry : entriesOf (presetMenu))
    {
        if (entry.sub == nullptr || category != nullptr)
            continue;
        const auto items = entriesOf (*entry.sub);
        for (const auto& item : items)
            if (item.header && item.text == arrowHeader)
                category = entry.sub;
    }
    ASSERT_NE (category, nullptr);

    // A swap between the neighbours filter and echo takes the line while it lasts.
    const std::array<int, 8> order { tapeModule, squashModule, filterModule, echoModule,
                                     phaseModule, rotorModule, spaceModule, panModule };
    setPlain ("order", (float) encodeOrder (order.data()));
    // A reference to the value the info line reports, so the test can set a swap in progress
    // without having to run any audio.
    auto& swap = processor.engine.readout.swapPosition;

    // A swap position to set and the text the line must then show. The value -1 stands for no
    // swap, in which case the line shows the way from in to out.
    struct Line
    {
        int swapPosition;
        juce::String shows;
    };
    const Line lines[] = { { -1, juce::String::fromUTF8 ("in \xe2\x86\x92 out") },
                           { 2, juce::String::fromUTF8 ("Filter \xe2\x86\x94 Echo") } };

    editor->menuLauncherForTesting = {};
    for (const float scale : { 0.75f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        editor->setWindowScale (scale, false);
        tolvane::testing::pump (30);

        for (const auto& line : lines)
        {
            SCOPED_TRACE (line.shows);
            swap = line.swapPosition;
            // The line does not follow the readout by itself within this test; the refresh carries
            // the new swap position into its status, which is checked before any pixels are
            // compared.
            editor->refresh();
            auto& info = editor->infoLine;
            ASSERT_TRUE (info.getStatus().contains (line.shows)) << info.getStatus();

            const auto paintedWith = [&] (const theme::Riso& faces)
            {
                return drawnWhereShown (*editor, info, [&] (juce::Graphics& g)
                {
                    // A second info line with the same size and status but the given faces. The
                    // editor's own line keeps the faces it was made with, so it cannot draw the
                    // reference.
                    ui::InfoLine same (&faces, processor);
                    same.setSize (info.getWidth(), info.getHeight());
                    same.setStatus (info.getStatus(), info.isStatusActive());
                    same.paintEntireComponent (g, false);
                });
            };
            // The text's part of the line; the squash readout to its right follows the sound.
            const auto text = editor->getLocalArea (&info, juce::Rectangle<float> (28.0f, 2.0f, (float) info.getWidth() - 180.0f,
                                                                                   (float) info.getHeight() - 4.0f))
                                  .getSmallestIntegerContainer();
            const auto withDrawn = paintedWith (*drawn), withSystem = paintedWith (*fromSystem);
            ASSERT_GT (clearlyDifferentPixels (withDrawn, withSystem, text), 8) << "the two arrows can be told apart";
            EXPECT_EQ (clearlyDifferentPixels (snapshotWithFreshGlyphs (*editor), withDrawn, text), 0);
        }
        // Ends the swap, so the menu part and the next scale start from the resting state.
        swap = -1;

        // The header as the open menu draws it, against the window's look drawing it with either face.
        editor->launchMenu (*category, juce::PopupMenu::Options().withParentComponent (&editor->surface).withTargetComponent (&editor->presetStrip), {});
        juce::Component* window = nullptr;
        for (auto* child : editor->surface.getChildren())
            if (child->getName() == "menu" && child->isVisible())
                window = child;
        ASSERT_NE (window, nullptr);
        // JUCE draws a header as a component of its own inside the row, named by its text.
        juce::Component* headerComponent = nullptr;
        for (auto* row : window->getChildren())
            if (auto* inside = row->getChildComponent (0); inside != nullptr && inside->getName() == arrowHeader)
                headerComponent = inside;
        ASSERT_NE (headerComponent, nullptr);
        auto& header = *headerComponent;

        const auto paintedWith = [&] (const theme::Riso& faces)
        {
            return drawnWhereShown (*editor, header, [&] (juce::Graphics& g)
            {
                ui::Look look (&faces);
                // The paper has to be painted first: text edges blend with what lies under them,
                // and on an empty image they would not match the header in the menu.
                g.fillAll (theme::colour (theme::paper));
                look.drawPopupMenuSectionHeaderWithOptions (g, header.getLocalBounds(), arrowHeader, {});
            });
        };
        // One pixel is taken off every side because at a scale such as 0.75 the row's edge can
        // fall inside a pixel and mix with its surroundings.
        const auto row = editor->getLocalArea (&header, header.getLocalBounds()).reduced (1);
        const auto withDrawn = paintedWith (*drawn), withSystem = paintedWith (*fromSystem);
        ASSERT_GT (clearlyDifferentPixels (withDrawn, withSystem, row), 8) << "the two arrows can be told apart";
        EXPECT_EQ (clearlyDifferentPixels (snapshotWithFreshGlyphs (*editor), withDrawn, row), 0);

        juce::PopupMenu::dismissAllActiveMenus();
        // Lets the dismissed window go before the next scale searches the surface for a menu by
        // the same name.
        tolvane::testing::pump (30);
    }
}

// A sound or morph preset file cut short, chosen from the menu, never loads, keeps the sound and is
// said on the surface.
TEST_F (EditorMenusTest, APresetFileCutShortIsRefusedAndSaidOnTheSurface)
{
    struct Case
    {
        const char* name;
        bool morph;
    };
    for (const auto& c : { Case { "Cut Sound", false }, Case { "Cut Morph", true } })
    {
        SCOPED_TRACE (c.name);
        auto& presets = processor.presetManager;
        // The file is written from program 4, and program 9 is chosen afterwards. A cut file that
        // loaded all the same would then change the values or the name; without the switch it
        // would bring back what is already there.
        processor.setCurrentProgram (4);
        ASSERT_TRUE (presetFolder().createDirectory());
        const auto file = presetFolder().getChildFile (juce::String (c.name) + ".krvnpreset");
        ASSERT_TRUE (c.morph ? presets.saveMorphPreset (file) : presets.saveSoundPreset (file));
        processor.setCurrentProgram (9);

        // The helper gets three callbacks: one tries to load and says whether it worked, one
        // describes the sound for a before and after comparison, and one takes the message that
        // was shown.
        tolvane::testing::expectEveryCutOfThePresetIsRefused (
            file,
            [&] (const juce::File&)
            {
                // The menu lists the folder as it is when it opens.
                const auto names = presets.getUserPresetNames();
                // The id is built from the name's place in the list just read, because the second
                // case finds the first case's file in the folder too. A load counts as done when
                // the current name has become the file's.
                editor->handlePresetMenuResult (KorvalenEditor::firstUserPresetId + names.indexOf (c.name), names);
                return presets.getPresetName() == c.name;
            },
            [this] { return tolvane::testing::parameterValuesOf (processor) + processor.presetManager.getPresetName(); },
            { [this] { return tolvane::testing::takeShownMessage (editor->message); }, "This preset could not be loaded." });
    }
}

// The user presets "A good", "B cut" (a sound preset file cut short) and "C good" (a sound, or a
// morph preset with morphAtTheEnd), of three different factory sounds; "A good" plays.
void writeGoodCutGood (KorvalenProcessor& processor, bool morphAtTheEnd)
{
    auto& presets = processor.presetManager;
    ASSERT_TRUE (presets.getPresetFolder().createDirectory());
    const char* const names[] = { "A good", "B cut", "C good" };
    for (int i = 0; i < 3; ++i)
    {
        // Gives the factory presets 2, 4 and 6, so each file holds another sound.
        presets.loadFactoryPreset (2 + 2 * i);
        const auto file = presets.getPresetFolder().getChildFile (juce::String (names[i]) + ".krvnpreset");
        ASSERT_TRUE (i == 2 && morphAtTheEnd ? presets.saveMorphPreset (file) : presets.saveSoundPreset (file));
    }
    const auto cut = presets.getUserPresetFile ("B cut");
    // Taking the last 20 characters leaves a file that exists and is listed but is incomplete. It
    // is cut after it was properly saved, so the missing end is the one thing wrong with it.
    ASSERT_TRUE (cut.replaceWithText (cut.loadFileAsString().dropLastCharacters (20)));
    ASSERT_TRUE (presets.loadUserPreset ("A good"));
}

// Good, cut, good among the user presets: an arrow of the strip passes over the cut one to the
// preset beyond it and says once that it could not be loaded; the next press goes on from there.
TEST_F (EditorMenusTest, TheArrowsPassOverAPresetThatCannotBeLoaded)
{
    writeGoodCutGood (processor, false);
    auto& strip = editor->presetStrip;
    // One release of the mouse on the strip, with the preset it must reach and the total number of
    // messages shown up to then.
    struct Press
    {
        float x; // where the strip is released: its previous or its next key
        juce::String reached;
        int saidSoFar;
    };
    const float next = (float) strip.getWidth() - 5.0f, previous = 5.0f;
    // The first press skips "B cut" and says so, reaching "C good". The second goes past the end
    // of the user presets to factory preset 0 with nothing to skip. The third comes back, and the
    // fourth skips "B cut" again on the way to "A good", which makes the second message.
    const Press presses[] = {
        { next, "C good", 1 },
        { next, presets::getFactoryPresetName (0), 1 },
        { previous, "C good", 1 },
        { previous, "A good", 2 },
    };
    for (const auto& press : presses)
    {
        strip.mouseUp (tolvane::testing::mouseAt (strip, { press.x, 14.0f }));
        EXPECT_EQ (processor.presetManager.getPresetName(), press.reached);
        EXPECT_EQ (messages.size(), press.saidSoFar) << press.reached;
        EXPECT_EQ (messages[messages.size() - 1], juce::String ("This preset could not be loaded."));
        // Closed between presses, so that each one starts without a message on the surface and a
        // new one has to be shown anew to be counted.
        editor->message.close();
    }
    EXPECT_TRUE (shownMenus.empty()) << "no sound pair to lose, nothing to ask";
}

// With a pair of sounds never saved, a step that passes over a cut file to a morph preset asks
// before that morph preset replaces both sounds: Cancel keeps all, the answer to go on loads it.
TEST_F (EditorMenusTest, AStepAsksAboutTheMorphPresetItPassesOnTo)
{
    writeGoodCutGood (processor, true);
    // The pair is made after the files are written and "A good" is loaded, since those steps save
    // and load sounds themselves. It changes the sound but not the name, so the strip still steps
    // from "A good".
    makeUnsavedPair();
    const auto pair = processor.presetManager.getStateFingerprint();
    auto& strip = editor->presetStrip;
    const auto pressNext = [&] { strip.mouseUp (tolvane::testing::mouseAt (strip, { (float) strip.getWidth() - 5.0f, 14.0f })); };

    pressNext();
    ASSERT_EQ (shownMenus.size(), 1u);
    const auto question = entriesOf (shownMenus.back());
    ASSERT_FALSE (question.empty());
    EXPECT_EQ (question[0].text, "A morph preset replaces sound A and sound B");
    pendingResults.back() (2);
    EXPECT_EQ (processor.presetManager.getPresetName(), "A good");
    EXPECT_EQ (processor.presetManager.getStateFingerprint(), pair);
    // The skipped file is not mentioned when the step is cancelled. The message comes with the
    // step that is carried through, so the two presses together give one message.
    EXPECT_TRUE (messages.isEmpty());

    pressNext();
    ASSERT_EQ (shownMenus.size(), 2u);
    pendingResults.back() (1);
    EXPECT_EQ (processor.presetManager.getPresetName(), "C good");
    EXPECT_FALSE (processor.presetManager.hasUnsavedMorph()) << "both sounds are the morph preset's";
    EXPECT_EQ (messages, juce::StringArray ("This preset could not be loaded."));
}

TEST_F (EditorMenusTest, AResultAfterTheEditorClosedDoesNothing)
{
    makeUnsavedPair();
    const auto before = processor.presetManager.getStateFingerprint();
    // Four menus are opened while the editor lives, and the callbacks are kept in this order: the
    // question about the pair, the module menu, the accidents menu and the slot menu.
    editor->handlePresetMenuResult (firstFactoryMorph() + 1, {});
    editor->showModuleMenu (krvn::echoModule);
    editor->showAccidentsMenu();
    editor->showSlotMenu();
    ASSERT_EQ (pendingResults.size(), 4u);
    // The processor belongs to the fixture and stays alive, so its fingerprint can still be read.
    // The callbacks have to notice for themselves that their editor is gone.
    editor.reset();
    // Each id is one that would change something with the editor open: replace both sounds, switch
    // the echo, set how often accidents come, switch the slot. An ignored id such as 0 would prove
    // nothing.
    pendingResults[0] (1);
    pendingResults[1] (1);
    pendingResults[2] (12);
    pendingResults[3] (2);
    EXPECT_EQ (processor.presetManager.getStateFingerprint(), before);
}

TEST_F (EditorMenusTest, PresetsThatCannotBeLoadedOrSavedSaySoAndKeepTheSound)
{
    saveUserPreset ("Gone Soon");
    // The names are read while the file still exists and used after it is deleted, like a menu
    // that was open while the folder changed.
    const auto names = processor.presetManager.getUserPresetNames();
    processor.presetManager.loadFactoryPreset (firstFactorySound());
    const auto name = processor.presetManager.getPresetName();
    const auto sound = processor.presetManager.getStateFingerprint();
    ASSERT_TRUE (presetFolder().getChildFile ("Gone Soon.krvnpreset").deleteFile());

    editor->handlePresetMenuResult (KorvalenEditor::firstUserPresetId, names);
    EXPECT_EQ (messages, juce::StringArray ("This preset could not be loaded."));
    EXPECT_EQ (processor.presetManager.getPresetName(), name);
    EXPECT_EQ (processor.presetManager.getStateFingerprint(), sound);

    // A file stands where the folder of the chosen file would have to be.
    const auto notAFolder = presetFolder().getChildFile ("plain file");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    // A plain file cannot have a child, so the folder for this path cannot be made and the save
    // fails. The current name must stay, as a preset takes its new name only from a save that
    // worked.
    editor->savePresetTo (notAFolder.getChildFile ("Blocked.krvnpreset"), false);
    EXPECT_EQ (messages.size(), 2);
    EXPECT_EQ (messages[1], "The preset could not be saved.");
    EXPECT_EQ (processor.presetManager.getPresetName(), name);

    // With no preset folder at all there is nothing to offer a dialog in.
    processor.presetManager.setPresetFolder ({});
    editor->showSavePresetDialog (false);
    EXPECT_EQ (editor->fileChooser, nullptr);
    EXPECT_EQ (messages.size(), 3);
    EXPECT_EQ (messages[2], "The preset could not be saved.");
}

TEST_F (EditorMenusTest, SaveDialogsStartAtTheLegalNameInTheMadePresetFolder)
{
    // The name holds a slash, a colon and a question mark, which JUCE's createLegalFileName
    // removes, so the dialog starts at "NightDay A.krvnpreset".
    processor.presetManager.setPresetName ("Night/Day: A?");
    ASSERT_FALSE (presetFolder().exists());

    std::vector<int> flags;
    std::vector<std::function<void (const juce::File&)>> completions;
    // Stands in for the system dialog: it keeps the flags and the completion, and the test later
    // calls the completion with a file as if the user had chosen it.
    tolvane::platform::setChooserLauncherForTesting ([&] (juce::FileChooser&, int f, std::function<void (const juce::File&)> done) {
        flags.push_back (f);
        completions.push_back (std::move (done));
    });

    const std::pair<bool, const char*> cases[] = { { false, "Save preset" }, { true, "Save morph preset (sound A and sound B)" } };
    for (const auto& [morph, title] : cases)
    {
        editor->showSavePresetDialog (morph);
        EXPECT_TRUE (presetFolder().isDirectory());
        const auto description = tolvane::platform::describeChooser (editor->fileChooser.get());
        ASSERT_TRUE (description.has_value());
        EXPECT_EQ (description->title, title);
        EXPECT_EQ (description->pattern, "*.krvnpreset");
        EXPECT_EQ (description->start, presetFolder().getChildFile (juce::File::createLegalFileName ("Night/Day: A?") + ".krvnpreset"));
    }
    ASSERT_EQ (flags.size(), 2u);
    EXPECT_EQ (flags[0], juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                             | juce::FileBrowserComponent::warnAboutOverwriting);

    // Saving is no undo step; the preset is named after the file.
    const auto undoSteps = processor.undoStack.size();
    // The first completion runs after the second dialog has been opened, so each must remember by
    // itself whether it saves one sound or the pair.
    completions[0] (presetFolder().getChildFile ("Chosen.krvnpreset"));
    EXPECT_TRUE (presetFolder().getChildFile ("Chosen.krvnpreset").existsAsFile());
    EXPECT_EQ (processor.presetManager.getPresetName(), "Chosen");
    EXPECT_FALSE (processor.presetManager.isUserMorphPreset ("Chosen"));
    completions[1] (presetFolder().getChildFile ("Pair.krvnpreset"));
    EXPECT_TRUE (processor.presetManager.isUserMorphPreset ("Pair"));
    EXPECT_EQ (processor.undoStack.size(), undoSteps);

    // An empty file is what a cancelled chooser returns. It must neither save anything nor count
    // as a failure worth a message.
    completions[0] (juce::File()); // cancelled
    EXPECT_TRUE (messages.isEmpty());
}

TEST_F (EditorMenusTest, ShowPresetFolderMakesItAndHandsItToTheOpener)
{
    std::vector<juce::File> opened;
    tolvane::platform::setFileOpenerForTesting ([&] (const juce::File& f) { opened.push_back (f); return true; });
    ASSERT_FALSE (presetFolder().exists());
    editor->handlePresetMenuResult (2001, {});
    EXPECT_TRUE (presetFolder().isDirectory());
    // The folder did not exist before, so this shows both that it is made first and that the
    // opener is called exactly once.
    EXPECT_EQ (opened, std::vector<juce::File> { presetFolder() });
    EXPECT_TRUE (messages.isEmpty());

    tolvane::platform::setFileOpenerForTesting ([] (const juce::File&) { return false; });
    editor->handlePresetMenuResult (2001, {});
    EXPECT_TRUE (messages.isEmpty()) << "the opener answers later";
    // The opener's failure reaches the editor through the message loop, so the text appears only
    // after that has run for a moment.
    tolvane::testing::pump (50);
    EXPECT_EQ (messages, juce::StringArray ("The preset folder could not be opened."));
}

TEST_F (EditorMenusTest, ModuleMenuMovesOnlyWhereThereIsANeighbour)
{
    // The usual order starts with tape and ends with pan.
    const std::tuple<int, bool, bool> cases[] = { { krvn::tapeModule, false, true },
                                                  { krvn::panModule, true, false },
                                                  { krvn::filterModule, true, true } };
    // The first module has no left neighbour and the last no right one, so one move is disabled in
    // each case; filter, which stands between others, can go both ways.
    for (const auto& [module, left, right] : cases)
    {
        const auto entries = entriesOf (editor->makeModuleMenu (editor->readModuleMenuState (module)));
        EXPECT_EQ (find (entries, "Move left in the chain")->enabled, left) << module;
        EXPECT_EQ (find (entries, "Move right in the chain")->enabled, right) << module;
        EXPECT_EQ (entries[0].text, editor->chainList.getRow (module).getDisplayName());
    }

    const auto undoSteps = processor.undoStack.size();
    // Result 40 moves left and 41 moves right. Filter is module 3 and trades places with module 1
    // before it: 0 1 3 2 becomes 0 3 1 2, and the rest stays.
    editor->handleModuleMenuResult (editor->readModuleMenuState (krvn::filterModule), 40);
    const int expected[] = { 0, 3, 1, 2, 7, 4, 5, 6 };
    EXPECT_EQ (juce::roundToInt (plain ("order")), encodeOrder (expected));
    EXPECT_EQ (processor.undoStack.size(), undoSteps + 1);

    // JUCE reports 0 when a menu is closed without a choice, and that must not add an undo step.
    editor->handleModuleMenuResult (editor->readModuleMenuState (krvn::filterModule), 0);
    EXPECT_EQ (processor.undoStack.size(), undoSteps + 1);

    // Opened with filter second; by the choice the chain has it last: it moves from where it is.
    const auto opened = editor->readModuleMenuState (krvn::filterModule);
    const int filterLast[] = { 0, 1, 2, 7, 4, 5, 6, 3 };
    setPlain ("order", (float) encodeOrder (filterLast));
    editor->handleModuleMenuResult (opened, 40);
    const int movedLeft[] = { 0, 1, 2, 7, 4, 5, 3, 6 };
    EXPECT_EQ (juce::roundToInt (plain ("order")), encodeOrder (movedLeft));
    // Pan is already last here. The menu would have the item disabled, but the handler must also
    // cope with the result by itself and leave the order as it is.
    editor->handleModuleMenuResult (editor->readModuleMenuState (krvn::panModule), 41);
    EXPECT_EQ (juce::roundToInt (plain ("order")), encodeOrder (movedLeft));
}

TEST_F (EditorMenusTest, ModuleMenuKindItemsAndTheSwitchAsItWasAtOpening)
{
    setPlain ("echoOn", 1.0f);
    const auto state = editor->readModuleMenuState (krvn::echoModule);
    const auto entries = entriesOf (editor->makeModuleMenu (state));
    ASSERT_NE (find (entries, "Switch off"), nullptr);
    for (const char* text : { "Ping-Pong", "Autopan", "Mono" })
        EXPECT_NE (find (entries, text), nullptr) << text;

    // The echo goes off and on again between opening the menu and choosing. The item read "Switch
    // off" when it was opened, and that is what choosing it must do.
    setPlain ("echoOn", 0.0f);
    setPlain ("echoOn", 1.0f);
    editor->handleModuleMenuResult (state, 1);
    EXPECT_EQ (plain ("echoOn"), 0.0f);
    // The last digit of these ids is the value that gets set: 32 gives echoStereo 2, 25 gives
    // filterRate 5 and 11 gives phaseType 1.
    editor->handleModuleMenuResult (state, 32);
    EXPECT_EQ (plain ("echoStereo"), 2.0f);

    const auto filter = entriesOf (editor->makeModuleMenu (editor->readModuleMenuState (krvn::filterModule)));
    // The sweep title is a section header, which find leaves out, so it is searched for directly.
    EXPECT_NE (std::find_if (filter.begin(), filter.end(), [] (const Entry& e) { return e.header && e.text == "Sweep (Move to the right)"; }),
               filter.end());
    EXPECT_NE (find (filter, "Once in 1/4 bar"), nullptr);
    EXPECT_EQ (find (filter, "Once in 32 bars")->id, 27);
    editor->handleModuleMenuResult (editor->readModuleMenuState (krvn::filterModule), 25);
    EXPECT_EQ (plain ("filterRate"), 5.0f);

    const auto phase = entriesOf (editor->makeModuleMenu (editor->readModuleMenuState (krvn::phaseModule)));
    EXPECT_NE (find (phase, "Phaser (six stages)"), nullptr);
    editor->handleModuleMenuResult (editor->readModuleMenuState (krvn::phaseModule), 11);
    EXPECT_EQ (plain ("phaseType"), 1.0f);
    // The menu is built again because ticks are fixed when a menu is made; an older one would
    // still show the previous type.
    EXPECT_TRUE (find (entriesOf (editor->makeModuleMenu (editor->readModuleMenuState (krvn::phaseModule))), "Flanger")->ticked);
}

TEST_F (EditorMenusTest, SlotMenuWhileBIsEditedCopiesBAndSwitchesToA)
{
    EXPECT_EQ (find (entriesOf (editor->makeSlotMenu()), "Copy A to B")->id, 1);
    EXPECT_EQ (find (entriesOf (editor->makeSlotMenu()), "Switch to B")->id, 2);

    editor->handleSlotMenuResult (2);
    ASSERT_EQ (processor.presetManager.getSlot(), 1);
    // Switching the slot also moves the morph to that sound's end, 1 for B and 0 for A, so what is
    // heard is what is being edited.
    EXPECT_EQ (plain ("morph"), 1.0f);
    // Changes B alone while it is edited, giving it a value that can be recognised in A after the
    // copy.
    setPlain ("tapeDrive", 0.77f);

    const auto entries = entriesOf (editor->makeSlotMenu());
    EXPECT_EQ (find (entries, "Copy B to A")->id, 1);
    EXPECT_EQ (find (entries, "Switch to A")->id, 2);

    const auto undoSteps = processor.undoStack.size();
    editor->handleSlotMenuResult (1);
    EXPECT_EQ (processor.undoStack.size(), undoSteps + 1);
    editor->handleSlotMenuResult (2);
    EXPECT_EQ (processor.presetManager.getSlot(), 0);
    EXPECT_EQ (plain ("morph"), 0.0f);
    EXPECT_NEAR (plain ("tapeDrive"), 0.77f, 1.0e-4f); // A got B's copy
}

TEST_F (EditorMenusTest, AccidentsMenuUndoRedoAndHowOften)
{
    auto entries = entriesOf (editor->makeAccidentsMenu());
    EXPECT_FALSE (find (entries, "Undo")->enabled);
    EXPECT_FALSE (find (entries, "Redo")->enabled);
    // The chain is already in the usual order at the start, so the item has nothing to do and is
    // disabled.
    EXPECT_FALSE (find (entries, "Chain in the usual order")->enabled);

    // The order of the cases sets up the undo further down: 0 and then 1 are set last, so one undo
    // must go from 1 back to 0.
    const std::pair<int, float> cases[] = { { 12, 2.0f }, { 10, 0.0f }, { 11, 1.0f } };
    for (const auto& [id, value] : cases)
    {
        editor->handleAccidentsMenuResult (id);
        EXPECT_EQ (plain ("accidents"), value) << id;
    }
    entries = entriesOf (editor->makeAccidentsMenu());
    EXPECT_TRUE (find (entries, "Undo")->enabled);
    EXPECT_TRUE (find (entries, "Rare (with Kaputt)")->ticked);

    const auto undoSteps = processor.undoStack.size();
    // Result 60 undoes and 61 redoes. Undo moves one step over to the redo stack and redo brings
    // it back, so the undo stack ends at the size it had.
    editor->handleAccidentsMenuResult (60);
    EXPECT_EQ (plain ("accidents"), 0.0f);
    EXPECT_EQ (processor.undoStack.size(), undoSteps - 1);
    EXPECT_EQ (processor.redoStack.size(), 1u);
    editor->handleAccidentsMenuResult (61);
    EXPECT_EQ (plain ("accidents"), 1.0f);
    EXPECT_EQ (processor.undoStack.size(), undoSteps);
    EXPECT_TRUE (processor.redoStack.empty());

    // The same id switches all modules off and later brings them back. Only the item's text
    // changes, which shows that the menu knows the earlier state.
    editor->handleAccidentsMenuResult (22);
    EXPECT_TRUE (editor->allModulesAre (false));
    entries = entriesOf (editor->makeAccidentsMenu());
    EXPECT_EQ (find (entries, "All modules as before")->id, 22);
    EXPECT_EQ (processor.undoStack.size(), undoSteps + 1);
}

// Adds the manual embedded in the binary as the reference that exported files are compared with.
struct ManualExportTest : EditorMenusTest
{
    ManualExportTest()
    {
        int size = 0;
        data = BinaryData::getNamedResource ("KorvalenManual_pdf", size);
        bytes = (size_t) size;
    }

    juce::File privateCopy() const { return tolvane::platform::privateTempFolder ("Tolvane").getChildFile ("Korvalen 1.0 Manual.pdf"); }

    // True only for a file that can be read and has the same size and bytes. The size is compared
    // first, so memcmp never runs past the end of the shorter block.
    bool holdsManual (const juce::File& file) const
    {
        juce::MemoryBlock content;
        return file.loadFileAsData (content) && content.getSize() == bytes && std::memcmp (content.getData(), data, bytes) == 0;
    }

    // Points into the embedded resource and is not owned. It stays null with a size of 0 if there
    // is no such resource, which the first test below checks.
    const char* data = nullptr;
    size_t bytes = 0;
};

TEST_F (ManualExportTest, TheViewerGetsOurOwnBytesFromThePrivateFolder)
{
    ASSERT_NE (data, nullptr);
    ASSERT_GT (bytes, 1000u);
    EXPECT_EQ (juce::String (data, 5), "%PDF-");

    // A stale copy of the same size but other bytes, and a file planted in the shared folder.
    juce::MemoryBlock stale (bytes, true);
    ASSERT_TRUE (privateCopy().getParentDirectory().createDirectory());
    ASSERT_TRUE (privateCopy().replaceWithData (stale.getData(), stale.getSize()));
    const auto planted = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Korvalen 1.0 Manual.pdf");
    ASSERT_TRUE (planted.replaceWithText ("not ours"));

    std::vector<juce::File> opened;
    bool heldOurBytes = false;
    tolvane::platform::setFileOpenerForTesting ([&] (const juce::File& f) {
        opened.push_back (f);
        // Compared inside the opener, at the moment the viewer would receive the file, because
        // that is when the bytes have to be right.
        heldOurBytes = holdsManual (f);
        return true;
    });
    editor->exportManual();
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], privateCopy());
    EXPECT_TRUE (heldOurBytes);
    EXPECT_EQ (planted.loadFileAsString(), "not ours");
    EXPECT_EQ (editor->fileChooser, nullptr);
}

TEST_F (ManualExportTest, WhenNothingOpensItTheSaveDialogOffersTheManual)
{
    std::vector<juce::File> opened;
    tolvane::platform::setFileOpenerForTesting ([&] (const juce::File& f) { opened.push_back (f); return false; });
    int flags = 0;
    std::function<void (const juce::File&)> completion;
    tolvane::platform::setChooserLauncherForTesting ([&] (juce::FileChooser&, int f, std::function<void (const juce::File&)> done) {
        flags = f;
        completion = std::move (done);
    });

    editor->exportManual();
    // The failed opening is answered through the message loop, so the save dialog exists only
    // after it has run.
    tolvane::testing::pump (50);
    const auto description = tolvane::platform::describeChooser (editor->fileChooser.get());
    ASSERT_TRUE (description.has_value());
    EXPECT_EQ (description->title, "Save the Kor & Valen manual");
    EXPECT_EQ (description->pattern, "*.pdf");
    EXPECT_EQ (description->start.getFileName(), "Korvalen 1.0 Manual.pdf");
    // The sum of JUCE's saveMode (2), canSelectFiles (4) and warnAboutOverwriting (128), the same
    // flags as for the preset dialogs.
    EXPECT_EQ (flags, 134);
    ASSERT_TRUE (completion != nullptr);

    const auto chosen = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("kept.pdf");
    // After saving, the chosen file goes to the opener as well. That fails again here, but must
    // not lead to another dialog, or the user could never get out of the loop.
    completion (chosen);
    EXPECT_TRUE (holdsManual (chosen));
    EXPECT_EQ (opened.back(), chosen);
    EXPECT_EQ (opened.size(), 2u); // the failed private copy, then the saved one; no second dialog
}

TEST_F (ManualExportTest, TheBuiltManualIsAPdfThatReadsBack)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("manual.pdf");
    ASSERT_TRUE (file.replaceWithData (data, bytes));
    juce::ChildProcess pdfinfo;
    // Needs the pdfinfo program to be installed; if it cannot be started, the test fails here.
    ASSERT_TRUE (pdfinfo.start (juce::StringArray { "pdfinfo", file.getFullPathName() }));
    // Reading all the output waits for the process to finish, so the exit code asked for next is
    // final.
    const auto output = pdfinfo.readAllProcessOutput();
    EXPECT_EQ (pdfinfo.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("Pages:")) << output;
}

TEST_F (ManualExportTest, TheManualThroughTheSystemOpenerNeverHoldsTheWindow)
{
    tolvane::testing::expectManualReturnsAtOnceAndFallsBackToTheDialog ([this] { editor->exportManual(); });
}
} // namespace

TEST_F (EditorMenusTest, FailureLiesOnTheSurfaceInJostAtEveryScale)
{
    const auto book = theme::loadResourceTypeface ("Jost400Book_ttf");
    ASSERT_NE (book, nullptr);

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        editor->setWindowScale (scale, false);
        // The window is real but placed far out, at 5000, 5000, before it goes on the desktop.
        editor->setTopLeftPosition (5000, 5000);
        editor->addToDesktop (0);
        editor->setVisible (true);
        tolvane::testing::pump (30);

        // Without a preset folder the save dialog cannot open, which is a quick way to a real
        // failure message at each scale.
        processor.presetManager.setPresetFolder ({});
        editor->showSavePresetDialog (false);
        ASSERT_EQ (messages[messages.size() - 1], "The preset could not be saved.");
        EXPECT_EQ (editor->message.getParentComponent(), &editor->surface);
        tolvane::testing::expectMessageInWindow (*editor, editor->message, scale,
                                                 { theme::colour (theme::paper), theme::colour (theme::ink),
                                                   theme::font (book, 14.0f) },
                                                 "korvalen-message-" + juce::String (juce::roundToInt (scale * 100)));
        // Escape goes to the editor, not to the message, so this also checks that the key finds
        // its way to an open message and closes it.
        EXPECT_TRUE (tolvane::testing::pressKey (*editor, juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_FALSE (editor->message.isOpen());
        // Takes the window down so that the next scale gets a new one.
        editor->removeFromDesktop();
    }
}
