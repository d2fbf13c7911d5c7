/*
 * Tests the two meters at three depths: the formula that turns a level into a needle angle, the
 * widgets' setters and drawing, and the editor's timer that feeds them. In the feed tests a value
 * is put into the processor, timerCallback is called by hand, and the widget is read back. Calling
 * it by hand makes the number of smoothing steps exact, so expected values can be worked out per
 * tick. Pixel tests depend on the widget sizes set in the fixture.
 */
#include "plugins/orlenby/tests/EditorTestSupport.h"

#include "shared/decks/Palette.h"

#include <cmath>
#include <limits>

namespace
{
using orlenby::ui::GrMeter;
using orlenby::ui::VuMeter;
using orlenbytest::EditorFixture;
using orlenbytest::pixelIs;

TEST (OrlenbyVuScale, AnglesOfTheMarks)
{
    // 0 dB is amplitude 1 on a scale from 0.1 (-20 dB) to 10^0.15 (+3 dB) across 96 degrees.
    const auto zero = 0.9 / (std::pow (10.0, 0.15) - 0.1) * 96.0 - 48.0;

    // The angle is linear in amplitude, not in decibels, so 0 dB lands at 17.8 degrees instead of
    // near the middle of a decibel scale. At -60 dB the amplitude is 0.001, which is 0.099 below
    // the scale's start and leans the needle about 7.2 degrees past -48.
    EXPECT_NEAR (VuMeter::angleForLevel (-20.0f), -48.0f, 1.0e-4f);
    EXPECT_NEAR (VuMeter::angleForLevel (3.0f), 48.0f, 1.0e-4f);
    EXPECT_NEAR (VuMeter::angleForLevel (0.0f), zero, 1.0e-4);
    EXPECT_NEAR (VuMeter::angleForLevel (0.0f), 17.8f, 0.05f);
    // Past +4 dB the needle stops; far below -20 it leans further left.
    EXPECT_NEAR (VuMeter::angleForLevel (12.0f), VuMeter::angleForLevel (4.0f), 1.0e-5f);
    EXPECT_NEAR (VuMeter::angleForLevel (4.0f), 60.6f, 0.1f);
    EXPECT_NEAR (VuMeter::angleForLevel (-60.0f), -55.2f, 0.1f);
}

// The sizes fix the pixel coordinates used below: the reduction track runs from x 12 to x 180, and
// the needle's pivot lies 18 px below the bottom edge of the 100 px high meter.
struct OrlenbyMeterWidgets : ::testing::Test, tolvane::testing::GuiFirst
{
    OrlenbyMeterWidgets()
    {
        gr.setBounds (0, 0, 192, 56);
        vu.setBounds (0, 0, 192, 100);
    }

    GrMeter gr;
    VuMeter vu;
};

TEST_F (OrlenbyMeterWidgets, SettersClampAndIgnoreChangesBelowTheStep)
{
    gr.setGainReduction (25.0f);
    EXPECT_FLOAT_EQ (gr.getGainReduction(), 20.0f);
    gr.setGainReduction (-3.0f);
    EXPECT_FLOAT_EQ (gr.getGainReduction(), 0.0f);

    // A change is measured against the value held, and 0.02 is the smallest one taken: 10.019 is
    // dropped, 10.02 replaces 10.
    gr.setGainReduction (10.0f);
    gr.setGainReduction (10.019f);
    EXPECT_FLOAT_EQ (gr.getGainReduction(), 10.0f);
    gr.setGainReduction (10.02f);
    EXPECT_FLOAT_EQ (gr.getGainReduction(), 10.02f);

    EXPECT_FLOAT_EQ (vu.getLevel(), -30.0f);
    vu.setLevel (-30.019f);
    EXPECT_FLOAT_EQ (vu.getLevel(), -30.0f);
    // No clamping on the level: the needle may lean past the scale.
    vu.setLevel (-55.0f);
    EXPECT_FLOAT_EQ (vu.getLevel(), -55.0f);

    // Both flags start as true so that the call has to clear them for the check to pass.
    bool self = true, children = true;
    gr.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
    vu.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
}

TEST_F (OrlenbyMeterWidgets, GainReductionBarGrowsLeftFromZero)
{
    const auto copper = palette::copper;
    const auto trackColour = juce::Colour (0xffb9ae98);

    // On a 20 dB scale 0.04 dB would fill about 0.34 px of the track, so the pixel 4 px from its
    // right end must still show the track.
    gr.setGainReduction (0.04f);
    auto image = tolvane::testing::snapshotOf (gr);
    EXPECT_TRUE (pixelIs (image, 176, 26, trackColour));

    // 10 dB: half of the 168 px track, from the right end (x 180) to x 96.
    gr.setGainReduction (10.0f);
    image = tolvane::testing::snapshotOf (gr);
    EXPECT_TRUE (pixelIs (image, 176, 26, copper));
    EXPECT_TRUE (pixelIs (image, 100, 26, copper));
    EXPECT_TRUE (pixelIs (image, 90, 26, trackColour));

    // The setter clamps 25 to 20, which fills the whole track, so even the pixel 4 px from its
    // left end is copper.
    gr.setGainReduction (25.0f);
    image = tolvane::testing::snapshotOf (gr);
    EXPECT_TRUE (pixelIs (image, 16, 26, copper));
}

TEST_F (OrlenbyMeterWidgets, NeedleFollowsTheLevel)
{
    // Pivot (96, 118); a point 60 px out along the 0 dB angle (17.83 degrees).
    const auto a = VuMeter::angleForLevel (0.0f) * juce::MathConstants<float>::pi / 180.0f;
    // Pixel centres lie at half coordinates, hence the 0.5 taken off before rounding. The point
    // comes out as pixel (114, 60).
    const auto x = juce::roundToInt (96.0f + 60.0f * std::sin (a) - 0.5f);
    const auto y = juce::roundToInt (118.0f - 60.0f * std::cos (a) - 0.5f);

    vu.setLevel (0.0f);
    auto image = tolvane::testing::snapshotOf (vu);
    EXPECT_LT (image.getPixelAt (x, y).getBrightness(), 0.45f);

    // Moving the needle away shows the bare face at the same pixel, which proves that the dark
    // reading before came from the needle. It also clears the red zone for the check that follows.
    vu.setLevel (-20.0f);
    image = tolvane::testing::snapshotOf (vu);
    EXPECT_TRUE (pixelIs (image, x, y, juce::Colour (0xffd9cfb6)));

    // The red zone from 0 to +3 on radius R - 2.
    const auto b = VuMeter::angleForLevel (1.5f) * juce::MathConstants<float>::pi / 180.0f;
    EXPECT_TRUE (pixelIs (image, juce::roundToInt (96.0f + 86.0f * std::sin (b) - 0.5f),
                          juce::roundToInt (118.0f - 86.0f * std::cos (b) - 0.5f), juce::Colour (0xffa8362a), 30));
}

using OrlenbyMeterFeed = EditorFixture;

TEST_F (OrlenbyMeterFeed, GainReductionRisesFastAndFallsSlowly)
{
    auto& editor = open();
    processor.gainReductionDb = -10.0f;

    // The processor reports reduction as a negative number and the meter shows it as a positive
    // one. Rising covers 0.6 of the distance per tick: 0 to 6, then 6 + 0.6 * 4 = 8.4. Falling
    // covers 0.22, which leaves 0.78 of the value.
    editor.timerCallback();
    EXPECT_NEAR (editor.grMeter.getGainReduction(), 6.0f, 1.0e-4f);
    editor.timerCallback();
    EXPECT_NEAR (editor.grMeter.getGainReduction(), 8.4f, 1.0e-4f);

    processor.gainReductionDb = 0.0f;
    editor.timerCallback();
    EXPECT_NEAR (editor.grMeter.getGainReduction(), 8.4f * 0.78f, 1.0e-4f);
}

TEST_F (OrlenbyMeterFeed, LevelSettlesOnTheVuScale)
{
    struct Case
    {
        float meanSquare;
        float expected;
    };

    // -18 dBFS RMS reads 0 VU; -15 dBFS reads +3; silence rests at the floor.
    const Case cases[] = {
        { 0.0f, -60.0f },
        { 1.0e-11f, -60.0f },
        { 1.0f, 18.0f },
        { std::pow (10.0f, -1.8f), 0.0f },
        { std::pow (10.0f, -1.5f), 3.0f },
    };

    for (const auto& c : cases)
    {
        auto& editor = open();
        processor.outputMeanSquare = c.meanSquare;

        // At 0.32 of the distance per tick, 80 ticks leave a negligible rest, so the level that an
        // earlier case left behind doesn't matter.
        for (int i = 0; i < 80; ++i)
            editor.timerCallback();

        EXPECT_NEAR (editor.vuMeter.getLevel(), c.expected, 0.1f) << c.meanSquare;
    }
}

TEST_F (OrlenbyMeterFeed, UnreadableValuesReadAsSilenceAndNoReduction)
{
    auto& editor = open();
    processor.gainReductionDb = -10.0f;
    processor.outputMeanSquare = 1.0f;
    editor.timerCallback();

    // NaN counts as no reduction, so the bar falls by one ordinary tick from 6 to 4.68. Had it
    // entered the smoothing, each later value would be NaN too, which the recovery below rules
    // out.
    processor.gainReductionDb = std::numeric_limits<float>::quiet_NaN();
    processor.outputMeanSquare = std::numeric_limits<float>::infinity();
    editor.timerCallback();
    EXPECT_NEAR (editor.grMeter.getGainReduction(), 6.0f * 0.78f, 1.0e-4f);
    EXPECT_TRUE (std::isfinite (editor.vuMeter.getLevel()));

    // Once the values are readable again the meters follow them.
    processor.gainReductionDb = -10.0f;
    processor.outputMeanSquare = 1.0f;
    for (int i = 0; i < 80; ++i)
        editor.timerCallback();
    EXPECT_NEAR (editor.grMeter.getGainReduction(), 10.0f, 0.05f);
    EXPECT_NEAR (editor.vuMeter.getLevel(), 18.0f, 0.1f);
}

TEST_F (OrlenbyMeterFeed, OneTickEasesAThirdOfTheWay)
{
    auto& editor = open();
    processor.outputMeanSquare = 1.0f;
    editor.timerCallback();
    // From -30 towards +18 by 0.32.
    EXPECT_NEAR (editor.vuMeter.getLevel(), -30.0f + 48.0f * 0.32f, 1.0e-3f);
}
} // namespace
