#include "plugins/korvalen/editor/Analysers.h"
#include "plugins/korvalen/editor/tests/WidgetFixture.h"
#include "plugins/korvalen/processor/KorvalenProcessor.h"

#include "shared/testing/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace krvn;

using krvn::testing::tick;

juce::uint32 argbAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB(); }

struct AnalysersTest : tolvane::testing::GuiFirst, ::testing::Test
{
    AnalysersTest()
    {
        for (int m = 0; m < 8; ++m)
            setPlain (getModuleOnParameterId (m), 0.0f);
        setPlain ("outLimit", 0.0f);
        setPlain ("outMatch", 0.0f);
    }

    void setPlain (const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Plays a sine through the processor: right = sign x left (0 leaves the right silent).
    void play (double rate, double seconds, float amplitude, float frequency, float sign)
    {
        constexpr int maxBlock = 512;
        if (rate != preparedRate)
        {
            processor.setPlayConfigDetails (2, 2, rate, maxBlock);
            processor.prepareToPlay (rate, maxBlock);
            preparedRate = rate;
        }
        juce::AudioBuffer<float> buffer (2, maxBlock);
        juce::MidiBuffer midi;
        for (int remaining = juce::roundToInt (seconds * rate); remaining > 0;)
        {
            const int n = std::min (remaining, maxBlock);
            buffer.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i, ++phase)
            {
                const float x = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) phase / rate);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, sign * x);
            }
            processor.processBlock (buffer, midi);
            remaining -= n;
        }
    }

    std::shared_ptr<theme::Riso> riso = theme::getSharedRiso();
    KorvalenProcessor processor;
    double preparedRate = 0.0;
    long long phase = 0;
};

TEST_F (AnalysersTest, ReadingTheRingsIsSeamlessAcrossTheirWrapAndTheCountsWrap)
{
    dsp::ScopeBuffers scope;
    scope.writeCount.store (0xffffffffu - 2u);
    for (int i = 0; i < 6; ++i)
        scope.push ((float) i, (float) (10 + i), (float) (20 + i));
    EXPECT_EQ (scope.writeCount.load(), 3u);

    float mid[4], left[4];
    ui::readScopeBuffers (scope, 4, mid, left, nullptr);
    EXPECT_EQ (std::vector<float> (mid, mid + 4), (std::vector<float> { 2, 3, 4, 5 }));
    EXPECT_EQ (std::vector<float> (left, left + 4), (std::vector<float> { 12, 13, 14, 15 }));

    // A sample that is no number reads as silence.
    scope.push (std::nanf (""), INFINITY, 1.0f);
    ui::readScopeBuffers (scope, 1, mid, left, nullptr);
    EXPECT_EQ (mid[0], 0.0f);
    EXPECT_EQ (left[0], 0.0f);
}

TEST_F (AnalysersTest, FullScaleSineReadsAboutZeroDbAtItsBandAtEveryRate)
{
    ui::SpectrumView spectrum (riso.get(), processor);
    // Band j is centred on 20 x 1000^(j / 95) Hz: 1 kHz falls in band 54 (1015 Hz).
    for (const double rate : { 48000.0, 96000.0, 192000.0 })
    {
        play (rate, 0.5, 1.0f, 1000.0f, 1.0f);
        spectrum.update (tick);
        for (const auto* curve : { &spectrum.getInputCurve(), &spectrum.getOutputCurve() })
        {
            const auto loudest = std::max_element (curve->begin(), curve->end()) - curve->begin();
            EXPECT_NEAR ((double) loudest, 54.0, 1.0) << rate;
            EXPECT_NEAR ((*curve)[54], 0.0f, 1.5f) << rate;
            EXPECT_LT ((*curve)[20], -50.0f) << rate; // 130 Hz, far from the tone
        }
    }
}

TEST_F (AnalysersTest, SpectrumBallisticsRiseFastFallSlowlyAndThePeakFalls9DbPerSecond)
{
    ui::SpectrumView spectrum (riso.get(), processor);
    play (48000.0, 0.2, 1.0f, 1000.0f, 1.0f);
    spectrum.update (tick); // the first frame takes the values as they are
    const float loud = spectrum.getOutputCurve()[54];
    EXPECT_NEAR (loud, 0.0f, 1.5f);
    EXPECT_FLOAT_EQ (spectrum.getPeakCurve()[54], loud);

    play (48000.0, 0.2, 0.0f, 1000.0f, 1.0f); // silence in all 4096 frames
    spectrum.update (tick);
    const float target = -120.0f;
    const float release = 1.0f - std::exp (-tick / 0.45f);
    EXPECT_NEAR (spectrum.getOutputCurve()[54], loud + (target - loud) * release, 0.01f);
    EXPECT_NEAR (spectrum.getInputCurve()[54], loud + (target - loud) * 0.6f * release, 1.0f);
    EXPECT_NEAR (spectrum.getPeakCurve()[54], loud - 9.0f * tick, 0.01f);
}

TEST_F (AnalysersTest, BandSmoothingUsesTriangularWeightsAndRepeatsTheEnds)
{
    ui::SpectrumView::Bands source {}, smoothed {};
    source.fill (0.0f);
    source[50] = 9.0f;
    source[0] = 6.0f;
    ui::SpectrumView::smoothBands (source.data(), smoothed.data(), 2);
    // Weights 1 2 3 2 1 over 9.
    EXPECT_FLOAT_EQ (smoothed[50], 3.0f);
    EXPECT_FLOAT_EQ (smoothed[49], 2.0f);
    EXPECT_FLOAT_EQ (smoothed[48], 1.0f);
    EXPECT_FLOAT_EQ (smoothed[47], 0.0f);
    // At the edge, band 0 stands in for the missing -1 and -2: (1 + 2 + 3) x 6 / 9.
    EXPECT_FLOAT_EQ (smoothed[0], 4.0f);
}

TEST_F (AnalysersTest, CorrelationOfMonoOppositeAndSilence)
{
    const std::tuple<float, float, const char*> cases[] = {
        { 0.5f, 1.0f, "+1.00" }, { 0.5f, -1.0f, "\xe2\x88\x92" "1.00" }, { 0.0f, 1.0f, "+0.00" }
    };
    for (const auto& [amplitude, sign, text] : cases)
    {
        ui::CorrelationView correlation (riso.get(), processor);
        play (48000.0, 0.2, amplitude, 440.0f, sign);
        correlation.update (tick);
        EXPECT_EQ (ui::CorrelationView::formatValue (correlation.getShownCorrelation()), juce::String::fromUTF8 (text));
    }

    const std::pair<float, const char*> texts[] = {
        { -0.004f, "+0.00" }, { -0.006f, "\xe2\x88\x92" "0.01" }, { 0.3f, "+0.30" }, { 1.7f, "+1.00" }, { -3.0f, "\xe2\x88\x92" "1.00" }
    };
    for (const auto& [value, text] : texts)
        EXPECT_EQ (ui::CorrelationView::formatValue (value), juce::String::fromUTF8 (text)) << value;
}

TEST_F (AnalysersTest, CorrelationDrawsTheOppositeHalfInOrange)
{
    ui::CorrelationView correlation (riso.get(), processor);
    correlation.setSize (91, 168);
    play (48000.0, 0.2, 0.5f, 440.0f, -1.0f);
    correlation.update (tick);
    auto image = tolvane::testing::snapshotOf (correlation);
    EXPECT_EQ (image.getPixelAt (24, 110).getARGB(), theme::orange);
    EXPECT_NE (image.getPixelAt (24, 70).getARGB(), theme::cream);

    play (48000.0, 0.5, 0.5f, 440.0f, 1.0f);
    for (int i = 0; i < 60; ++i)
        correlation.update (tick);
    image = tolvane::testing::snapshotOf (correlation);
    EXPECT_EQ (image.getPixelAt (24, 70).getARGB(), theme::cream);
    EXPECT_NE (image.getPixelAt (24, 110).getARGB(), theme::orange);
}

TEST_F (AnalysersTest, ScopeKeepsCountingAcrossTheWrapAndSkipsOneTickWhenTheCountFalls)
{
    ui::ScopeView scope (riso.get(), processor);
    scope.setSize (164, 164);
    play (48000.0, 0.01, 0.5f, 440.0f, 1.0f);
    auto& count = processor.engine.scope.writeCount;

    count.store (0xffffffffu - 1000u);
    scope.update (tick); // the first look sees a count far above its zero: nothing to draw yet
    scope.update (tick);
    EXPECT_EQ (scope.getFramesDrawn(), 0);

    play (48000.0, 2048.0 / 48000.0, 0.5f, 440.0f, 1.0f); // 2048 frames, across the wrap
    EXPECT_LT (count.load(), 2048u);
    scope.update (tick);
    EXPECT_EQ (scope.getFramesDrawn(), 2048);

    play (48000.0, 512.0 / 48000.0, 0.5f, 440.0f, 1.0f);
    scope.update (tick);
    EXPECT_EQ (scope.getFramesDrawn(), 512);

    count.store (100u); // an engine that started again
    scope.update (tick);
    EXPECT_EQ (scope.getFramesDrawn(), 0);
    play (48000.0, 512.0 / 48000.0, 0.5f, 440.0f, 1.0f);
    scope.update (tick);
    EXPECT_EQ (scope.getFramesDrawn(), 512);

    // Too few new frames only fade; more than 2048 are cut to the newest 2048.
    play (48000.0, 8.0 / 48000.0, 0.5f, 440.0f, 1.0f);
    scope.update (tick);
    EXPECT_EQ (scope.getFramesDrawn(), 0);
    play (48000.0, 0.2, 0.5f, 440.0f, 1.0f);
    scope.update (tick);
    EXPECT_EQ (scope.getFramesDrawn(), 2048);
}

TEST_F (AnalysersTest, ScopeDrawsMonoAsAVerticalLineAndFades)
{
    ui::ScopeView scope (riso.get(), processor);
    scope.setSize (164, 164);
    scope.update (tick);
    play (48000.0, 0.05, 0.5f, 440.0f, 1.0f);
    scope.update (tick);
    const auto& image = scope.getImage();
    ASSERT_EQ (image.getWidth(), 328);
    const int centre = 164;
    EXPECT_GT (image.getPixelAt (centre, centre - 60).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (centre, centre + 60).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (centre + 60, centre).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (centre - 60, centre - 60).getAlpha(), 0);

    const int before = image.getPixelAt (centre, centre - 60).getAlpha();
    for (int i = 0; i < 3; ++i)
        scope.update (tick); // no new frames
    const float expected = (float) before * std::pow (std::exp (-tick / 0.1f), 3.0f);
    EXPECT_NEAR ((float) scope.getImage().getPixelAt (centre, centre - 60).getAlpha(), expected, 2.0f);

    // The image is drawn at half size over the view: the trace runs up its middle.
    const auto view = tolvane::testing::snapshotOf (scope);
    EXPECT_EQ (view.getPixelAt (120, 100).getARGB(), theme::well);
    EXPECT_GT (view.getPixelAt (82, 52).getBrightness(), juce::Colour (theme::well).getBrightness() + 0.02f);
}

// The view's x axis is 20 Hz to 20 kHz over three decades: a frequency f sits at ln (f / 20) / ln 1000 of
// the width, and band j (20 x 1000^(j / 95) Hz) at j / 95 of it. 1 kHz is band 54.
TEST_F (AnalysersTest, SpectrumSpansTwentyHertzToTwentyKilohertz)
{
    ui::SpectrumView spectrum (riso.get(), processor);
    spectrum.setSize (446, 168);
    play (48000.0, 0.5, 1.0f, 1000.0f, 1.0f);
    spectrum.update (tick);
    const auto image = tolvane::testing::snapshotOf (spectrum);
    const int bottom = 168 - 18;
    const auto xOf = [] (double f) { return std::log (f / 20.0) / std::log (1000.0) * 446.0; };

    // Grid lines away from the tone, where no curve covers them.
    for (const double f : { 50.0, 100.0, 200.0, 500.0, 2000.0, 5000.0, 10000.0 })
    {
        const int x = (int) std::round (xOf (f));
        EXPECT_EQ (argbAt (image, x, 100), theme::wellLine) << f;
        EXPECT_EQ (argbAt (image, x - 2, 100), theme::well) << f;
        EXPECT_EQ (argbAt (image, x + 2, 100), theme::well) << f;
    }

    // The output line peaks over band 54; the legend's own sample of the line, right of x 290, is left out.
    int peakTop = bottom, peakLeft = -1, peakRight = -1;
    for (int x = 0; x < 290; ++x)
        for (int y = 8; y < bottom; ++y)
            if (tolvane::testing::colourDistance (image.getPixelAt (x, y), theme::colour (theme::cream)) < 40)
            {
                if (y < peakTop)
                    peakTop = y, peakLeft = x, peakRight = x;
                else if (y == peakTop)
                    peakRight = x;
                break;
            }
    ASSERT_GE (peakLeft, 0);
    EXPECT_LT (peakTop, 60);
    EXPECT_NEAR ((peakLeft + peakRight + 1) / 2.0, 54.0 / 95.0 * 446.0, 2.0);
}

// Mid is up and side is sideways: the left channel alone runs from the upper left to the lower right,
// along the "L" axis; the "R" axis stays as it was drawn with no sound.
TEST_F (AnalysersTest, ScopeDrawsTheLeftChannelAloneOnTheLeftDiagonal)
{
    ui::ScopeView scope (riso.get(), processor);
    scope.setSize (164, 164);
    scope.update (tick);
    const auto empty = tolvane::testing::snapshotOf (scope);
    play (48000.0, 0.05, 0.5f, 440.0f, 0.0f);
    scope.update (tick);
    const auto drawn = tolvane::testing::snapshotOf (scope);

    // 30 pixels up and out from the centre (82, 82), on each diagonal.
    for (const auto& [x, y] : { std::pair { 52, 52 }, std::pair { 112, 112 } })
        EXPECT_GT (drawn.getPixelAt (x, y).getBrightness(), empty.getPixelAt (x, y).getBrightness() + 0.02f) << x;
    for (const auto& [x, y] : { std::pair { 112, 52 }, std::pair { 52, 112 } })
        EXPECT_EQ (drawn.getPixelAt (x, y), empty.getPixelAt (x, y)) << x;
}

TEST_F (AnalysersTest, ScopeGainFollowsTheLoudestFrameFastUpAndSlowDown)
{
    ui::ScopeView scope (riso.get(), processor);
    scope.setSize (164, 164);
    scope.update (tick);
    play (48000.0, 0.05, 0.5f, 440.0f, 1.0f);
    scope.update (tick);
    // |L| + |R| peaks at 1 for a mono sine of 0.5.
    EXPECT_NEAR (scope.getDisplayGain(), 0.66f / 0.7071f, 0.01f);

    play (48000.0, 0.1, 0.05f, 440.0f, 1.0f); // longer than the latency and the 2048 frames looked at
    scope.update (tick);
    const float quiet = 0.66f / (0.7071f * 0.1f);
    const float first = 0.66f / 0.7071f;
    EXPECT_NEAR (scope.getDisplayGain(), first + (quiet - first) * (1.0f - std::exp (-tick / 0.6f)), 0.05f);
}

TEST_F (AnalysersTest, AnalysersTickOnlyWhileVisibleAndLetClicksThrough)
{
    ui::SpectrumView spectrum (riso.get(), processor);
    ui::ScopeView scope (riso.get(), processor);
    ui::CorrelationView correlation (riso.get(), processor);
    const std::pair<juce::Component*, const char*> views[] = {
        { &spectrum, "Spectrum" }, { &scope, "Stereo scope" }, { &correlation, "Correlation" }
    };
    for (const auto& [view, title] : views)
    {
        auto* timer = dynamic_cast<juce::Timer*> (view);
        EXPECT_FALSE (timer->isTimerRunning());
        view->setVisible (true);
        EXPECT_EQ (timer->getTimerInterval(), 33);
        view->setVisible (false);
        EXPECT_FALSE (timer->isTimerRunning());
        bool self = true, children = true;
        view->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_EQ (view->getTitle(), title);
    }
}
} // namespace
