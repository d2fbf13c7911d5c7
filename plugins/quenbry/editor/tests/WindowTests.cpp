/*
 * Opens the complete editor window on the fixture's processor and checks it from the outside:
 * size, visible parts, layout, drawing, undo steps, menus, status text, transcript, presets,
 * manual export and messages. State lives in the processor, and an open window takes up changes
 * made there on a timer tick, so tests that change it pump the message loop before looking. Mouse
 * tests that concern undo or menus put the window on the desktop and press at window coordinates,
 * so that a press passes through the editor to the child under it. Tests that set state for a new
 * window do so before they call open().
 */
#include "plugins/quenbry/editor/Tips.h"
#include "plugins/quenbry/presets/QuenbryPresets.h"
#include "plugins/quenbry/editor/tests/EditorTestSupport.h"
#include "plugins/quenbry/tests/QuenbryTestSignals.h"
#include "shared/platform/DefaultApplication.h"
#include "shared/platform/Folders.h"
#include "shared/platform/ManualExport.h"
#include "shared/testing/CutPresetFiles.h"
#include "shared/testing/MessageChecks.h"
#include "shared/testing/StubOpener.h"

#include <gtest/gtest.h>

using namespace qnby;
using namespace qnby::testing;

namespace
{
const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");

struct WindowTest : EditorFixture
{
    CaughtMenus caught;
    // Empty until open() is called, so a test can first set the processor state that the window is
    // built from.
    std::unique_ptr<QuenbryEditor> editor;

    // The tips setting outlives a single window, so a value left by another test must not leak
    // into this one.
    WindowTest() { tips::forgetTipsSettingForTesting(); }
    ~WindowTest() override
    {
        // The window goes first, while the processor and the menu catcher still exist.
        editor.reset();
        // The file opener is global, and one test installs a function that holds a reference to a
        // local vector. It must not stay installed after that test.
        tolvane::platform::setFileOpenerForTesting ({});
    }

    // The new window is made before the old one is deleted, and every call replaces the window.
    // References and pointers taken from an earlier open() must not be used afterwards.
    QuenbryEditor& open()
    {
        editor.reset (static_cast<QuenbryEditor*> (processor.createEditor()));
        return *editor;
    }

    // The pointers belong to the current window, so call this after open() and ask again after the
    // next one.
    std::vector<juce::Component*> alwaysShown()
    {
        auto& e = *editor;
        return { &e.spiral, &e.hoodButton, &e.tipsChip, &e.levelRings, &e.limitChip, &e.pauseOnStopChip, &e.settingsButton };
    }
};

// Makes a plan of equal snippets laid end to end, in order and with no transform marked: with
// three positions, the last runs from 9600 to 14400. The count must fit the plan's fixed snippet
// storage.
qnby::dsp::ReplyPlan planOf (int positions)
{
    qnby::dsp::ReplyPlan plan;
    plan.count = positions;
    plan.cutCount = positions;
    for (int i = 0; i < positions; ++i)
    {
        plan.snippets[(size_t) i].index = i;
        plan.snippets[(size_t) i].start = i * 4800;
        plan.snippets[(size_t) i].end = (i + 1) * 4800;
    }
    return plan;
}
} // namespace

TEST_F (WindowTest, TheHoodDecidesTheSizeAndWhatShows)
{
    auto& e = open();
    EXPECT_EQ (e.getBounds().getWidth(), 1200);
    EXPECT_EQ (e.getHeight(), 640);
    ASSERT_EQ (e.getHoodComponents().size(), 23u);
    for (auto* c : e.getHoodComponents())
        EXPECT_TRUE (c->isVisible());
    EXPECT_TRUE (e.patienceSlider.isVisible());
    EXPECT_FALSE (e.faceCheekSlider.isVisible());
    EXPECT_FALSE (e.faceMixSlider.isVisible());
    EXPECT_EQ (e.hoodButton.getIcon(), "close");
    // The 34 parts are the 7 always shown, the 23 of the hood, two patience sliders and two face
    // sliders.
    EXPECT_EQ (e.getNumChildComponents(), 36); // the 34 parts, the message card and the tips window

    // Set before the window is made, since the window takes its starting size and its visible
    // parts from this flag.
    processor.hoodOpen = false;
    auto& closed = open();
    EXPECT_EQ (closed.getWidth(), 520);
    EXPECT_EQ (closed.getHeight(), 640);
    std::vector<juce::Component*> shown;
    for (auto* c : closed.getChildren())
        if (c->isVisible() && dynamic_cast<juce::TooltipWindow*> (c) == nullptr)
            shown.push_back (c);
    auto expected = alwaysShown();
    expected.push_back (&closed.faceCheekSlider);
    expected.push_back (&closed.faceMixSlider);
    // Both lists are sorted by address, so the comparison does not depend on the order in which
    // the children were added.
    std::sort (shown.begin(), shown.end());
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (shown, expected);
    EXPECT_EQ (closed.hoodButton.getIcon(), "open");
    EXPECT_EQ (closed.hoodButton.getProperties()["qnbyTip"].toString(), "open");

    closed.hoodButton.mouseUp (mouseAt (closed.hoodButton, { 16.0f, 16.0f }));
    // The button has to change the processor's flag as well as the window, since the next window
    // is built from that flag.
    EXPECT_TRUE (processor.hoodOpen.load());
    EXPECT_EQ (closed.getWidth(), 1200);
}

TEST_F (WindowTest, ChildrenSitWhereTheLayoutPutsThem)
{
    auto& e = open();
    struct Case
    {
        juce::Component* child;
        juce::Rectangle<int> bounds;
    };
    // The rows are stacked without a gap: row 0 starts at y 120 and row 4 at 120 + 4 * 50 = 320.
    // The rings reach 20 pixels above and below the spiral.
    const Case cases[] = {
        { &e.spiral, { 0, 90, 520, 480 } },         { &e.getRow (0), { 552, 120, 616, 50 } },
        { &e.getRow (4), { 552, 320, 616, 50 } },   { &e.presetBar, { 872, 598, 296, 28 } },
        { &e.levelRings, { 0, 70, 520, 520 } },     { &e.haloChip, { 641, 536, 42, 20 } },
        { &e.limitChip, { 457, 612, 49, 20 } },     { &e.pauseOnStopChip, { 344, 612, 105, 20 } },
        { &e.helpButton, { 1134, 30, 32, 32 } },    { &e.seedSlider, { 852, 33, 150, 26 } },
        { &e.voicesSwitch, { 1078, 95, 90, 21 } },  { &e.scaleSwitch, { 1032, 533, 136, 44 } },
        { &e.faceMixSlider, { 315, 565, 142, 48 } }, { &e.tipsChip, { 14, 33, 46, 26 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.child->getBounds(), c.bounds) << c.child->getProperties()["qnbyTip"].toString();
}

TEST_F (WindowTest, SyncFromTheHostSwapsThePatienceSlidersWithinATick)
{
    auto& e = open();
    setPlain ("sync", 1.0f);
    // The window notices the parameter on its timer, so the swap is not there straight after the
    // change.
    pump (80);
    EXPECT_FALSE (e.patienceSlider.isVisible());
    EXPECT_TRUE (e.patienceNoteSlider.isVisible());

    e.setHoodOpen (false);
    pump (80);
    // Sync is still on here. The closed hood wins and hides both sliders, the one for notes
    // included.
    EXPECT_FALSE (e.patienceSlider.isVisible());
    EXPECT_FALSE (e.patienceNoteSlider.isVisible());
}

TEST_F (WindowTest, TheLookIsClampedStoredAndKeptForTheNextWindow)
{
    auto& e = open();
    // There are three looks, 0 to 2, so 7 is held to 2 and -1 to 0. The processor stores the value
    // after clamping.
    e.setLook (7);
    EXPECT_EQ (processor.lookIndex.load(), 2);
    e.setLook (-1);
    EXPECT_EQ (processor.lookIndex.load(), 0);

    e.setLook (2);
    e.setHoodOpen (false);
    // A second window on the same processor has to start with the stored look and the stored hood
    // state.
    auto& again = open();
    EXPECT_EQ ((int) again.getProperties()["qnbyLook"], 2);
    EXPECT_EQ (again.getWidth(), 520);

    const auto image = snapshotOf (again);
    EXPECT_TRUE (near (pixelAt (image, 10, 300), juce::Colour (0xFF070B16)));
}

TEST_F (WindowTest, TheFaceAndThePanelAreDrawnInTheirColours)
{
    auto& e = open();
    theme::currentLook = 1; // the window's own look wins over whatever drew last
    const auto image = snapshotOf (e);
    writeSnapshotForReview (e, "window-ink");

    EXPECT_TRUE (near (pixelAt (image, 8, 300), juce::Colour (0xFFEFE9DE)));  // face
    EXPECT_TRUE (near (pixelAt (image, 1185, 300), juce::Colour (0xFFF4EFE6))); // panel
    EXPECT_TRUE (near (pixelAt (image, 520, 300), juce::Colour (0xFFD8CFC0)));  // the line between
    // The dashed rule: 4 on, 4 off from x 552, half a pixel below y 466.
    const auto rule = juce::Colour (0xFFC9BFAE), panel = juce::Colour (0xFFF4EFE6);
    // The dashes repeat every 8 pixels from 552: 552 to 555 are drawn, 556 to 559 are bare, and
    // 560 starts the next dash. The three points hit a dash, a gap and a dash, and the fourth lies
    // below the rule.
    EXPECT_TRUE (near (pixelAt (image, 553, 466), rule, 3));
    EXPECT_TRUE (near (pixelAt (image, 557, 466), panel, 3));
    EXPECT_TRUE (near (pixelAt (image, 561, 466), rule, 3));
    EXPECT_TRUE (near (pixelAt (image, 553, 468), panel, 3));
}

TEST_F (WindowTest, OnePressOnAControlIsOneUndoStep)
{
    auto& e = open();
    // The presses have to arrive through the window itself, because it is the window that groups
    // what happens during a press into one undo step.
    putOnDesktop (e);
    const PeerMouse mouse { e };

    // MEMORY at 30 s: its thumb sits at x 865 + 7 + 0.4 * 128, on the track's line y 479 + 35.
    mouse.click ({ 923, 514 });
    // A click on the thumb that changes nothing must leave no empty step behind.
    EXPECT_TRUE (processor.undoHistory().empty());
    EXPECT_EQ (plain ("memory"), 30.0f);

    // Two drags inside one press still make one step. The pointer ends 67 pixels further right,
    // about 67 / 128 * 50 = 26 seconds more, well above the 40 that is checked.
    mouse.press ({ 923, 514 });
    mouse.drag ({ 960, 514 });
    mouse.drag ({ 990, 514 });
    mouse.release ({ 990, 514 });
    EXPECT_EQ (processor.undoHistory().size(), 1u);
    EXPECT_GT (plain ("memory"), 40.0f);

    mouse.click ({ 768, 46 }); // undo
    EXPECT_EQ (plain ("memory"), 30.0f);
    EXPECT_TRUE (processor.undoHistory().empty());
    // Undo moves the step from one list to the other; the press on the undo button adds none.
    EXPECT_EQ (processor.redoHistory().size(), 1u);

    // Presses on undo, redo and the tips chip are no steps of their own.
    for (const auto point : { juce::Point<int> (768, 46), juce::Point<int> (806, 46), juce::Point<int> (37, 46) })
    {
        mouse.press (point);
        // The value is changed while the button is held, which would be recorded if this press had
        // opened a step.
        setPlain ("fog", plain ("fog") + 0.1f);
        // Let go far from the button, so that undo, redo and the tips chip do not act and only the
        // press itself is tested.
        mouse.release ({ 1, 1 });
        EXPECT_TRUE (processor.undoHistory().empty());
    }

    // A preset stepped to inside a press is still one step.
    const auto before = processor.getCurrentPresetName();
    // The preset bar starts at x 872, and its next button is 204 pixels in.
    mouse.click ({ 872 + 204, 612 });
    EXPECT_NE (processor.getCurrentPresetName(), before);
    EXPECT_EQ (processor.undoHistory().size(), 1u);

    // The panel outside the transcript is no control.
    mouse.click ({ 700, 380 });
    // The press lands on bare panel: no step, no replay and no menu.
    EXPECT_EQ (processor.undoHistory().size(), 1u);
    EXPECT_EQ (processor.replayRequest.load(), 0);
    EXPECT_TRUE (caught.menus.empty());
}

TEST_F (WindowTest, APressThatChangesAValueAtOnceIsOneUndoStep)
{
    auto& e = open();
    putOnDesktop (e);
    const PeerMouse mouse { e };
    struct Case
    {
        const char* id;
        juce::Point<int> point;
    };
    // Each widget acts on the press itself: the halo chip, the voices switch's "3", the SCALE
    // switch's "minor", MEMORY's track well left of its thumb.
    for (const auto& c : { Case { "halo", { 660, 546 } }, Case { "voices", { 1078 + 75, 105 } },
                           Case { "pitchMinor", { 1032 + 100, 533 + 30 } }, Case { "memory", { 880, 514 } } })
    {
        const auto before = plain (c.id);
        // The count is taken before every press and compared with one more, so the cases do not
        // depend on what earlier ones left in the history.
        const auto steps = processor.undoHistory().size();
        mouse.click (c.point);
        // If the press missed its widget the value would not move and the checks after it would
        // prove nothing, so the test stops here.
        ASSERT_NE (plain (c.id), before) << c.id;
        EXPECT_EQ (processor.undoHistory().size(), steps + 1) << c.id;
        processor.undo();
        EXPECT_EQ (plain (c.id), before) << c.id;
    }

    // A double click returns MEMORY to its 30 s after the release; undo brings back the 45 s.
    setPlain ("memory", 45.0f);
    // 45 s lies at (45 - 10) / 50 = 0.7 of the range, and 0.7 * 128 is about 90 pixels past the
    // track's start.
    const juce::Point<int> thumb (865 + 7 + 90, 514); // 0.7 of the 128 px track
    // Two quick presses at the same point make the double click. The first must not disturb the 45
    // s that undo returns to.
    mouse.press (thumb);
    mouse.release (thumb);
    mouse.press (thumb);
    mouse.release (thumb);
    pump (20);
    EXPECT_EQ (plain ("memory"), 30.0f);
    processor.undo();
    // One pixel of the track is about 0.4 s, and pixel 90 stands for 45.2 s, so the value may come
    // back slightly off.
    EXPECT_NEAR (plain ("memory"), 45.0f, 0.5f);
}

TEST_F (WindowTest, ARightPressOpensTheMenuOfWhatIsUnderIt)
{
    auto& e = open();
    putOnDesktop (e);
    const PeerMouse mouse { e };
    // Reads the newest caught menu, so at least one must have been caught before it is called.
    const auto firstLine = [this] { return linesOf (caught.menus.back().menu)[0].text; };

    mouse.press ({ 260, 300 }, true); // the spiral's own menu, and no step
    // Changing a value during the press shows whether a step is open: here the change leaves no
    // trace in the history, while over the slider below it is recorded.
    setPlain ("fog", 0.9f);
    mouse.release ({ 260, 300 });
    ASSERT_EQ (caught.menus.size(), 1u);
    EXPECT_EQ (firstLine(), "Look");
    EXPECT_TRUE (processor.undoHistory().empty());

    mouse.press ({ 923, 514 }, true); // a slider: its learn menu, inside a step
    setPlain ("fog", 0.2f);
    mouse.release ({ 923, 514 });
    ASSERT_EQ (caught.menus.size(), 2u);
    EXPECT_EQ (firstLine(), "MEMORY");
    EXPECT_EQ (processor.undoHistory().size(), 1u);

    // A row's "M" and "S", "<", ">", "save", the panel, the face: the settings menu and nothing else.
    CaughtChooser chooser;
    const auto preset = processor.getCurrentPresetName();
    const auto steps = processor.undoHistory().size();
    // The points follow from the parts' places: a row starts at (552, 120) and its mute toggle is
    // 17 wide from x 186, so its middle is near 552 + 194. The solo toggle lies 21 lower, and the
    // preset bar starts at 872.
    for (const auto point : { juce::Point<int> (552 + 194, 120 + 14), juce::Point<int> (552 + 194, 120 + 35),
                              juce::Point<int> (886, 612), juce::Point<int> (872 + 204, 612), juce::Point<int> (872 + 260, 612),
                              juce::Point<int> (700, 450), juce::Point<int> (60, 620) })
    {
        // The test counts menus for every point, so a press that opened two, or none, fails with
        // its own position in the message.
        const auto menusBefore = caught.menus.size();
        mouse.click (point, true);
        ASSERT_EQ (caught.menus.size(), menusBefore + 1) << point.toString();
        EXPECT_EQ (firstLine(), "Look") << point.toString();
        EXPECT_FALSE (processor.rowMuted[0].load()) << point.toString();
        EXPECT_FALSE (processor.rowSoloed[0].load()) << point.toString();
        EXPECT_EQ (processor.getCurrentPresetName(), preset) << point.toString();
        EXPECT_EQ (processor.undoHistory().size(), steps) << point.toString();
        EXPECT_EQ (e.presetBar.getSaveChooser(), nullptr) << point.toString();
        // An empty completion shows that no save dialog was asked for.
        EXPECT_EQ (chooser.completion, nullptr) << point.toString();
    }
}

TEST_F (WindowTest, AHostStateThatTurnsTheHoodIsFollowedAtTheNextTick)
{
    // The lowest value puts the CHEEK thumb at the left end, which leaves bare track at the point
    // read further down.
    setPlain ("cheek", parameter ("cheek").convertFrom0to1 (0.0f));
    auto& e = open();
    ASSERT_EQ (e.getWidth(), 1200);
    const auto face = juce::Colour (0xFFEFE9DE), panel = juce::Colour (0xFFF4EFE6), track = juce::Colour (0xFFD8CFC0),
               rule = juce::Colour (0xFFC9BFAE);

    // Open to closed: the face alone, its own sliders drawn, the panel gone.
    loadHostState (processor, hostStateWith (false, 0));
    // The loaded state changes the processor only; the window follows on its next tick, so time
    // has to pass.
    pump (100);
    EXPECT_EQ (e.getWidth(), 520);
    EXPECT_EQ (e.getHeight(), 640);
    // The parts must really be hidden, not merely cut off by the narrower window.
    for (auto* c : e.getHoodComponents())
        EXPECT_FALSE (c->isVisible());
    EXPECT_FALSE (e.patienceSlider.isVisible());
    EXPECT_TRUE (e.faceCheekSlider.isVisible());
    EXPECT_TRUE (e.faceMixSlider.isVisible());
    EXPECT_EQ (e.hoodButton.getIcon(), "open");
    auto image = snapshotOf (e);
    writeSnapshotForReview (e, "host-closed-the-hood");
    EXPECT_EQ (image.getWidth(), 520);
    EXPECT_TRUE (near (pixelAt (image, 8, 300), face));
    // CHEEK at its bottom: the face slider's bare track runs at y 565 + 35, right of its thumb.
    EXPECT_TRUE (near (pixelAt (image, 150, 600), track)) << pixelAt (image, 150, 600).toString();
    e.showSettingsMenu (nullptr);
    // The menu is built from the state the host loaded, so its line has to offer the opposite of
    // what is now shown.
    EXPECT_EQ (linesOf (caught.menus.back().menu)[1].text, "Open the hood");

    // The first click on the hood button opens it again.
    e.hoodButton.mouseUp (mouseAt (e.hoodButton, { 16.0f, 16.0f }));
    EXPECT_TRUE (processor.hoodOpen.load());
    EXPECT_EQ (e.getWidth(), 1200);

    // Closed to open: the panel painted, with its rule, and every hood child shown.
    e.setHoodOpen (false);
    // The hood was just closed by hand, so loading an open state is a real change for the window
    // to follow.
    loadHostState (processor, hostStateWith (true, 0));
    pump (100);
    EXPECT_EQ (e.getWidth(), 1200);
    for (auto* c : e.getHoodComponents())
        EXPECT_TRUE (c->isVisible());
    EXPECT_TRUE (e.patienceSlider.isVisible());
    EXPECT_FALSE (e.faceCheekSlider.isVisible());
    EXPECT_EQ (e.hoodButton.getIcon(), "close");
    image = snapshotOf (e);
    writeSnapshotForReview (e, "host-opened-the-hood");
    // The panel's right edge lies outside the closed window's 520 pixels, so this shows that the
    // new area was painted and not just made room for.
    EXPECT_TRUE (near (pixelAt (image, 1185, 300), panel));
    EXPECT_TRUE (near (pixelAt (image, 553, 466), rule, 3));
    EXPECT_TRUE (near (pixelAt (image, 150, 600), face)); // the face slider is gone
    e.showSettingsMenu (nullptr);
    EXPECT_EQ (linesOf (caught.menus.back().menu)[1].text, "Close the hood");
}

TEST_F (WindowTest, AHostStateThatChangesTheLookRedrawsTheOpenWindow)
{
    auto& e = open();
    loadHostState (processor, hostStateWith (true, 2));
    // The window takes up the host's look on its own timer's tick.
    tolvane::testing::pumpUntil ([&e] { return (int) e.getProperties()["qnbyLook"] == 2; });
    // Checked again after the wait, so the test fails here if the wait ended without the new look.
    EXPECT_EQ ((int) e.getProperties()["qnbyLook"], 2);
    const auto image = snapshotOf (e);
    writeSnapshotForReview (e, "host-changed-the-look");
    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_TRUE (near (pixelAt (image, 8, 300), juce::Colour (0xFF070B16)));    // the face
    EXPECT_TRUE (near (pixelAt (image, 1185, 300), juce::Colour (0xFF0A1020))); // the panel
    // The row is a child with its own painting, so it has to be redrawn too and not only the
    // window's background.
    EXPECT_TRUE (near (pixelAt (image, 700, 120), juce::Colour (0xFF1B2640)));  // a row's top line, a child's own drawing

    e.showSettingsMenu (nullptr);
    const auto looks = linesOf (caught.menus.back().menu, true);
    EXPECT_TRUE (looks[3].ticked && looks[3].text == "Signal");
    EXPECT_FALSE (looks[1].ticked);
}

TEST_F (WindowTest, ThePresetBoxFollowsTheProcessorsPresetWithinATick)
{
    auto& e = open();
    auto& box = e.presetBar.getBox();
    const auto& factory = qnby::presets::getFactoryPresets();

    processor.setCurrentProgram (5); // the host chose a program
    pump (100);
    EXPECT_EQ (box.getText(), factory[5].name);
    // Ids in the box start at 1, because 0 means that nothing is selected: program 5 has id 6.
    EXPECT_EQ (box.getSelectedId(), 6);

    loadHostState (processor, hostStateWith (true, 0, "Dawn"));
    pump (100);
    EXPECT_EQ (box.getText(), "Dawn");
    // "Dawn" is a name from the host's state and not an entry of the menu, so the box shows the
    // text with no entry selected.
    EXPECT_EQ (box.getSelectedId(), 0);

    e.presetBar.handleMenuResult (3);
    processor.undo(); // the sound goes back; the box shows whatever name the processor keeps
    pump (100);
    // Compared with the processor's name rather than a fixed one, so the test holds whichever name
    // an undo leaves in place.
    EXPECT_EQ (box.getText(), processor.getCurrentPresetName());
}

TEST_F (WindowTest, ALongPresetNameStaysOnOneLineInTheBox)
{
    auto& e = open();
    const juce::String longName ("a preset a host state carried along with a very long name");
    loadHostState (processor, hostStateWith (true, 0, longName));
    pump (100);
    // The box keeps the full name as its text; shortening is a matter of drawing only.
    ASSERT_EQ (e.presetBar.getBox().getText(), longName);

    const auto image = snapshotOf (e);
    writeSnapshotForReview (e, "long-preset-name");
    // The box spans x 906 .. 1056, y 598 .. 626; its text x 914 .. 1038. One centred line of an
    // 11 px font keeps clear of the rows near the frame, where a second line would fall.
    const auto panel = juce::Colour (0xFFF4EFE6);
    // A pixel counts as text when it differs from the panel colour by more than the tolerance. Ten
    // middle rows are counted as the line, and three rows near the top and three near the bottom
    // as outside it.
    int inLine = 0, outOfLine = 0;
    for (int x = 915; x < 1037; ++x)
    {
        for (int y = 598 + 9; y < 598 + 19; ++y)
            inLine += near (pixelAt (image, x, y), panel, 40) ? 0 : 1;
        for (const auto y : { 598 + 3, 598 + 4, 598 + 5, 598 + 22, 598 + 23, 598 + 24 })
            outOfLine += near (pixelAt (image, x, y), panel, 40) ? 0 : 1;
    }
    EXPECT_GT (inLine, 100);
    EXPECT_EQ (outOfLine, 0);
    // Cut, not squeezed: the text runs to the end of its space.
    int rightmost = 0;
    // The columns are visited from left to right, so the last assignment holds the rightmost
    // column with ink.
    for (int x = 915; x < 1037; ++x)
        for (int y = 598 + 9; y < 598 + 19; ++y)
            if (! near (pixelAt (image, x, y), panel, 40))
                rightmost = x;
    // The text space ends at 1038, so ink past 1025 means that the name fills the line before it
    // is cut.
    EXPECT_GT (rightmost, 1025);
}

TEST_F (WindowTest, LearnArmedWithTheHoodClosedIsToldOnTheFace)
{
    processor.hoodOpen = false;
    auto& e = open();
    // Under the title and above the ring's "now" mark, rows 64 .. 80.
    const auto face = juce::Colour (0xFFEFE9DE);
    // The start values lie outside the picture, so the first pixel found sets both ends. With no
    // ink, left stays greater than right.
    struct Ink
    {
        int count = 0, left = 10000, right = -1;
    };
    // Takes a fresh snapshot at every call, so it shows the state at that moment without waiting
    // for a tick.
    const auto inkUnderTitle = [&]
    {
        const auto image = snapshotOf (e);
        Ink ink;
        for (int y = 64; y <= 80; ++y)
            for (int x = 0; x < 520; ++x)
                if (! near (pixelAt (image, x, y), face, 60))
                {
                    ++ink.count;
                    ink.left = juce::jmin (ink.left, x);
                    ink.right = juce::jmax (ink.right, x);
                }
        return ink;
    };
    // The strip must be empty before learning starts, or the ink counted later could come from
    // something else.
    EXPECT_EQ (inkUnderTitle().count, 0);

    processor.startMidiLearn ("cheek");
    const juce::String prompt ("MIDI learn: move a controller for cheek");
    writeSnapshotForReview (e, "face-learn-armed");
    auto ink = inkUnderTitle();
    EXPECT_GT (ink.count, 100);
    // One line centred on the face: as wide as the prompt in the status line's font.
    const auto width = (*e.fonts)[7].getStringWidthFloat (prompt);
    // The right column is included in the text, so the middle is (left + right + 1) / 2: ink from
    // 100 to 419 is centred on 260.
    EXPECT_NEAR ((ink.left + ink.right + 1) / 2.0f, 260.0f, 3.0f);
    EXPECT_NEAR ((float) (ink.right + 1 - ink.left), width, 6.0f);

    processor.learningFreezeNote = true;
    EXPECT_GT (inkUnderTitle().count, 100);
    // An empty id ends learning, and the strip goes blank although this test set the freeze flag
    // itself and does not clear it.
    processor.startMidiLearn ({}); // the learn ended
    EXPECT_EQ (inkUnderTitle().count, 0);

    // Learn armed from the open hood speaks in the status line, not twice.
    e.setHoodOpen (true);
    processor.startMidiLearn ("cheek");
    // The same rows of the face are read with the hood open, so the prompt must show in the status
    // line alone.
    EXPECT_EQ (inkUnderTitle().count, 0);
    EXPECT_TRUE (e.updateStatusText().endsWith (prompt));
    processor.startMidiLearn ({});
}

TEST_F (WindowTest, TheTitleIsCentredOnTheFaceAtItsBaseline)
{
    auto& e = open();
    const auto& font = (*e.fonts)[0];
    // Where the title's ink must lie: the outline of the text centred on x 260, its baseline at 55.
    juce::GlyphArrangement glyphs;
    // The line is placed by its left end and its baseline, so half the text's width is taken from
    // 260.
    glyphs.addLineOfText (font, "Quenbry", 260.0f - font.getStringWidthFloat ("Quenbry") / 2.0f, 55.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    juce::Image expected (juce::Image::ARGB, 520, 70, true);
    {
        juce::Graphics g (expected);
        // Drawn in black on a transparent image, so a pixel's alpha is the share of it that the
        // letters cover.
        g.setColour (juce::Colours::black);
        g.fillPath (outline);
    }

    const auto image = snapshotOf (e);
    const auto face = juce::Colour (0xFFEFE9DE), ink = juce::Colour (0xFF2B2622);
    // Between the tips chip and the settings button, above the ring.
    double drawn = 0, drawnX = 0, drawnY = 0, wanted = 0, wantedX = 0, wantedY = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 62; x < 434; ++x)
        {
            // Turns the red channel into the same kind of share. Red runs from 239 on bare face to
            // 43 on full ink, so 141 gives 98 / 196 = 0.5. Values outside 0 to 1 are clamped.
            const auto d = juce::jlimit (0.0, 1.0, (double) (face.getRed() - pixelAt (image, x, y).getRed()) / (face.getRed() - ink.getRed()));
            const auto w = expected.getPixelAt (x, y).getAlpha() / 255.0;
            // The sums weighted by x and y give the centre of the ink, which finds a shift smaller
            // than a pixel that no single pixel would show.
            drawn += d;
            drawnX += d * x;
            drawnY += d * y;
            wanted += w;
            wantedX += w * x;
            wantedY += w * y;
        }
    // Makes sure the expected outline has ink before anything is divided by its sum.
    ASSERT_GT (wanted, 100.0);
    EXPECT_NEAR (drawn / wanted, 1.0, 0.15);
    // The total ink may differ by 15 percent, but its centre only by about a third of a pixel, so
    // position is held more strictly than weight.
    EXPECT_NEAR (drawnX / drawn, wantedX / wanted, 0.35);
    EXPECT_NEAR (drawnY / drawn, wantedY / wanted, 0.35);
}

TEST_F (WindowTest, ReplyChipsAreAsWideAsTheirTextAndRowsTakeClicksInTheirBands)
{
    auto& e = open();
    auto reversed = planOf (3);
    // The flag makes the transcript show one chip for the whole phrase instead of one for each
    // snippet.
    reversed.phraseReversed = true; // one chip, "phrase reversed": 15 characters
    for (const auto n : { 1, 2, 3 })
        logReply (processor, n, reversed);

    // w = 6.8 * 15 + 14 = 116 from x 630: the outline's right side is the pixel column 745, centred
    // 0.5 px inside the chip's end at 746, on the row's middle line y 408 - 14 + 9.5.
    const auto image = snapshotOf (e);
    const auto panel = juce::Colour (0xFFF4EFE6), reverse = juce::Colour (0xFF3AA98C);
    struct Pixel
    {
        int x;
        juce::Colour colour;
        const char* what;
    };
    // The points run across the chip from edge to edge, so a width that is off by a character
    // moves the right outline away from 745 and fails.
    for (const auto& p : { Pixel { 630, reverse, "left outline" }, Pixel { 640, panel.interpolatedWith (reverse, 0.18f), "fill" },
                           Pixel { 742, panel.interpolatedWith (reverse, 0.18f), "fill at the end" },
                           Pixel { 745, reverse, "right outline" }, Pixel { 747, panel, "past the chip" } })
        EXPECT_TRUE (near (pixelAt (image, p.x, 403), p.colour, 14)) << p.what << " " << pixelAt (image, p.x, 403).toString();

    struct Click
    {
        int x, y;
        std::int64_t reply;
    };
    // The newest reply is on top. Every row takes 22 pixels without a gap: 393 to 414 is reply 3,
    // 415 to 436 is reply 2 and 437 to 458 is reply 1. Across, 552 and 1168 are both still inside,
    // and 0 means no reply.
    for (const auto& c : { Click { 600, 392, 0 }, Click { 600, 393, 3 }, Click { 600, 414, 3 }, Click { 600, 415, 2 },
                           Click { 600, 436, 2 }, Click { 600, 437, 1 }, Click { 600, 458, 1 }, Click { 600, 459, 0 },
                           Click { 551, 400, 0 }, Click { 552, 400, 3 }, Click { 1168, 400, 3 }, Click { 1169, 400, 0 } })
        EXPECT_EQ (e.replyIndexAt ({ c.x, c.y }), c.reply) << c.x << ", " << c.y;
}

TEST_F (WindowTest, TheStatusLineTellsWhatIsGoingOn)
{
    auto& e = open();
    const auto memory = "memory 0.0 / 30 s";
    EXPECT_EQ (e.updateStatusText(), memory + dot + "play, pause, then tap the spiral");

    setPlain ("sync", 1.0f);
    // Sync is on but the host gives no tempo, so the line says that timing runs free and no number
    // is shown.
    EXPECT_EQ (e.updateStatusText(), memory + dot + "sync (stopped: free)" + dot + "play, pause, then tap the spiral");
    processor.hostBpm = 127.5;
    EXPECT_TRUE (e.updateStatusText().contains (dot + "sync 127.5 bpm" + dot));
    // Tempo and sync are put back, because the texts checked next do not expect a sync part.
    processor.hostBpm = 0.0;
    setPlain ("sync", 0.0f);

    struct State
    {
        const char* text;
        std::function<void()> set, clear;
    };
    // The order of this table is the order of precedence that the test checks. The countdown is in
    // samples: 72000 at 48000 a second is 1.5 s, and -1 means that none is running.
    const std::vector<State> states {
        { "paused (transport stopped)", [this] { processor.transportPaused = true; }, [this] { processor.transportPaused = false; } },
        { "frozen", [this] { processor.frozen = true; }, [this] { processor.frozen = false; } },
        { "answering", [this] { processor.voicePlaying[1] = true; }, [this] { processor.voicePlaying[1] = false; } },
        { "answer in 1.5 s", [this] { processor.replyCountdown = 72000; }, [this] { processor.replyCountdown = -1; } },
        { "listening", [this] { processor.detector.currentPhraseStart = 10; }, [this] { processor.detector.currentPhraseStart = -1; } },
    };
    // Each state shows while it holds and hides every state after it.
    for (size_t i = 0; i < states.size(); ++i)
    {
        // Sets this state and every later one together. For "answering" that also sets the
        // countdown and the phrase start, and only "answering" may appear.
        for (size_t j = i; j < states.size(); ++j)
            states[j].set();
        EXPECT_EQ (e.updateStatusText(), memory + dot + states[i].text + dot + "play, pause, then tap the spiral") << states[i].text;
        // Cleared again, so the next pass starts from an idle processor.
        for (size_t j = i; j < states.size(); ++j)
            states[j].clear();
    }

    processor.transportPaused = true;
    // Learning takes the place of both the state and the closing hint, even with the transport
    // paused.
    processor.startMidiLearn ("patience");
    EXPECT_EQ (e.updateStatusText(), memory + dot + "MIDI learn: move a controller for patience");
    // The note prompt wins over the controller prompt while both are set.
    processor.learningFreezeNote = true;
    EXPECT_EQ (e.updateStatusText(), memory + dot + "MIDI learn: play a note for FREEZE");
    processor.startMidiLearn ({});
    processor.transportPaused = false;
}

TEST_F (WindowTest, TheStatusLineCountsTheLastPhrase)
{
    auto& e = open();
    // Both are prepared at the same rate, the one that the lengths below are worked out with.
    processor.memory.prepare (48000.0);
    processor.detector.prepare (48000.0);

    // The expected length comes from the recorded phrase itself, rounded to a tenth of a second as
    // the status line shows it.
    const auto phraseText = [] (const qnby::dsp::Phrase& phrase)
    { return juce::String ((double) (phrase.end - phrase.start) / 48000.0, 1) + " s"; };

    const auto one = recordPhrase (processor.memory, processor.detector, 1);
    // The status text is only worth checking if the detector found the number of onsets that was
    // played.
    ASSERT_EQ (one.onsetCount, 1);
    // One onset reads "1 snippet" and four read "4 snippets", so both forms are covered. The
    // phrase part also takes the place of the closing hint.
    EXPECT_TRUE (e.updateStatusText().endsWith (dot + "phrase 1" + dot + "1 snippet" + dot + phraseText (one)));

    recordPhrase (processor.memory, processor.detector, 2);
    const auto four = recordPhrase (processor.memory, processor.detector, 4);
    ASSERT_EQ (four.onsetCount, 4);
    EXPECT_TRUE (e.updateStatusText().contains (dot + "phrase 3" + dot + "4 snippets" + dot));

    // 14.2 * 48000 is 681600. The ten extra samples keep the value from falling just below 14.2
    // when the product is cut to a whole number.
    processor.memory.validCount = (std::int64_t) (14.2 * 48000.0) + 10;
    setPlain ("sync", 1.0f);
    processor.hostBpm = 120.0;
    processor.replyCountdown = 72000;
    // Checks the complete line with every part present, which fixes their order: memory, sync,
    // state, phrase. A whole tempo is shown without decimals.
    EXPECT_EQ (e.updateStatusText(), "memory 14.2 / 30 s" + dot + "sync 120 bpm" + dot + "answer in 1.5 s" + dot + "phrase 3" + dot
                                         + "4 snippets" + dot + phraseText (four));
    processor.replyCountdown = -1;
}

TEST_F (WindowTest, TheTranscriptShowsTheLastRepliesAndReplaysAClickedOne)
{
    auto& e = open();
    // Before any reply is logged, a point inside the transcript gives 0.
    EXPECT_EQ (e.replyIndexAt ({ 600, 420 }), 0);

    logReply (processor, 1, planOf (3));
    auto shuffled = planOf (4);
    // The flag is set along with the swapped order, so the chip takes the shuffle colour while the
    // plain reply keeps the ink colour.
    shuffled.shuffled = true;
    std::swap (shuffled.snippets[0], shuffled.snippets[2]);
    logReply (processor, 2, shuffled);

    const auto image = snapshotOf (e);
    writeSnapshotForReview (e, "window-transcript");
    // Each chip is filled with its colour at 0.18 of the row's opacity: 1 for reply 2 at baseline
    // 408, 0.6 for reply 1 at 430.
    const auto panel = juce::Colour (0xFFF4EFE6), ink = juce::Colour (0xFF2B2622), shuffle = juce::Colour (0xFFC08A2B);
    EXPECT_TRUE (near (pixelAt (image, 632, 403), panel.interpolatedWith (shuffle, 0.18f), 4));
    // The older row is fainter: 0.18 * 0.6 is about 0.11 of the ink over the panel.
    EXPECT_TRUE (near (pixelAt (image, 632, 425), panel.interpolatedWith (ink, 0.18f * 0.6f), 4));
    EXPECT_TRUE (near (pixelAt (image, 632, 447), panel, 2)); // no third reply

    EXPECT_EQ (e.replyIndexAt ({ 600, 420 }), 1);
    EXPECT_EQ (e.replyIndexAt ({ 600, 400 }), 2);
    EXPECT_EQ (e.replyIndexAt ({ 600, 440 }), 0);
    EXPECT_EQ (e.replyIndexAt ({ 551, 420 }), 0);

    putOnDesktop (e);
    const PeerMouse mouse { e };
    // Sent with no button down, so this only moves the pointer and must not ask for a replay.
    mouse.send ({ 600, 420 }, {});
    EXPECT_TRUE (e.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor)); // a row that replays
    mouse.send ({ 600, 445 }, {});
    EXPECT_TRUE (e.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor));
    mouse.click ({ 600, 420 });
    // Reads the request and resets it to 0 in one go, so the next check can tell that a click on
    // an empty row asks for nothing.
    EXPECT_EQ (processor.replayRequest.exchange (0), 1);
    mouse.click ({ 600, 440 });
    EXPECT_EQ (processor.replayRequest.load(), 0);

    logReply (processor, 9, planOf (2)); // slot 1 now holds reply 9
    // Replies 1 and 9 share a slot, so a row must not offer a reply whose slot has been taken
    // over.
    EXPECT_EQ (e.replyIndexAt ({ 600, 420 }), 0);
}

TEST_F (WindowTest, TheEditorNamesItsOwnAreasForTheTips)
{
    auto& e = open();
    // The status line and the transcript are painted by the editor and are no components, so their
    // keys are found from the position.
    EXPECT_EQ (e.getTipKeyAt (e, { 600, 80 }), "status");
    EXPECT_EQ (e.getTipKeyAt (e, { 600, 400 }), "transcript");
    EXPECT_EQ (e.getTipKeyAt (e, { 600, 200 }), "");
    // The same point given for a child names nothing, since the areas belong to the editor alone.
    EXPECT_EQ (e.getTipKeyAt (e.spiral, { 600, 80 }), "");
    e.setHoodOpen (false);
    // With the hood closed the status line is gone, so its place must not give a key.
    EXPECT_EQ (e.getTipKeyAt (e, { 600, 80 }), "");
}

TEST_F (WindowTest, TheSettingsMenuActsOnTheStateItOpenedWith)
{
    auto& e = open();
    // Set before the menu is built, so that its line reads "Unfreeze" and not "Freeze".
    setPlain ("freeze", 1.0f);
    e.showSettingsMenu (&e.settingsButton);
    ASSERT_EQ (caught.menus.size(), 1u);
    EXPECT_EQ (caught.menus[0].options.getTargetComponent(), &e.settingsButton);

    const auto lines = linesOf (caught.menus[0].menu);
    juce::StringArray texts;
    for (const auto& line : lines)
        texts.add (line.separator ? juce::String ("---") : juce::String (line.id) + " " + line.text);
    // The text lists id and label in order. The ids matter, because the answers below are sent as
    // bare numbers.
    EXPECT_EQ (texts.joinIntoString ("|"), "0 Look|1 Close the hood|5 Show tips|---|2 Unfreeze|3 Forget|---|4 Manual");
    const auto looks = linesOf (caught.menus[0].menu, true);
    EXPECT_TRUE (looks[1].ticked && looks[1].text == "Ink");

    // The value goes off and on again while the menu is open; choosing "Unfreeze" still has to end
    // at 0.
    setPlain ("freeze", 0.0f);
    setPlain ("freeze", 1.0f);
    caught.menus[0].done (2);
    EXPECT_EQ (plain ("freeze"), 0.0f);

    e.showSettingsMenu (nullptr);
    caught.menus.back().done (3);
    EXPECT_TRUE (processor.forgetRequest.load());
    // The looks have ids from 10 upwards in the submenu, so 11 is look 1.
    caught.menus.back().done (11);
    EXPECT_EQ (processor.lookIndex.load(), 1);
    caught.menus.back().done (5);
    EXPECT_FALSE (tips::areTipsEnabled());
    caught.menus.back().done (1);
    EXPECT_FALSE (processor.hoodOpen.load());
    // Switched on again because the setting outlives this window.
    tips::setTipsEnabled (true);

    e.showSettingsMenu (nullptr);
    // The window is deleted while its menu is still open. The late answer would set look 2, so the
    // stored 1 shows that the answer does nothing once the window is gone.
    editor.reset();
    caught.menus.back().done (12);
    EXPECT_EQ (processor.lookIndex.load(), 1);
}

TEST_F (WindowTest, TheManualIsWrittenAnewAndOpenedOrElseOffered)
{
    auto& e = open();
    std::vector<juce::File> opened;
    // Stands in for the system's opener: it notes the file and returns true, which counts as
    // opened.
    tolvane::platform::setFileOpenerForTesting ([&opened] (const juce::File& f) { opened.push_back (f); return true; });

    int size = 0;
    const auto* data = theme::getNamedResource ("QuenbryManual_pdf", size);
    e.exportManual();
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0].getFileName(), "Quenbry Manual.pdf");
    // The file is compared byte for byte with the manual built into the program, not only by name.
    EXPECT_TRUE (tolvane::platform::fileHolds (opened[0], data, (size_t) size));

    // Spoils the exported copy, so the second export has to notice it or write it again rather
    // than open what lies there.
    opened[0].replaceWithText ("%PDF-1.4 stale copy of the same length? no");
    e.exportManual();
    ASSERT_EQ (opened.size(), 2u);
    EXPECT_TRUE (tolvane::platform::fileHolds (opened[1], data, (size_t) size));

    CaughtChooser chooser;
    // An opener that returns false forces the way through the save dialog.
    tolvane::platform::setFileOpenerForTesting ([] (const juce::File&) { return false; });
    e.exportManual();
    // The dialog is set up after exportManual() has returned, so the message loop has to run
    // first.
    tolvane::testing::pump (50);
    const auto described = tolvane::platform::describeChooser (e.getManualChooser());
    ASSERT_TRUE (described.has_value());
    EXPECT_EQ (described->title, "Save the manual");
    EXPECT_EQ (described->pattern, "*.pdf");
    EXPECT_EQ (described->start, tolvane::platform::documentsFolder().getChildFile ("Quenbry Manual.pdf"));
    EXPECT_EQ (chooser.flags, tolvane::platform::manualChooserFlags);

    const auto chosen = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("chosen/Manual.pdf");
    ASSERT_TRUE (chosen.getParentDirectory().createDirectory()); // a dialog only offers folders that exist
    // Calling an empty function would throw, so the test stops here if no dialog was asked for.
    ASSERT_TRUE (chooser.completion != nullptr);
    // Plays the user's choice in the dialog; the manual must then be written to that file.
    chooser.completion (chosen);
    EXPECT_TRUE (tolvane::platform::fileHolds (chosen, data, (size_t) size));
}

TEST_F (WindowTest, TheManualThroughTheSystemOpenerNeverHoldsTheWindow)
{
    // The local name hides the fixture's pointer, so the function below captures the window
    // itself.
    auto& editor = open();
    tolvane::testing::expectManualReturnsAtOnceAndFallsBackToTheDialog ([&editor] { editor.exportManual(); });
}

// A preset file cut short, chosen from the preset menu or reached with "<" or ">", never loads and
// is said on the window; the menu keeps the sound and the name, an arrow passes over the file to
// the preset beyond it (put back here, so that every cut starts from the same sound).
TEST_F (WindowTest, APresetFileCutShortIsRefusedAndSaidOnTheWindow)
{
    auto& e = open();
    auto& bar = e.getPresetBar();
    const auto folder = qnby::presets::getUserPresetFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Cut Short.quenbry");

    // The menu as it stands when it opens; the user's own presets come last in it, so stepping
    // reaches the only one forwards from the last factory preset and backwards from the first.
    const auto idOf = [&bar] (const juce::String& text)
    {
        // Rebuilt at every call, since the file is saved after the window opened. Returns 0 when
        // no entry has this text.
        bar.rebuildPresetMenu();
        for (juce::PopupMenu::MenuItemIterator it (*bar.getBox().getRootMenu(), true); it.next();)
            if (it.getItem().text == text)
                return it.getItem().itemID;
        return 0;
    };
    int firstFactory = -1, lastFactory = -1;
    // Looks at the ids from 1 up to the first command id, which are the factory presets at this
    // point, each being its program number plus one. First and last are meant in menu order, which
    // need not be the order of numbers.
    for (juce::PopupMenu::MenuItemIterator it (*bar.getBox().getRootMenu(), true); it.next();)
        if (const auto id = it.getItem().itemID; id >= 1 && id < ui::PresetBar::copyId)
        {
            firstFactory = firstFactory < 0 ? id - 1 : firstFactory;
            lastFactory = id - 1;
        }
    ASSERT_GE (lastFactory, 0);

    // The arrows act on a left release inside, so no press is needed.
    const auto step = [] (ui::FrameButton& button)
    { button.mouseUp (tolvane::testing::mouseAt (button, { 10.0f, 10.0f })); };
    struct Path
    {
        const char* name;
        int playing; // the factory preset the step starts from
        int reached; // the factory preset it ends on when the file is refused
        std::function<void()> load;
    };
    // The three ways to reach the file. With "next" the step leaves the last factory preset,
    // passes over the file and wraps round to the first; "previous" goes the other way.
    const Path paths[] = {
        { "menu", 2, 2, [&] { bar.handleMenuResult (idOf ("Cut Short")); } },
        { "next", lastFactory, firstFactory, [&] { step (bar.getNextButton()); } },
        { "previous", 0, lastFactory, [&] { step (bar.getPreviousButton()); } },
    };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.name);
        // The file gets the sound of program 5 and the test then moves to another program, so a
        // cut file that did load would change both sound and name.
        processor.selectProgram (5);
        ASSERT_TRUE (processor.savePresetFile (file));
        processor.selectProgram (path.playing);

        tolvane::testing::expectEveryCutOfThePresetIsRefused (
            file,
            [&] (const juce::File&)
            {
                path.load();
                // The name tells whether the file was loaded, which is what this function reports.
                if (processor.getCurrentPresetName() == "Cut Short")
                    return true;
                EXPECT_EQ (processor.getCurrentPresetName(), qnby::presets::getFactoryPresets()[(size_t) path.reached].name);
                // An arrow has moved on to another preset, so the starting one is selected again
                // before the state is compared.
                processor.selectProgram (path.playing);
                return false;
            },
            [&] { return tolvane::testing::parameterValuesOf (processor) + processor.getCurrentPresetName(); },
            { [&] { return tolvane::testing::takeShownMessage (e.getMessage()); }, "This preset could not be loaded." });
    }
}

// Good, cut, good among the user presets: an arrow passes over the cut one to the preset beyond
// it and says once that it could not be loaded; the next press goes on from there.
TEST_F (WindowTest, TheArrowsPassOverAPresetThatCannotBeLoaded)
{
    auto& e = open();
    auto& bar = e.getPresetBar();
    const auto folder = qnby::presets::getUserPresetFolder();
    ASSERT_TRUE (folder.createDirectory());
    const char* const names[] = { "A good", "B cut", "C good" };
    for (int i = 0; i < 3; ++i)
    {
        // Programs 2, 4 and 6 give the three files different sounds.
        processor.selectProgram (2 + 2 * i);
        ASSERT_TRUE (processor.savePresetFile (folder.getChildFile (juce::String (names[i]) + ".quenbry")));
    }
    const auto cut = folder.getChildFile ("B cut.quenbry");
    // Losing its last 20 characters leaves the file without its proper end, so it is still listed
    // but cannot be read.
    ASSERT_TRUE (cut.replaceWithText (cut.loadFileAsString().dropLastCharacters (20)));
    ASSERT_TRUE (processor.loadPresetFile (folder.getChildFile ("A good.quenbry")));

    bar.rebuildPresetMenu();
    juce::String firstInMenu;
    // Finds the entry that "next" wraps round to after the last user preset. Items with an id
    // below 1 are no choices and are skipped.
    for (juce::PopupMenu::MenuItemIterator it (*bar.getBox().getRootMenu(), true); it.next() && firstInMenu.isEmpty();)
        if (it.getItem().itemID >= 1)
            firstInMenu = it.getItem().text;

    auto& message = e.getMessage();
    int said = 0;
    // Counts how often the card is shown. It holds a reference to a local, so it is removed again
    // before the test ends.
    message.onShown = [&said] { ++said; };
    struct Press
    {
        ui::FrameButton& arrow;
        juce::String reached;
        int saidSoFar;
    };
    // From "A good", next passes over the cut file to "C good" and reports it once. The two steps
    // across the menu's ends report nothing, and the way back over the cut file reports it a
    // second time.
    const Press presses[] = {
        { bar.getNextButton(), "C good", 1 },
        { bar.getNextButton(), firstInMenu, 1 },
        { bar.getPreviousButton(), "C good", 1 },
        { bar.getPreviousButton(), "A good", 2 },
    };
    for (const auto& press : presses)
    {
        press.arrow.mouseUp (tolvane::testing::mouseAt (press.arrow, { 10.0f, 10.0f }));
        EXPECT_EQ (processor.getCurrentPresetName(), press.reached);
        EXPECT_EQ (said, press.saidSoFar) << press.reached;
        if (message.isOpen())
        {
            EXPECT_EQ (message.getMessage(), "This preset could not be loaded.");
            // Closed before the next press, so that an old message is not taken for a new one.
            message.close();
        }
    }
    message.onShown = nullptr;
}

// Pasting clipboard text that is no preset keeps the sound and the name and says so on the
// window's message card, drawn in the product's face.
TEST_F (WindowTest, PastingTextThatIsNoPresetIsSaidOnTheWindow)
{
    int size = 0;
    const auto* sansData = theme::getNamedResource ("SansRegular_ttf", size);
    ASSERT_NE (sansData, nullptr);
    const auto sans = theme::makeFont (theme::loadTypeface (sansData, (size_t) size), 13.5f);

    auto& e = open();
    e.setLook (0);
    // Placed far off, so the window does not cover the screen while the tests run. It still needs
    // to be on the desktop to receive the key press below.
    e.setTopLeftPosition (5000, 5000);
    e.addToDesktop (0);
    e.setVisible (true);
    pump (30);
    processor.selectProgram (3);
    // Values and name in one string, so a change to either is noticed.
    const auto before = tolvane::testing::parameterValuesOf (processor) + processor.getCurrentPresetName();
    const auto undoSteps = processor.undoHistory().size();

    // Three kinds of wrong text: no markup at all, markup that breaks off, and complete markup
    // with a different root tag.
    for (const auto* text : { "just some words", "<QuenbryPreset name=\"cut", "<WendrickPreset><PARAM id=\"fog\" value=\"1\"/></WendrickPreset>" })
    {
        SCOPED_TRACE (text);
        juce::SystemClipboard::copyTextToClipboard (text);
        e.getPresetBar().handleMenuResult (ui::PresetBar::pasteId);
        EXPECT_EQ (tolvane::testing::parameterValuesOf (processor) + processor.getCurrentPresetName(), before);
        // A refused paste must not leave a step that would undo nothing.
        EXPECT_EQ (processor.undoHistory().size(), undoSteps);
        ASSERT_TRUE (e.getMessage().isOpen());
        EXPECT_EQ (e.getMessage().getTitle(), "Quenbry");
        EXPECT_EQ (e.getMessage().getMessage(), "The clipboard holds no Quenbry preset.");
        const auto& p = theme::palette (0);
        tolvane::testing::expectMessageInWindow (e, e.getMessage(), 1.0f, { p[1], p[4], sans }, "quenbry-paste-message");
        // Escape closes the card and is reported as handled, so the next text starts without a
        // message on the window.
        EXPECT_TRUE (tolvane::testing::pressKey (e, juce::KeyPress (juce::KeyPress::escapeKey)));
    }

    // A preset on the clipboard pastes without a word.
    juce::SystemClipboard::copyTextToClipboard (processor.getSoundAsText());
    // Moves to another program first, so that the paste has something to change.
    processor.selectProgram (5);
    e.getPresetBar().handleMenuResult (ui::PresetBar::pasteId);
    EXPECT_EQ (processor.getCurrentPresetName(), "pasted sound");
    EXPECT_FALSE (e.getMessage().isOpen());
    e.removeFromDesktop();
}

TEST_F (WindowTest, AFailedSaveIsSaidOnTheWindowInEachLook)
{
    int size = 0;
    const auto* sansData = theme::getNamedResource ("SansRegular_ttf", size);
    ASSERT_NE (sansData, nullptr);
    const auto sans = theme::makeFont (theme::loadTypeface (sansData, (size_t) size), 13.5f);
    const auto notAFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("plain");
    // An ordinary file stands where the folder should be, so saving anything beneath it has to
    // fail.
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));

    for (int look = 0; look < theme::numLooks; ++look)
    {
        SCOPED_TRACE (look);
        // A new window for every look; the one from the pass before is deleted here.
        auto& e = open();
        e.setLook (look);
        e.setTopLeftPosition (5000, 5000);
        e.addToDesktop (0);
        e.setVisible (true);
        pump (30);

        e.getPresetBar().saveChosenFile (notAFolder.getChildFile ("Never"));
        // The card has to be a child of the window, not a dialog of its own, and to use the
        // colours of the look under test.
        EXPECT_EQ (e.getMessage().getTitle(), "Quenbry");
        EXPECT_EQ (e.getMessage().getMessage(), "The preset could not be saved.");
        EXPECT_EQ (e.getMessage().getParentComponent(), &e);
        const auto& p = theme::palette (look);
        tolvane::testing::expectMessageInWindow (e, e.getMessage(), 1.0f, { p[1], p[4], sans },
                                                 "quenbry-message-look" + juce::String (look) + "-100");

        // A right click on the card opens no menu and starts no gesture.
        const auto undoSteps = processor.undoHistory().size();
        const auto onCard = e.getMessage().getCardBounds().getCentre().toFloat();
        // A right press followed by an event with no buttons down, which is the release. It goes
        // in through the window's peer, the way a real click would.
        e.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, onCard,
                                       juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                                       juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
        e.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, onCard, {},
                                       juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis() + 1);
        pump (30);
        EXPECT_EQ (caught.menus.size(), 0u);
        // The card covers the window, so neither the settings menu nor an undo step may come from
        // a click on it.
        EXPECT_EQ (processor.undoHistory().size(), undoSteps);

        // Closes the card by key, after which the window can leave the desktop for the next pass.
        EXPECT_TRUE (tolvane::testing::pressKey (e, juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_FALSE (e.getMessage().isOpen());
        e.removeFromDesktop();
    }
}
