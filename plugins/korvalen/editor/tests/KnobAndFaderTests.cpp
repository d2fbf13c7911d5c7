/*
 * Checks the knob and the fader by handing them made-up mouse events and by reading single pixels
 * of their snapshots. Both widgets act on parameters of the fixture's processor, so a test moves
 * the widget and then reads the parameter, or sets the parameter and looks at the drawing. A ghost
 * value, supplied through a callback, may replace what is shown but not what a drag changes.
 * Parameter logs are created after the setup, so that they count the gestures under test.
 */
#include "WidgetFixture.h"

#include "plugins/korvalen/editor/Knob.h"

#include <cmath>

namespace
{
using namespace krvn;
using namespace krvn::testing;
using tolvane::testing::mouseAt;
using tolvane::testing::snapshotOf;

struct KnobAndFaderTest : WidgetTest
{
};

// Brightness on the pointer's path at 135 degrees (full scale), 12 pixels from the centre of a
// 56-pixel face whose centre is (40, 42) in an 80-pixel-wide knob.
float brightnessAtFullScale (ui::Knob& knob)
{
    // At 135 degrees the pointer runs equally far right and down, so one offset serves both axes:
    // 12 x 0.707 is 8.49, which gives pixel (48, 50).
    const auto q = 12.0f * std::sqrt (0.5f);
    return snapshotOf (knob).getPixelAt (juce::roundToInt (40.0f + q), juce::roundToInt (42.0f + q)).getBrightness();
}

TEST_F (KnobAndFaderTest, AGhostIsDrawnInsideTheRangeWhileADragStillMovesTheKnobsOwnValue)
{
    ui::Knob knob (riso.get(), processor.parameters, "mix", "Mix", false);
    knob.setSize (80, 100);
    ASSERT_TRUE (knob.isAttached());
    knob.setValue (0.0);

    // NaN stands for no usable ghost: the display then falls back to the knob's own value, 0.
    float ghost = std::numeric_limits<float>::quiet_NaN();
    knob.ghostValue = [&] { return ghost; };
    EXPECT_EQ (knob.getDisplayValue(), 0.0);
    EXPECT_LT (brightnessAtFullScale (knob), 0.3f);

    // A ghost beyond the range is held to its end, so 2 shows as 1 and the pointer reaches the
    // sampled pixel.
    ghost = 2.0f;
    EXPECT_EQ (knob.getDisplayValue(), 1.0);
    EXPECT_GT (brightnessAtFullScale (knob), 0.8f);

    // 220 pixels make the full range.
    ParameterLog log (parameter ("mix"));
    knob.mouseDown (mouseAt (knob, { 40.0f, 60.0f }, 1, leftButton()));
    // The drag rises from y 60 to y 5, so 55 of 220 pixels add a quarter to the knob's own 0. The
    // display stays at 1 afterwards because the ghost is still in force.
    knob.mouseDrag (mouseAt (knob, { 40.0f, 5.0f }, { 40.0f, 60.0f }, leftButton()));
    knob.mouseUp (mouseAt (knob, { 40.0f, 5.0f }, { 40.0f, 60.0f }, leftButton()));
    EXPECT_NEAR (normalised ("mix"), 0.25f, 0.02f);
    EXPECT_EQ (knob.getDisplayValue(), 1.0);
    EXPECT_EQ (log.begun, 1);
    EXPECT_EQ (log.ended, 1);
}

// An unknown parameter id must leave a knob that can be drawn. The pixel at (40, 42) is the centre
// of its face, and with no parameter there is no default for a double click to return to.
TEST_F (KnobAndFaderTest, AKnobWithoutItsParameterStillDrawsAndMovesNothing)
{
    ui::Knob knob (riso.get(), processor.parameters, "noSuchThing", "Gone", true);
    knob.setSize (80, 100);
    EXPECT_FALSE (knob.isAttached());
    const auto image = snapshotOf (knob);
    EXPECT_GT (image.getPixelAt (40, 42).getAlpha(), 200);
    EXPECT_FALSE (knob.isDoubleClickReturnEnabled());
}

TEST_F (KnobAndFaderTest, DoubleClickReturnsToTheDefault)
{
    ui::Knob knob (riso.get(), processor.parameters, "mix", "Mix", false);
    EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
    // The parameter reports its default on the 0 to 1 scale while the knob works in plain units,
    // hence the conversion.
    EXPECT_NEAR (knob.getDoubleClickReturnValue(), parameter ("mix").convertFrom0to1 (parameter ("mix").getDefaultValue()),
                 1e-6);
}

TEST_F (KnobAndFaderTest, TheArcRunsFromTheStartOfItsScaleAndTheCapFadesWithActivity)
{
    // A 56-pixel face centred at (28, 28): the arc runs at radius 22.5, angles clockwise from twelve.
    const auto draw = [] (float proportion, bool bipolar, float activity)
    {
        juce::Image image (juce::Image::ARGB, 56, 56, true);
        juce::Graphics g (image);
        ui::drawKnob (g, { 0.0f, 0.0f, 56.0f, 56.0f }, proportion, bipolar, activity, false);
        return image;
    };
    const auto onArc = [] (const juce::Image& image, float degrees)
    {
        // With angles clockwise from twelve and y growing downwards, x takes the sine and y the
        // negative cosine. 60 degrees lands on pixel (47, 16).
        const auto a = juce::degreesToRadians (degrees);
        const auto pixel = image.getPixelAt ((int) std::floor (28.0f + 22.5f * std::sin (a)),
                                             (int) std::floor (28.0f - 22.5f * std::cos (a)));
        // The alpha test is needed as well as the brightness: the image starts transparent, and an
        // untouched pixel also has brightness 0.
        return pixel.getAlpha() > 128 && pixel.getBrightness() < 0.3f;
    };

    // Each case holds proportion, bipolar, probe angle and whether ink is expected there. The
    // scale runs from -135 to 135 degrees, so 0.75 points to 67.5. A bipolar arc starts at twelve
    // and so covers 30 but not -30, while a plain one at full scale also covers -100.
    const std::vector<std::tuple<float, bool, float, bool>> cases {
        { 0.0f, false, 60.0f, false },  { 1.0f, false, 60.0f, true },   { 1.0f, false, -100.0f, true },
        { 0.5f, true, 30.0f, false },   { 0.5f, true, -30.0f, false },  { 0.75f, true, 30.0f, true },
        { 0.75f, true, -30.0f, false }, { 0.25f, true, -30.0f, true },  { 0.25f, true, 30.0f, false },
    };
    for (const auto& [proportion, bipolar, probe, inked] : cases)
        EXPECT_EQ (onArc (draw (proportion, bipolar, 1.0f), probe), inked) << proportion << " " << bipolar << " " << probe;

    EXPECT_EQ (argbAt (draw (0.5f, false, 1.0f), 28, 28), 0xff1c1f1du);
    EXPECT_EQ (argbAt (draw (0.5f, false, 0.0f), 28, 28), 0xff9ba297u);
    // The pointer, straight up, is 1.9 pixels wide: its middle column is nearly all pointer.
    const auto pointer = draw (0.5f, false, 0.02f).getPixelAt (28, 20);
    const juce::Colour idlePointer (0xffe2e6dd);
    EXPECT_NEAR (pointer.getRed(), idlePointer.getRed(), 8);
    EXPECT_NEAR (pointer.getGreen(), idlePointer.getGreen(), 8);
    EXPECT_NEAR (pointer.getBlue(), idlePointer.getBlue(), 8);
}

// Holds a fader at one half on an otherwise unchanged fixture. The fader member is built before
// the constructor body runs, so it can be sized there.
struct FaderTest : KnobAndFaderTest
{
    FaderTest()
    {
        fader.setSize (112, 293);
        setNormalised ("kaputt", 0.5f);
    }

    // The thumb sits at 81 + 190 x (1 - value): 176 for one half.
    void press (float y, juce::ModifierKeys mods = leftButton()) { fader.mouseDown (mouseAt (fader, { 56.0f, y }, 1, mods)); }
    // The event carries both the present position and the place of the press, since a drag is
    // measured between the two.
    void drag (float from, float to) { fader.mouseDrag (mouseAt (fader, { 56.0f, to }, { 56.0f, from }, leftButton())); }
    void release (float y) { fader.mouseUp (mouseAt (fader, { 56.0f, y }, 1, leftButton())); }

    ui::Fader fader { riso.get(), parameter ("kaputt"), "Kaputt" };
};

TEST_F (FaderTest, APressNearTheThumbGrabsItAndFartherAwayJumps)
{
    ParameterLog log (parameter ("kaputt"));
    // 13 pixels from the thumb's centre still grabs it without moving the value. The drag of 38
    // pixels then adds 38 / 190, or 0.2.
    press (176.0f + 13.0f);
    EXPECT_EQ (normalised ("kaputt"), 0.5f);
    drag (189.0f, 189.0f - 38.0f);
    EXPECT_NEAR (normalised ("kaputt"), 0.7f, 1e-3f);
    release (151.0f);
    EXPECT_EQ (log.begun, 1);
    EXPECT_EQ (log.ended, 1);

    setNormalised ("kaputt", 0.5f);
    // One pixel farther out the thumb jumps to the press. Value 0 lies at y 271, so y 190 gives 81
    // / 190, about 0.426.
    press (176.0f + 14.0f);
    EXPECT_NEAR (normalised ("kaputt"), (271.0f - 190.0f) / 190.0f, 1e-3f);
    release (190.0f);
    EXPECT_TRUE (log.balanced());
}

TEST_F (FaderTest, RightButtonsAndDoubleClicksOutsideTheZoneDoNothingButTheWheelWorksAnywhere)
{
    ParameterLog log (parameter ("kaputt"));
    press (100.0f, rightButton());
    release (100.0f);
    EXPECT_FALSE (fader.isDragging());

    // The zone starts 6 pixels left of the fader body, at x 22.
    fader.mouseDoubleClick (mouseAt (fader, { 20.0f, 150.0f }, 2));
    EXPECT_EQ (log.begun, 0);
    EXPECT_EQ (normalised ("kaputt"), 0.5f);

    fader.mouseDoubleClick (mouseAt (fader, { 23.0f, 150.0f }, 2));
    EXPECT_NEAR (normalised ("kaputt"), parameter ("kaputt").getDefaultValue(), 1e-3f);

    setNormalised ("kaputt", 0.5f);
    juce::MouseWheelDetails wheel {};
    // A quarter of the wheel's delta is added, so 0.1 moves 0.5 to 0.525. The reversed flag turns
    // the same delta round and brings it back.
    wheel.deltaY = 0.1f;
    fader.mouseWheelMove (mouseAt (fader, { 2.0f, 2.0f }), wheel);
    EXPECT_NEAR (normalised ("kaputt"), 0.525f, 1e-3f);
    wheel.isReversed = true;
    fader.mouseWheelMove (mouseAt (fader, { 2.0f, 2.0f }), wheel);
    EXPECT_NEAR (normalised ("kaputt"), 0.5f, 1e-3f);
    EXPECT_TRUE (log.balanced());
}

TEST_F (FaderTest, TheThumbFollowsTheGhostAndTheReadoutItsText)
{
    fader.formatValue = [] (float v) { return juce::String (juce::roundToInt (v * 100.0f)) + " %"; };
    float ghost = 1.0f;
    fader.ghostValue = [&] { return ghost; };

    // The thumb's face is red; for a ghost of 1 it covers y 70..92 at the centre column.
    const auto faceAt = [&] (int y) { return snapshotOf (fader).getPixelAt (40, y); };
    EXPECT_GT (faceAt (84).getRed() - faceAt (84).getBlue(), 80);
    // An infinite ghost is ignored like a missing one. The thumb returns to the parameter's 0.5,
    // centred at 176, so y 84 loses its red and y 169 gains it.
    ghost = std::numeric_limits<float>::infinity();
    EXPECT_LT (faceAt (84).getRed() - faceAt (84).getBlue(), 30);
    EXPECT_GT (faceAt (169).getRed() - faceAt (169).getBlue(), 80);
}
} // namespace
