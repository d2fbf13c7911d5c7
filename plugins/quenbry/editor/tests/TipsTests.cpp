/*
 * Checks the help tips from their text to the drawn bubble. A key picks a table entry, formatTip
 * turns it into title, text and manual reference, and tips::Window finds the key for a component,
 * places the bubble and paints it. The fixture swaps in a fixed page index, so expected page
 * numbers do not depend on the embedded manual. The on/off setting is shared by the whole process
 * and cached after its first read, so tests call forgetTipsSettingForTesting to make the next
 * query read the file again.
 */
#include "plugins/quenbry/editor/Theme.h"
#include "plugins/quenbry/editor/Tips.h"
#include "plugins/quenbry/editor/TipsWindow.h"
#include "plugins/quenbry/editor/tests/EditorTestSupport.h"
#include "shared/decks/SettingsFile.h"

#include <gtest/gtest.h>

#include <set>

using namespace qnby;
using namespace qnby::testing;

namespace
{
// The index of an earlier, longer manual, with its own page numbers.
const char* const longerManualIndex = R"({
  "All controls at a glance": 27, "CHEEK and WEIGHT": 12, "Closing the hood and looks": 24,
  "Fog, room and chatter": 14, "Freeze, forget and tempo": 19, "Installation": 4,
  "Levels: IN, OUT and limit": 17, "Licences": 28, "Like the result? Keep it.": 20, "MIDI control": 23,
  "Presets, chance and undo": 21, "Quick start": 5, "Recipes": 25, "The key words": 3,
  "The spiral in detail": 7, "The transformations": 10, "The window at a glance": 6,
  "Transcript, voices and repeat": 13, "What is Quenbry?": 2, "What the transformations do": 11,
  "When does it answer?": 9, "When something goes wrong": 26, "halo: the floating space": 15 })";

const char* const spiralText = "Your memory: what you played in the last seconds. The newest sound is at the top, older "
                               "sound winds inwards. Click: answer now. Hold: freeze while held. Right-click: menu.";

struct TipsTest : qnby::testing::EditorFixture
{
    // Initialised before the constructor body runs, which passes its address on as the page index
    // in use.
    tips::ManualPages pages = tips::parseManualPages (longerManualIndex);

    TipsTest() { tips::setManualPagesForTesting (&pages); }
    ~TipsTest() override
    {
        // The destructor body runs before pages is destroyed, so the override is gone before the
        // map it points to.
        tips::setManualPagesForTesting (nullptr);
        // One test simulates a held mouse button through this global, which would otherwise
        // suppress tips in later tests.
        juce::ModifierKeys::currentModifiers = {};
    }
};

juce::String pdfPageText (const juce::File& pdf, int page)
{
    // Runs the external pdftotext tool on a single page, with "-" sending the text to standard
    // output. If the tool cannot be started the result is empty, and the caller's search for a
    // chapter title fails.
    juce::ChildProcess process;
    const juce::StringArray args { "pdftotext", "-f", juce::String (page), "-l", juce::String (page), pdf.getFullPathName(), "-" };
    if (! process.start (args))
        return {};
    return process.readAllProcessOutput();
}
} // namespace

TEST_F (TipsTest, ATipIsTitleTextAndTheManualPage)
{
    EXPECT_EQ (pages.size(), 23u);
    EXPECT_EQ (tips::formatTip ("spiral"),
               juce::String ("The spiral\n") + spiralText + "\n" + utf8 ("Manual: The spiral in detail \xc2\xb7 p. 7"));
    // Unknown keys give an empty tip, and keys are case-sensitive: "Spiral" is not "spiral".
    EXPECT_EQ (tips::formatTip (""), "");
    EXPECT_EQ (tips::formatTip ("Spiral"), "");
    EXPECT_EQ (tips::formatTip ("stretchHalf"),
               utf8 ("\xc2\xbd\xc3\x97\nHalf speed: the snippet lasts twice as long.\nManual: What the transformations do \xc2\xb7 p. 11"));
}

TEST_F (TipsTest, AnIndexThatIsNoObjectDropsThePages)
{
    // The cases mix malformed JSON with valid JSON of another kind, such as an array, a number and
    // a string.
    for (const char* broken : { "[]", "{", "", "7", "\"x\"" })
    {
        auto empty = tips::parseManualPages (broken);
        EXPECT_TRUE (empty.empty()) << broken;
        tips::setManualPagesForTesting (&empty);
        // Without a page number the tip still names its chapter and just leaves out the "p." part.
        EXPECT_TRUE (tips::formatTip ("spiral").endsWith ("\nManual: The spiral in detail")) << broken;
    }
}

TEST_F (TipsTest, TheTableHasEveryKeyOnceAndEveryTopicInTheIndex)
{
    const auto& table = tips::getTipTable();
    ASSERT_EQ (table.size(), 61u);
    EXPECT_STREQ (table.front().key, "spiral");
    EXPECT_STREQ (table.back().key, "presetSave");
    // The literal is split because a hex escape takes every hex digit that follows, so the 8 would
    // be read as part of the last byte.
    EXPECT_STREQ (table[33].title, "\xe2\x88\x92" "8ve");

    std::set<juce::String> keys;
    for (const auto& entry : table)
    {
        // insert reports false in second when the key is already in the set, which exposes a
        // duplicate.
        EXPECT_TRUE (keys.insert (entry.key).second) << entry.key;
        EXPECT_EQ (pages.count (utf8 (entry.topic)), 1u) << entry.topic;
        // Topics are the join between table and index, so each must match a chapter title exactly,
        // in the embedded index as well as in the fixture's.
        EXPECT_EQ (tips::loadManualPages().count (utf8 (entry.topic)), 1u) << entry.topic;
    }
}

TEST_F (TipsTest, TheEmbeddedIndexPointsAtEachChapterOfTheEmbeddedManual)
{
    int size = 0;
    const auto* data = theme::getNamedResource ("QuenbryManual_pdf", size);
    ASSERT_NE (data, nullptr);
    const auto pdf = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("QuenbryManualTest.pdf");
    // pdftotext reads from a path, so the embedded bytes are first written to a temporary file.
    ASSERT_TRUE (pdf.replaceWithData (data, (size_t) size));

    const auto& embedded = tips::loadManualPages();
    ASSERT_EQ (embedded.size(), 23u);

    // The chapters follow in the order of the longer manual's pages.
    std::vector<std::pair<int, juce::String>> byOldPage;
    // Page and topic change places so that sorting goes by page: 2 "What is Quenbry?", 3 "The key
    // words", 4 "Installation", and so on.
    for (const auto& [topic, page] : pages)
        byOldPage.emplace_back (page, topic);
    std::sort (byOldPage.begin(), byOldPage.end());

    int previous = 0;
    for (const auto& [oldPage, topic] : byOldPage)
    {
        ASSERT_EQ (embedded.count (topic), 1u) << topic;
        const auto page = embedded.at (topic);
        // Strictly greater, so two chapters may not share a page, and the first must be on page 1
        // or later.
        EXPECT_GT (page, previous) << topic;
        previous = page;
        EXPECT_TRUE (pdfPageText (pdf, page).contains (topic)) << topic << " on page " << page;
    }
    pdf.deleteFile();
}

TEST_F (TipsTest, KeysComeFromTheProviderThenFromTheNearestMarkedParent)
{
    juce::Component editor, row, slider, bare;
    editor.setBounds (0, 0, 400, 300);
    editor.addAndMakeVisible (row);
    row.addAndMakeVisible (slider);
    editor.addAndMakeVisible (bare);
    tips::attachTip (editor, "settings");
    tips::attachTip (row, "row.shuffle");

    tips::Window window (&editor);
    // The slider has no key of its own and takes the one from row.
    EXPECT_TRUE (window.getTipFor (slider).startsWith ("Shuffle\n"));
    // The editor's own key is never inherited: its areas speak through the provider.
    EXPECT_EQ (window.getTipFor (bare), "");

    window.keyProvider = [] (juce::Component&, juce::Point<int>) { return juce::String ("status"); };
    // The provider's answer beats the key inherited from row.
    EXPECT_TRUE (window.getTipFor (slider).startsWith ("Status line\n"));
    // An unknown key from the provider ends the search with no tip; it does not fall back to row.
    window.keyProvider = [] (juce::Component&, juce::Point<int>) { return juce::String ("nothing"); };
    EXPECT_EQ (window.getTipFor (slider), "");
    // With the provider gone the slider would show "Shuffle" again, so the empty result below
    // comes from the pressed button alone.
    window.keyProvider = nullptr;

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (window.getTipFor (slider), "");
}

TEST_F (TipsTest, TheBubbleStaysInsideTheWindowWithItsPointerAwayFromTheCorners)
{
    juce::Component editor;
    tips::Window window (&editor);
    const juce::Rectangle<int> area (0, 0, 1200, 640);
    const auto tip = tips::formatTip ("spiral");

    // boundsFor also updates what isArrowBelow and getArrowX report, so both must be read before
    // the next call.
    const auto middle = window.boundsFor (tip, { 600, 400 }, area);
    EXPECT_FALSE (window.isArrowBelow());
    EXPECT_LT (middle.getBottom(), 400);
    EXPECT_EQ (middle.getCentreX(), 600);

    const auto top = window.boundsFor (tip, { 600, 20 }, area);
    // True means the bubble sits under the mouse. At y 20 there is no room above, so its top goes
    // 14 pixels lower, to 34.
    EXPECT_TRUE (window.isArrowBelow());
    EXPECT_EQ (top.getY(), 20 + 14);

    for (const auto mouseX : { 1, 5, 1195, 1199 })
    {
        const auto side = window.boundsFor (tip, { mouseX, 400 }, area);
        // The bubble keeps 2 pixels from each side of the area, hence 1198 of 1200.
        EXPECT_GE (side.getX(), 2) << mouseX;
        EXPECT_LE (side.getRight(), 1198) << mouseX;
        // Arrow positions count from the bubble's left edge. Near a window edge the pointer stops
        // 23 pixels from the bubble's side instead of following the mouse.
        EXPECT_GE (window.getArrowX(), 23) << mouseX;
        EXPECT_LE (window.getArrowX(), side.getWidth() - 23) << mouseX;
    }

    for (const auto& entry : tips::getTipTable())
    {
        const auto bounds = window.boundsFor (tips::formatTip (entry.key), { 600, 400 }, area);
        EXPECT_GE (bounds.getWidth(), 166) << entry.key;
        EXPECT_LE (bounds.getWidth(), 316) << entry.key;
    }
    // A very short tip falls to the minimum width, the lower bound used in the loop above.
    EXPECT_EQ (window.boundsFor ("Undo\nBack.\nManual: x", { 600, 400 }, area).getWidth(), 166);
}

TEST_F (TipsTest, SwitchedOffInOneWindowTheTipsAreOffEverywhereAndStayOff)
{
    tips::forgetTipsSettingForTesting();
    EXPECT_TRUE (tips::areTipsEnabled()); // no file: on

    juce::Component first, second, control;
    second.addAndMakeVisible (control);
    tips::attachTip (control, "memory");
    tips::Window firstWindow (&first), secondWindow (&second);
    EXPECT_NE (secondWindow.getTipFor (control), "");

    // The call names no window, yet the tip in secondWindow disappears at once, because the
    // setting is shared.
    tips::setTipsEnabled (false);
    EXPECT_EQ (secondWindow.getTipFor (control), "");

    const auto file = getSettingsFile ("Quenbry");
    EXPECT_EQ (file, juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/Tolvane/Quenbry.settings"));
    ASSERT_TRUE (file.existsAsFile());
    // The fallback is true, so false can only come from a value stored in the file.
    EXPECT_FALSE (juce::PropertiesFile (file, tips::makeSettingsOptions()).getBoolValue ("tips", true));

    // Dropping the cached value imitates a new process: the answer now has to come from the file.
    tips::forgetTipsSettingForTesting();
    EXPECT_FALSE (tips::areTipsEnabled());
    tips::setTipsEnabled (true);
    tips::forgetTipsSettingForTesting();
    EXPECT_TRUE (tips::areTipsEnabled());
}

TEST_F (TipsTest, AFileWithTipsOffIsReadAtFirstUse)
{
    const auto file = getSettingsFile ("Quenbry");
    // The settings folder may not exist yet, and the file cannot be written without it.
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                       "  <VALUE name=\"tips\" val=\"0\"/>\n</PROPERTIES>\n"));
    tips::forgetTipsSettingForTesting();
    EXPECT_FALSE (tips::areTipsEnabled());

    file.deleteFile();
    EXPECT_FALSE (tips::areTipsEnabled()); // read once per process
    // Once the cache is dropped, the missing file counts as tips on.
    tips::forgetTipsSettingForTesting();
    EXPECT_TRUE (tips::areTipsEnabled());
}

TEST_F (TipsTest, TheBubbleIsDrawnInTheLookOfItsWindow)
{
    for (int look = 0; look < 3; ++look)
    {
        juce::Component editor;
        editor.setBounds (0, 0, 1200, 640);
        editor.getProperties().set ("qnbyLook", look);
        tips::Window window (&editor);
        const auto tip = tips::formatTip ("spiral");
        // Placed before displayTip, at the same mouse position that is passed below in screen
        // coordinates.
        window.setBounds (window.boundsFor (tip, { 300, 400 }, editor.getLocalBounds()));
        window.displayTip (editor.localPointToGlobal (juce::Point<int> (300, 400)), tip);
        // The pixel checks below expect the pointer at the bottom of the image, so the bubble has
        // to be above the mouse.
        ASSERT_FALSE (window.isArrowBelow());

        // Selects a different look on purpose, for example 0 when look is 2. Painting must pick
        // the look from the window again, or the colours below will not match.
        theme::currentLook = (look + 1) % 3;
        const auto image = snapshotOf (window);
        writeSnapshotForReview (window, "tip-look" + juce::String (look));
        const auto& p = theme::palette (look);
        const auto h = image.getHeight();
        EXPECT_TRUE (near (pixelAt (image, 12, h / 2), p[7], 3)) << look;   // inside, left of the text
        // The tolerance is wide because a thin line can blend with its surroundings, while the
        // fill is checked to within 3.
        EXPECT_TRUE (near (pixelAt (image, 8, h / 2), p[2], 40)) << look;   // the 1 px outline
        // The pointer hangs below the bubble at the mouse.
        const auto pointerX = window.getArrowX();
        EXPECT_TRUE (near (pixelAt (image, pointerX, h - 12), p[7], 3)) << look;
        // At the same height but 20 pixels to the side, the fill colour must be absent, which
        // shows that this strip holds only the narrow pointer and not the bubble's body.
        EXPECT_FALSE (near (pixelAt (image, pointerX + 20, h - 12), p[7], 3)) << look;
    }
}
