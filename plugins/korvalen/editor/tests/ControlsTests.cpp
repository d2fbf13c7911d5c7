/*
 * Checks the switch, the lock, the small button and the undo button by sending them clicks or
 * mouse events and by reading pixels from snapshots. Switches and locks are bound to real
 * parameters, so a click is judged by the index or normalised value it leaves and, through
 * ParameterLog, by the gestures it opens and closes. Looks are tested at chosen pixels, with
 * near() absorbing small colour differences. A control needs its size before it is clicked or
 * drawn, since its cells and pixel positions follow from it.
 */
#include "WidgetFixture.h"

#include "plugins/korvalen/editor/Buttons.h"
#include "plugins/korvalen/editor/Switch.h"

namespace
{
using namespace krvn;
using namespace krvn::testing;
using tolvane::testing::mouseAt;
using tolvane::testing::snapshotOf;

struct ControlsTest : WidgetTest
{
};

// Red, green and blue are compared one by one, with the tolerance itself still passing. Alpha is
// ignored, so a transparent pixel can match an opaque one of the same colour.
bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

TEST_F (ControlsTest, KeysGetCellsInProportionToTheirLabelsAndSegmentsShareEvenly)
{
    // Labels of five letters weigh 8 and the one of four weighs 7, 23 in all, and 92 / 23 = 4. The
    // widths are 32, 28 and 32, and the cells start at 0, 32 + 4 = 36 and 36 + 28 + 4 = 68.
    ui::Switch keys (riso.get(), parameter ("accidents"), { "NEVER", "RARE", "OFTEN" });
    keys.setSize (100, 28);
    // Weights 8, 7, 8 over 100 - 2 x 4 pixels: four pixels a weight.
    const std::vector<juce::Rectangle<float>> expectedKeys { { 0, 0, 32, 28 }, { 36, 0, 28, 28 }, { 68, 0, 32, 28 } };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (keys.getCellBounds (i), expectedKeys[(size_t) i]) << i;

    ui::Switch kinds (riso.get(), parameter ("tapeAge"), ui::getKindGlyphs()[0].glyphs);
    kinds.moduleIndex = 0;
    kinds.setSize (78, 22);
    // Segments have no gaps between them: 78 / 3 = 26 pixels each.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (kinds.getCellBounds (i), (juce::Rectangle<float> (26.0f * (float) i, 0, 26, 22))) << i;

    // A gap belongs to the cell on its right; past the end is the last cell.
    const std::vector<std::pair<float, int>> hits { { 31.9f, 0 }, { 32.0f, 1 }, { 34.0f, 1 }, { 64.0f, 2 }, { 150.0f, 2 } };
    for (const auto& [x, index] : hits)
        EXPECT_EQ (keys.indexAt (x), index) << x;
}

TEST_F (ControlsTest, AClickOnTheSelectedOptionTogglesOnlyBetweenTwo)
{
    ui::Switch sync (riso.get(), parameter ("morphSync"), { "bar", "sec" });
    sync.segmented = true;
    sync.setSize (48, 22);
    setNormalised ("morphSync", 0.0f);
    // x 10 lies in the left cell, which is already selected; with two options the click moves on
    // to the other one.
    sync.mouseUp (mouseAt (sync, { 10.0f, 10.0f }));
    EXPECT_EQ (sync.currentIndex(), 1);
    sync.mouseUp (mouseAt (sync, { 10.0f, 10.0f }));
    EXPECT_EQ (sync.currentIndex(), 0);

    ui::Switch keys (riso.get(), parameter ("accidents"), { "NEVER", "RARE", "OFTEN" });
    keys.setSize (100, 28);
    keys.mouseUp (mouseAt (keys, { 80.0f, 10.0f }));
    ASSERT_EQ (keys.currentIndex(), 2);

    ParameterLog log (parameter ("accidents"));
    const auto before = normalised ("accidents");
    // With three options a click on the selected key keeps the value, but still opens a gesture
    // and closes it again.
    keys.mouseUp (mouseAt (keys, { 80.0f, 10.0f }));
    EXPECT_EQ (keys.currentIndex(), 2);
    EXPECT_EQ (normalised ("accidents"), before);
    EXPECT_EQ (log.begun, 1);
    EXPECT_EQ (log.ended, 1);
}

TEST_F (ControlsTest, AReleaseAfterADragOrOutsideChangesNothing)
{
    ui::Switch keys (riso.get(), parameter ("accidents"), { "NEVER", "RARE", "OFTEN" });
    keys.setSize (100, 28);
    // The first key is selected before the log exists, so the log starts from zero and the
    // releases below have a different key to move to.
    keys.mouseUp (mouseAt (keys, { 10.0f, 10.0f }));
    ParameterLog log (parameter ("accidents"));

    // Three releases that must not count: pressed on one key and let go on another, below the 28
    // pixel height, and at x 100, just past the last pixel. indexAt would give the last key for
    // that x, so the control's bounds have to be checked as well.
    keys.mouseUp (mouseAt (keys, { 80.0f, 10.0f }, { 10.0f, 10.0f }));
    keys.mouseUp (mouseAt (keys, { 80.0f, 40.0f }));
    keys.mouseUp (mouseAt (keys, { 100.0f, 10.0f }));
    EXPECT_EQ (keys.currentIndex(), 0);
    EXPECT_EQ (log.begun, 0);
    EXPECT_EQ (log.changes, 0);
}

TEST_F (ControlsTest, ShownIndexOutsideTheOptionsShowsTheNearestEndAndActivityColoursTheTrack)
{
    ui::Switch kinds (riso.get(), parameter ("squashType"), ui::getKindGlyphs()[1].glyphs);
    kinds.moduleIndex = 1;
    kinds.setSize (78, 22);
    EXPECT_EQ (kinds.getTitle(), "opto / fet / tube");

    // Inside a cell but clear of its glyph (the glyph box is 18 wide, centred).
    const auto cellColour = [&] (int cell)
    {
        const auto image = snapshotOf (kinds);
        // The glyph box starts (26 - 18) / 2 = 4 pixels into the cell, so x 3 is just left of it.
        return image.getPixelAt (26 * cell + 3, 10);
    };

    float activity = 1.0f;
    // Captured by reference, so a later change of activity shows in the next snapshot.
    kinds.weight = [&] { return activity; };

    for (const auto& [shown, cell] : { std::pair { 5, 2 }, std::pair { -1, 0 } })
    {
        // The capture names its own copy because a C++17 lambda cannot capture a structured
        // binding. The copy also outlives the loop pass: the grey check below still runs with the
        // lambda that returns -1 and so looks at cell 0.
        kinds.shownIndex = [shown = shown] { return shown; };
        EXPECT_EQ (kinds.getShownIndex(), cell);
        EXPECT_TRUE (near (cellColour (cell), juce::Colour (theme::ink))) << shown;
        EXPECT_TRUE (near (cellColour (1), juce::Colour (theme::paper))) << shown;
    }

    activity = 0.0f;
    EXPECT_TRUE (near (cellColour (0), juce::Colour (ui::Switch::idleGrey)));
}

TEST_F (ControlsTest, GlyphsOfEveryKindDrawAndAnUnknownOneDrawsNothing)
{
    juce::StringArray all;
    for (const auto& kind : ui::getKindGlyphs())
        all.addArray (kind.glyphs);
    all.addArray ({ "@swing", "@ramp" });
    // 23 glyphs come from the kinds and two are added by hand. A glyph added to the kinds makes
    // this fail until the number is raised.
    EXPECT_EQ (all.size(), 25);

    const auto inked = [] (const juce::String& id)
    {
        juce::Image image (juce::Image::ARGB, 30, 20, true);
        {
            // The inner scope ends the Graphics before the pixels are read, so that the drawing is
            // complete by then.
            juce::Graphics g (image);
            g.setColour (juce::Colours::black);
            ui::drawGlyph (g, id, { 0.0f, 0.0f, 30.0f, 20.0f });
        }
        int count = 0;
        // Pixels at half alpha or less are not counted, which keeps faint antialiased fringes out
        // of the total.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                count += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        return count;
    };

    for (const auto& id : all)
        EXPECT_GT (inked (id), 4) << id;

    EXPECT_EQ (inked ("@nothing"), 0);
    // A known name without its leading @ is as unknown as a made-up one.
    EXPECT_EQ (inked ("swing"), 0);
}

TEST_F (ControlsTest, TheLockIsClosedAtExactlyHalfAndAClickOpensIt)
{
    ui::Lock lock (parameter ("mixMorph"));
    lock.setSize (16, 16);
    EXPECT_EQ (lock.getName(), "Mix lock");
    EXPECT_EQ (lock.getTitle(), "Mix morphs");
    EXPECT_FALSE (lock.getWantsKeyboardFocus());

    // The keyhole sits in the body's middle; beside it the closed body is ink, the open one paper.
    const auto bodyPixel = [&] { return snapshotOf (lock).getPixelAt (5, 11); };

    setNormalised ("mixMorph", 0.5f);
    EXPECT_LT (bodyPixel().getBrightness(), 0.3f);
    // triggerClick posts a message instead of acting at once, so the loop has to run before the
    // parameter is read. The lock goes from 0.5 to 1 and then to 0: a click moves to one of the
    // ends and does not bring back the value in between.
    lock.triggerClick();
    tolvane::testing::pump (30);
    EXPECT_EQ (normalised ("mixMorph"), 1.0f);
    EXPECT_GT (bodyPixel().getBrightness(), 0.8f);
    lock.triggerClick();
    tolvane::testing::pump (30);
    EXPECT_EQ (normalised ("mixMorph"), 0.0f);
}

TEST_F (ControlsTest, ALampAtHalfGlowsHalfRedAndMovesTheLabelRight)
{
    ui::SmallButton key (riso.get(), "limit", false);
    key.setSize (70, 24);
    EXPECT_EQ (key.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    const auto plainImage = snapshotOf (key);

    float level = 0.0f;
    // Having a lamp changes the layout even at level 0, so the picture taken before this line is
    // the reference for the label's shift.
    key.lamp = [&] { return level; };
    const auto dark = snapshotOf (key);
    level = 0.5f;
    const auto half = snapshotOf (key);
    level = 1.0f;
    const auto full = snapshotOf (key);

    // Dot centre (12, 11.5): faint ink at 0, red over it above.
    const auto at = [] (const juce::Image& image) { return image.getPixelAt (12, 11); };
    // Red and green are nearly equal in a grey, so their difference measures how much red lies
    // over the dot.
    EXPECT_LT (std::abs (at (dark).getRed() - at (dark).getGreen()), 12);
    EXPECT_GT (at (half).getRed() - at (half).getGreen(), 40);
    EXPECT_GT (at (full).getRed() - at (full).getGreen(), at (half).getRed() - at (half).getGreen());
    EXPECT_TRUE (near (at (full), juce::Colour (theme::red), 4));

    // Gives the mean x of the label's pixels, weighted by darkness. Starting at 20 leaves out the
    // dot, and the margins leave out the key's border. With no dark pixel the result is 0 / 0, a
    // NaN, and the comparison below fails.
    const auto inkCentre = [] (const juce::Image& image)
    {
        double sum = 0, weighted = 0;
        for (int x = 20; x < image.getWidth() - 4; ++x)
            for (int y = 5; y < image.getHeight() - 5; ++y)
            {
                const auto pixel = image.getPixelAt (x, y);
                const auto darkness = 1.0 - pixel.getBrightness();
                if (pixel.getAlpha() > 200 && darkness > 0.3)
                {
                    sum += darkness;
                    weighted += darkness * x;
                }
            }
        return weighted / sum;
    };
    EXPECT_NEAR (inkCentre (dark) - inkCentre (plainImage), 5.0, 0.6);
}

TEST_F (ControlsTest, ADisabledUndoKeyShowsAGreyArrowAndNoPress)
{
    juce::Component parent;
    parent.setSize (40, 40);
    ui::UndoButton undo ("undo"), redo ("redo");
    EXPECT_EQ (undo.getTitle(), "Undo");
    EXPECT_EQ (redo.getTitle(), "Redo");
    parent.addAndMakeVisible (undo);
    undo.setBounds (0, 0, 28, 28);

    // On the arrow's shaft: design (8, 6.5) lands at (7 + 7, 6.5 + 5.69) with the key raised.
    undo.setEnabled (false);
    // The down state is set after disabling, so the painting itself has to ignore it; a key drawn
    // as pressed would move the arrow away from the pixel tested below.
    undo.setState (juce::Button::buttonDown);
    const auto image = snapshotOf (undo);
    EXPECT_TRUE (near (image.getPixelAt (14, 12), juce::Colour (ui::UndoButton::disabledColour), 30));
    EXPECT_TRUE (near (image.getPixelAt (4, 22), juce::Colour (theme::paper)));

    // Redo is the mirror image.
    const auto arrow = ui::UndoButton::makeArrow (false).getBounds();
    const auto mirrored = ui::UndoButton::makeArrow (true).getBounds();
    // In a design 16 units wide, mirroring turns x into 16 - x, so the right edge of one arrow
    // gives the left edge of the other.
    EXPECT_NEAR (mirrored.getX(), 16.0f - arrow.getRight(), 1e-4f);
}
} // namespace
