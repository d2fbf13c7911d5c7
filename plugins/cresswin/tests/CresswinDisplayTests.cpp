/*
 * Checks the numbers behind the response display and the LFO plot, mostly through the display's
 * static functions, so no window is drawn. timePath builds the values for one setting, sweep turns
 * them into levels across the band, and spread measures how much those levels ripple. The last
 * test takes the other route: it sets parameters and published engine values on a real processor
 * and looks at what readValues makes of them.
 */
#include "plugins/cresswin/editor/Display.h"
#include "plugins/cresswin/processor/CresswinProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Values = ui::Display::Values;

// Levels across the plotted band (30 Hz .. 8 kHz), 400 log-spaced points.
std::vector<double> sweep (const Values& v)
{
    // Both ends are included: i = 0 gives 30 Hz and i = 400 gives 30 * 266.6667, which is 8 kHz.
    std::vector<double> levels;
    for (int i = 0; i <= 400; ++i)
        levels.push_back (ui::Display::responseLevel (v, 30.0 * std::pow (266.6667, i / 400.0)));
    return levels;
}

// The distance in dB between the highest and lowest level. The list must not be empty, as both
// iterators are dereferenced.
double spread (const std::vector<double>& levels)
{
    auto [lo, hi] = std::minmax_element (levels.begin(), levels.end());
    return *hi - *lo;
}

// Both paths are on, with a Space gain of 0.8 and no regen trim set; tests switch off or change
// what they need afterwards.
Values timePath (double action, double reaction, bool stereo, double delay = 0.003)
{
    Values v;
    v.timeOn = true;
    v.spaceOn = true;
    v.stereo = stereo;
    v.action = action;
    v.reaction = reaction;
    v.delaySeconds = delay;
    v.spaceGain = 0.8;
    return v;
}
} // namespace

TEST (CresswinDisplay, LevelsAndFrequenciesMapOntoThePlot)
{
    // The plot starts at y 26 and spans 42 dB over its height of 48: -9 dB lies 21 dB below the
    // top, so 26 + 21 / 42 * 48 = 50. Levels beyond +12 and -30 dB stay on the edges at 26 and 74.
    const float ph = 48.0f, pw = 552.0f;
    const std::pair<double, float> levels[] = { { 12.0, 26.0f }, { 40.0, 26.0f }, { -30.0, 74.0f }, { -90.0, 74.0f }, { -9.0, 50.0f } };
    for (auto [db, y] : levels)
        EXPECT_FLOAT_EQ (ui::Display::levelToY (db, ph), y) << db;

    EXPECT_NEAR (ui::Display::frequencyToX (30.0, pw), 8.0f, 1.0e-4f);
    EXPECT_NEAR (ui::Display::frequencyToX (8000.0, pw), pw + 8.0f, 0.01f);
    // The axis is logarithmic, so the geometric middle of the band, about 490 Hz, lands half way
    // across.
    EXPECT_NEAR (ui::Display::frequencyToX (30.0 * std::sqrt (266.6667), pw), pw / 2.0f + 8.0f, 0.01f);
}

TEST (CresswinDisplay, CurveRunsAcrossThePlotAtTheResponseLevels)
{
    Values v = timePath (1.0, 0.8, false);
    v.timeOn = false;
    v.spaceGain = 0.5;
    // With Time off the curve is one level, so its bounds have no height: a gain of 0.5 is -6.02
    // dB, which lies near y 46.6.
    const auto curve = ui::Display::responseCurve (v, 552.0f, 48.0f);
    const auto y = ui::Display::levelToY (20.0 * std::log10 (0.5), 48.0f);
    EXPECT_EQ (curve.getBounds(), juce::Rectangle<float> (8.0f, y, 552.0f, 0.0f));

    // Levels above +12 dB sit on the top of the plot.
    v.spaceGain = 100.0;
    EXPECT_FLOAT_EQ (ui::Display::responseCurve (v, 552.0f, 48.0f).getBounds().getY(), 26.0f);
}

TEST (CresswinDisplay, TimeOffIsAFlatLineAtTheSpaceGain)
{
    Values v = timePath (1.0, 0.8, false);
    v.timeOn = false;
    v.spaceGain = 0.5;
    // Exactly zero although reaction is 0.8: the feedback path does not count while Time is off.
    EXPECT_EQ (ui::Display::loopFeedback (v), 0.0);
    for (auto level : sweep (v))
        EXPECT_NEAR (level, 20.0 * std::log10 (0.5), 1.0e-9);

    v.spaceGain = 0.0; // a dark Space lamp: the line sits at the bottom
    EXPECT_FLOAT_EQ (ui::Display::levelToY (ui::Display::responseLevel (v, 1000.0), 48.0f), 74.0f);
}

TEST (CresswinDisplay, WithoutFeedbackStereoIsTheLowPassAndMonoStillRipples)
{
    const auto stereo = timePath (0.5, 0.0, true);
    const auto d = stereo.delaySeconds;
    // The corner moves with the delay but stops at 7500 Hz: for 3 ms, 230.4 / 0.003 is 76800, so
    // the limit applies.
    const auto fc = std::min (230.4 / d, 7500.0);
    // The expected level is gain 1.1 times action 0.5 through the low-pass. At 50 Hz that is about
    // -5.2 dB; at 7000 Hz the divisor is 1.58, which gives about -9.1 dB.
    for (double f : { 50.0, 400.0, 3000.0, 7000.0 })
        EXPECT_NEAR (ui::Display::responseLevel (stereo, f), 20.0 * std::log10 (1.1 * 0.5 / (1.0 + std::pow (f / fc, 8.0))), 1.0e-9) << f;

    // Mono sums the delayed wet signal with the undelayed Space signal: a comb.
    EXPECT_GT (spread (sweep (timePath (0.5, 0.0, false))), 6.0);
}

TEST (CresswinDisplay, FeedbackIsLimitedAndNegativeActionMattersOnlyInMono)
{
    // Reaction and trim both at their ends push the feedback past its limit of 0.985; with
    // reaction at -1 the same limit holds with the opposite sign.
    auto v = timePath (1.0, 1.0, true, 0.08);
    v.regenTrim = 1.0;
    EXPECT_DOUBLE_EQ (ui::Display::loopFeedback (v), 0.985);
    v.reaction = -1.0;
    EXPECT_DOUBLE_EQ (ui::Display::loopFeedback (v), -0.985);
    v.reaction = 1.0;

    // The peak of a comb at k = 0.985 stands about 36 dB above the low-pass level 1.1 A (A ~ 1 at 25 Hz steps).
    const auto peak = ui::Display::responseLevel (v, 1.0 / v.delaySeconds * 2.0);
    // 2 / 0.08 s is 25 Hz, where the delay holds two whole cycles and the feedback adds in phase.
    // The rise of 1 / (1 - 0.985) = 66.7 is about 36.5 dB.
    EXPECT_NEAR (peak - 20.0 * std::log10 (1.1), 20.0 * std::log10 (1.0 / 0.015), 0.5);

    const auto positive = timePath (0.7, 0.4, true), negative = timePath (-0.7, 0.4, true);
    // With the delayed signal alone on the output, the sign of action turns its phase but not its
    // level. In mono it is added to the Space signal, so the sign swaps peaks and dips.
    EXPECT_EQ (sweep (positive), sweep (negative));
    const auto monoPositive = timePath (0.7, 0.4, false), monoNegative = timePath (-0.7, 0.4, false);
    EXPECT_NE (sweep (monoPositive), sweep (monoNegative));
}

TEST (CresswinDisplay, ReadOutsSwitchPrecision)
{
    // Delays below 10 ms get two decimals, from 10 ms on one; the first two cases sit on either
    // side of that switch.
    const std::pair<double, const char*> delays[] = { { 0.00999, "9.99 ms" }, { 0.01, "10.0 ms" }, { 0.0006, "0.60 ms" }, { 0.08, "80.0 ms" } };
    for (auto [d, text] : delays)
        EXPECT_EQ (ui::Display::delayText (d), text);

    // The inverse of 0.04 * 2000^v, to find the knob value for a wanted rate. The second case uses
    // 1.001 Hz and not 1, so that rounding in the logarithm cannot drop it below the switch at 1
    // Hz.
    const auto rateFor = [] (double hz) { return std::log (hz / 0.04) / std::log (2000.0); };
    EXPECT_EQ (ui::Display::rateText (rateFor (0.99)), "0.99 Hz");
    EXPECT_EQ (ui::Display::rateText (rateFor (1.001)), "1.0 Hz");
    EXPECT_EQ (ui::Display::rateText (1.0), "80.0 Hz");
}

TEST (CresswinDisplay, TrigStatusAndShorterTraceArea)
{
    const struct
    {
        // With trig on, a status line needs room, so the plot gets 14 shorter: 48 becomes 34.
        // Whether the host plays changes the text but not the area.
        int trig;
        bool playing;
        const char* status;
        float plotHeight;
    } cases[] = {
        { 0, false, "", 48.0f },
        { 1, false, "Waiting for playback", 34.0f },
        { 1, true, "Restarts on every beat", 34.0f },
        { 2, true, "Restarts on every bar", 34.0f },
    };
    for (auto& c : cases)
    {
        EXPECT_EQ (ui::Display::trigStatus (c.trig, c.playing), c.status);
        EXPECT_EQ (ui::Display::lfoPlotArea (820.0f, 92.0f, c.trig), juce::Rectangle<float> (594.0f, 32.0f, 212.0f, c.plotHeight));
    }
}

TEST (CresswinDisplay, ReadsParametersAndClampsThePublishedDelay)
{
    juce::ScopedJuceInitialiser_GUI gui;
    CresswinProcessor processor;
    ui::Display display (&processor);
    bool self = true, children = true;
    // The display lies over the board without taking clicks, neither itself nor through its
    // children.
    display.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    const auto set = [&] (const char* id, float plain)
    {
        // setValueNotifyingHost expects 0 to 1, so the plain value is converted first.
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    };
    set ("action", -0.4f);
    set ("trig", 2.0f);
    set ("output", 1.0f);
    set ("timeShape", 1.0f);
    // Set directly, in place of the audio thread; no block is processed in this test.
    processor.hostPlaying.store (true);
    processor.displayValues[CresswinEngine::spaceGain].store (0.25f);

    // The delay is held between 0.6 ms and 80 ms, the ends of the Manual range. A value that is
    // not a number gives the lower end.
    const std::pair<float, double> delays[] = { { 0.2f, 0.08 }, { 0.0001f, 0.0006 }, { 0.005f, 0.005 }, { std::nanf (""), 0.0006 } };
    for (auto [published, expected] : delays)
    {
        processor.displayValues[CresswinEngine::delaySeconds].store (published);
        EXPECT_NEAR (display.readValues().delaySeconds, expected, 1.0e-7) << published;
    }

    const auto v = display.readValues();
    EXPECT_NEAR (v.action, -0.4, 1.0e-6);
    EXPECT_EQ (v.trig, 2);
    EXPECT_TRUE (v.stereo);
    EXPECT_TRUE (v.timeSquare);
    EXPECT_FALSE (v.spaceSquare);
    EXPECT_TRUE (v.playing);
    EXPECT_FLOAT_EQ ((float) v.spaceGain, 0.25f);

    // Values that cannot be read draw as silence at the start of the cycle, never as a broken curve.
    processor.displayValues[CresswinEngine::spaceGain].store (std::nanf (""));
    processor.displayValues[CresswinEngine::lfoPhase].store (std::numeric_limits<float>::infinity());
    const auto broken = display.readValues();
    EXPECT_EQ (broken.spaceGain, 0.0);
    EXPECT_EQ (broken.phase, 0.0);
}
