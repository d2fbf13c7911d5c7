#include "plugins/halvesk/editor/tests/HalveskEditorTestSupport.h"

#include <cmath>

using halvesktest::EditorFixture;
using tolvane::testing::colourDistance;
using tolvane::testing::countPixels;
using tolvane::testing::inkBounds;
using tolvane::testing::snapshotOf;

namespace
{
// The house colours, as the window is meant to show them.
const juce::Colour copper { 0xffb5652a };
const juce::Colour teal { 0xff2f6e6a };
const juce::Colour olive { 0xff8a7a3a };
const juce::Colour paper { 0xfff3ecdb };
const juce::Colour stripBackground { 0xffd6cbb0 };
const juce::Colour band = stripBackground.overlaidWith (teal.withAlpha (0.25f));

// The offset strip of the easy page is 320 x 62: a 292 px scale from x 14 for 0 to 40 ms, the axis at y 40.
constexpr int stripWidth = 320, stripHeight = 62, axisY = 40;
float xAt (float ms) { return 14.0f + 292.0f * juce::jlimit (0.0f, 1.0f, ms / 40.0f); }

struct Strip : EditorFixture
{
    Strip() { display.setSize (stripWidth, stripHeight); }

    void feed (std::initializer_list<float> delays, int ticks, bool running = true)
    {
        for (int i = 0; i < ticks; ++i)
            for (auto delay : delays)
                display.setDelay (delay, running);
    }

    // The band's extent on the row just below the axis: the pixels tinted towards teal (greener than red, which
    // the cream background and the ink ticks never are), band and dot alike.
    juce::Range<int> bandRow (const juce::Image& image) const
    {
        juce::Range<int> found;

        for (int x = 0; x < stripWidth; ++x)
        {
            const auto pixel = image.getPixelAt (x, axisY + 1);

            if (pixel.getGreen() > pixel.getRed() + 2)
                found = found.isEmpty() ? juce::Range<int> (x, x + 1) : found.getUnionWith (juce::Range<int> (x, x + 1));
        }

        return found;
    }

    halvesk::OffsetDisplay display;
};
} // namespace

TEST_F (Strip, MutedDeckBShowsNoBandAndNoMarker)
{
    feed ({ 18.0f }, 200, false);
    EXPECT_EQ (display.getValueText(), "B muted");

    const auto image = snapshotOf (display);
    EXPECT_EQ (countPixels (image, { 16, 24, 292, 24 }, teal, 80), 0);
    EXPECT_EQ (countPixels (image, { 16, 24, 292, 24 }, band, 20), 0);
    EXPECT_LT (colourDistance (image.getPixelAt (14, axisY), copper), 40) << "deck A stays at 0 ms";
}

TEST_F (Strip, ASteadyDelaySettlesToATenPixelBand)
{
    feed ({ 18.0f }, 300);
    EXPECT_EQ (display.getValueText(), "18.0 ms");

    const auto image = snapshotOf (display);
    const auto x = xAt (18.0f);
    EXPECT_LT (colourDistance (image.getPixelAt ((int) x, axisY - 7), teal), 40) << "the marker points down at 18 ms";
    EXPECT_LT (colourDistance (image.getPixelAt ((int) x, axisY), teal), 40) << "and its dot sits on the axis";
    EXPECT_GT (countPixels (image, { 200, 8, 106, 14 }, teal.darker (0.2f), 120), 10) << "the value is drawn in teal";

    const auto row = bandRow (image);
    EXPECT_NEAR (row.getStart(), x - 5.0f, 1.5f);
    EXPECT_NEAR (row.getEnd(), x + 5.0f, 1.5f);
}

TEST_F (Strip, AMovingDelayGrowsTheBandOverItsRange)
{
    feed ({ 15.0f, 21.0f }, 100);
    const auto row = bandRow (snapshotOf (display));
    EXPECT_NEAR (row.getStart(), xAt (15.0f) - 5.0f, 2.5f);
    EXPECT_NEAR (row.getEnd(), xAt (21.0f) + 5.0f, 1.5f);
}

TEST_F (Strip, ADelayBeyondTheScaleStaysAtItsEnd)
{
    feed ({ 50.0f }, 50);
    EXPECT_EQ (display.getValueText(), "50.0 ms");
    const auto image = snapshotOf (display);
    EXPECT_LT (colourDistance (image.getPixelAt ((int) xAt (40.0f), axisY - 7), teal), 40);
    EXPECT_EQ (countPixels (image, { 314, 24, 6, 24 }, teal, 80), 0);
}

TEST_F (Strip, TheScaleRunsToFortyWithLongTicksEveryTen)
{
    const auto image = snapshotOf (display);
    // A row 4 px below the axis meets only the long ticks.
    const auto darkAt = [&image] (float ms)
    { return colourDistance (image.getPixelAt ((int) std::floor (xAt (ms)), axisY + 4), stripBackground) > 20; };

    for (auto ms : { 0.0f, 10.0f, 20.0f, 30.0f, 40.0f })
        EXPECT_TRUE (darkAt (ms)) << ms;

    for (auto ms : { 5.0f, 15.0f, 25.0f, 35.0f })
        EXPECT_FALSE (darkAt (ms)) << ms;
}

TEST_F (EditorFixture, TheWindowDrawsItsHeaderPanelsAndKnobArcs)
{
    processor.setCurrentProgram (6); // the first Pro program: the pro page
    processor.setParameterValue ("output", 0.0f);
    auto& e = open();
    const auto image = snapshotOf (e);
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 940, 532));

    struct Point
    {
        const char* name;
        int x, y;
        juce::Colour colour;
    };
    const Point points[] = {
        { "header band", 300, 5, juce::Colour (0xff26231f) },
        { "deck A header", 200, 80, copper },
        { "deck B header", 740, 80, teal },
        { "master header", 470, 80, olive },
        { "deck A card", 200, 500, juce::Colour (0xffe8dfc8) },
    };
    for (const auto& p : points)
        EXPECT_LT (colourDistance (image.getPixelAt (p.x, p.y), p.colour), 12) << p.name;

    // The rule under the header runs the window's whole width.
    EXPECT_GT (colourDistance (image.getPixelAt (930, 64), image.getPixelAt (930, 68)), 12);

    // The title: paper-coloured capitals standing on the header's text line, left of the mode switch.
    const auto title = inkBounds (image, { 0, 0, 400, 40 }, paper, 40);
    // 26 px bold capitals stand 19 px tall on the line that ends the 30 px title row at y 40 (less the descent).
    EXPECT_NEAR (title.getX(), 22, 2);
    EXPECT_NEAR (title.getBottom(), 35, 1);
    EXPECT_NEAR (title.getHeight(), 19, 1);
    EXPECT_NEAR (title.getRight(), 168, 5) << "HALVESK, spaced out by a fifth of its height";

    // The output knob at 0 dB of -24..+12: its olive arc sweeps two thirds of 288 degrees from 216 degrees,
    // on a radius of 0.9 x 36 px around the centre of its 96 x 76 dial at (422, 348) in the window.
    const auto arcPoint = [] (float degrees)
    {
        const auto a = juce::degreesToRadians (degrees);
        return juce::Point<int> ((int) std::floor (422.0f + 48.0f + 32.4f * std::sin (a)),
                                 (int) std::floor (348.0f + 38.0f - 32.4f * std::cos (a)));
    };
    const auto end = 216.0f + 288.0f * 2.0f / 3.0f;
    const auto before = arcPoint (end - 4.0f);
    const auto after = arcPoint (end + 20.0f);
    EXPECT_LT (colourDistance (image.getPixelAt (before.x, before.y), olive), 60) << "the arc reaches its value";
    EXPECT_GT (colourDistance (image.getPixelAt (after.x, after.y), olive), 90) << "and stops there";
}

TEST_F (EditorFixture, TheEasyPageDrawsItsDecksAndCentrePanel)
{
    auto& e = open();
    const auto image = snapshotOf (e);

    const std::pair<juce::Point<int>, juce::Colour> points[] = {
        { { 150, 80 }, copper }, // SIGNAL
        { { 790, 80 }, teal },   // DOUBLE
        { { 470, 80 }, olive },  // DELAY · MOTION
    };
    for (const auto& [at, colour] : points)
        EXPECT_LT (colourDistance (image.getPixelAt (at.x, at.y), colour), 12) << at.toString();

    // The offset strip at (310, 334) in the window shows its 0..40 scale: long ticks at both ends.
    EXPECT_GT (colourDistance (image.getPixelAt (324, 334 + 44), stripBackground), 20);
    EXPECT_GT (colourDistance (image.getPixelAt (616, 334 + 44), stripBackground), 20);
}
