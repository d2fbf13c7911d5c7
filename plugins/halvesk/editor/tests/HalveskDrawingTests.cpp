#include "plugins/halvesk/editor/tests/HalveskEditorTestSupport.h"
#include "plugins/wendrick/editor/tests/TapeEditorChecks.h"

#include <cmath>

using HalveskWindow = halvesktest::EditorFixture;
using tolvane::testing::colourDistance;
using tolvane::testing::countPixels;
using tolvane::testing::snapshotOf;

namespace
{
using namespace tapeeditortest::colours;

const juce::Colour stripBackground { 0xffd6cbb0 };
const juce::Colour band = stripBackground.overlaidWith (teal.withAlpha (0.25f));

// The offset strip of the easy page is 320 x 62: a 292 px scale from x 14 for 0 to 40 ms, the axis at y 40.
constexpr int stripWidth = 320, stripHeight = 62, axisY = 40;
float xAt (float ms) { return 14.0f + 292.0f * juce::jlimit (0.0f, 1.0f, ms / 40.0f); }

struct HalveskOffsetStrip : halvesktest::EditorFixture
{
    HalveskOffsetStrip() { display.setSize (stripWidth, stripHeight); }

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

TEST_F (HalveskOffsetStrip, MutedDeckBShowsNoBandAndNoMarker)
{
    feed ({ 18.0f }, 200, false);
    EXPECT_EQ (display.getValueText(), "B muted");

    const auto image = snapshotOf (display);
    EXPECT_EQ (countPixels (image, { 16, 24, 292, 24 }, teal, 80), 0);
    EXPECT_EQ (countPixels (image, { 16, 24, 292, 24 }, band, 20), 0);
    EXPECT_LT (colourDistance (image.getPixelAt (14, axisY), copper), 40) << "deck A stays at 0 ms";
}

TEST_F (HalveskOffsetStrip, ASteadyDelaySettlesToATenPixelBand)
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

TEST_F (HalveskOffsetStrip, AMovingDelayGrowsTheBandOverItsRange)
{
    feed ({ 15.0f, 21.0f }, 100);
    const auto row = bandRow (snapshotOf (display));
    EXPECT_NEAR (row.getStart(), xAt (15.0f) - 5.0f, 2.5f);
    EXPECT_NEAR (row.getEnd(), xAt (21.0f) + 5.0f, 1.5f);
}

TEST_F (HalveskOffsetStrip, ADelayBeyondTheScaleStaysAtItsEnd)
{
    feed ({ 50.0f }, 50);
    EXPECT_EQ (display.getValueText(), "50.0 ms");
    const auto image = snapshotOf (display);
    EXPECT_LT (colourDistance (image.getPixelAt ((int) xAt (40.0f), axisY - 7), teal), 40);
    EXPECT_EQ (countPixels (image, { 314, 24, 6, 24 }, teal, 80), 0);
}

TEST_F (HalveskOffsetStrip, TheScaleRunsToFortyWithLongTicksEveryTen)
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

TEST_F (HalveskWindow, TheWindowDrawsItsHeaderPanelsAndKnobArcs)
{
    processor.setCurrentProgram (6); // the first Pro program: the pro page
    processor.setParameterValue ("output", 0.0f);
    auto& e = open();
    const auto image = snapshotOf (e);
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 940, 532));

    tapeeditortest::expectColours (image, {
                                              { "header band", 300, 5, headerBand },
                                              { "deck A header", 200, 80, copper },
                                              { "deck B header", 740, 80, teal },
                                              { "master header", 470, 80, olive },
                                              { "deck A card", 200, 500, card },
                                          });

    // The rule under the header runs the window's whole width.
    EXPECT_GT (colourDistance (image.getPixelAt (930, 64), image.getPixelAt (930, 68)), 12);

    tapeeditortest::expectTitleInk (image, 168);

    // The output knob at 0 dB of -24..+12; its 96 x 76 dial at (422, 348) in the window.
    tapeeditortest::expectArcEnd (image, { 422.0f, 348.0f, 96.0f, 76.0f }, 2.0f / 3.0f, olive);
}

TEST_F (HalveskWindow, TheEasyPageDrawsItsDecksAndCentrePanel)
{
    auto& e = open();
    const auto image = snapshotOf (e);

    tapeeditortest::expectColours (image, {
                                              { "SIGNAL", 150, 80, copper },
                                              { "DOUBLE", 790, 80, teal },
                                              { "DELAY / MOTION", 470, 80, olive },
                                          });

    // The offset strip at (310, 334) in the window shows its 0..40 scale: long ticks at both ends.
    EXPECT_GT (colourDistance (image.getPixelAt (324, 334 + 44), stripBackground), 20);
    EXPECT_GT (colourDistance (image.getPixelAt (616, 334 + 44), stripBackground), 20);
}

TEST_F (HalveskWindow, EveryValueUnderAKnobIsInkOnTheCardOnBothPages)
{
    processor.setCurrentProgram (0);
    auto& e = open();
    auto& easy = e.easyPage;
    auto& pro = e.proPage;
    // On the pro page the deck's knobs stand edge to edge: their values must not read as one boxed row.
    tapeeditortest::expectValueBoxesInInkOnBothPages (processor, e,
                                                      { { "deck A drive", easy.deckA.knobs[0] },
                                                        { "deck B pan", easy.deckB.knobs[2] },
                                                        { "delay", &easy.delayKnob },
                                                        { "output", &easy.outputKnob },
                                                        { "spread", &easy.spreadKnob } },
                                                      { { "deck A delay", pro.deckA.modulationKnobs[0] },
                                                        { "deck A osc rate", pro.deckA.modulationKnobs[1] },
                                                        { "deck B high cut", pro.deckB.toneKnobs[2] },
                                                        { "spread", &pro.spreadKnob },
                                                        { "output", &pro.outputKnob } });
}
