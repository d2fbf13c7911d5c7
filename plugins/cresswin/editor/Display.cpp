/*
 * Turns one snapshot of parameters and published engine values into two panels: a computed
 * level-over-frequency curve on the left and one LFO cycle with a position dot on the right. paint
 * calls readValues once and works from that result, so curve, texts and dot agree within a frame.
 * responseCurve asks responseLevel for each point, which takes its feedback from loopFeedback;
 * levelToY places both the curve and the grid lines, so they stay aligned.
 */
#include "plugins/cresswin/editor/Display.h"

#include "plugins/cresswin/editor/CresswinLook.h"
#include "plugins/cresswin/processor/CresswinProcessor.h"

#include <cmath>
#include <complex>

namespace ui
{
namespace
{
constexpr double lowestFrequency = 30.0;
constexpr double frequencySpan = 266.6667; // 30 Hz .. 8 kHz
// In seconds. Their ratio, 0.08 / 0.0006 = 133.3333, is the logarithm base in loopFeedback, so a
// change here needs one there.
constexpr double shortestDelay = 0.0006, longestDelay = 0.08;

// Maps a phase of 0 to 1 to a level of -1 to 1. The square starts high and drops at 0.5; the
// triangle gives -1 at 0, 0 at 0.25, 1 at 0.5 and 0 again at 0.75.
double lfoValue (bool square, double p)
{
    if (square)
        return p < 0.5 ? 1.0 : -1.0;
    return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
}

void drawTrace (juce::Graphics& g, juce::Rectangle<float> plot, bool square, juce::Colour traceColour, bool active, double phase)
{
    const auto yOf = [&] (double v) { return plot.getY() + plot.getHeight() / 2.0f - (plot.getHeight() / 2.0f) * (float) v; };

    juce::Path trace;
    for (int i = 0; i <= 120; ++i)
    {
        const auto t = (double) i / 120.0;
        const auto p = juce::jmin (t, 0.9999);
        const juce::Point<float> point (plot.getX() + (float) t * plot.getWidth(), yOf (lfoValue (square, p)));

        if (i == 0)
            trace.startNewSubPath (point);
        else
        {
            // lfoValue is already low at step 60, so without these two points the falling edge
            // would slant from step 59 instead of dropping straight down in the middle.
            if (square && i == 60)
            {
                trace.lineTo (plot.getX() + plot.getWidth() / 2.0f, plot.getY());
                trace.lineTo (plot.getX() + plot.getWidth() / 2.0f, plot.getBottom());
            }
            trace.lineTo (point);
        }
    }

    g.setColour (active ? traceColour : traceColour.withAlpha ((juce::uint8) 0x4c));
    g.strokePath (trace, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));

    if (active)
    {
        const juce::Point<float> dot (plot.getX() + (float) phase * plot.getWidth(), yOf (lfoValue (square, phase)));
        // The larger disc goes first and leaves a 2 px ring around the dot.
        g.setColour (colour (colours::paper));
        g.fillEllipse (juce::Rectangle<float> (13.0f, 13.0f).withCentre (dot));
        g.setColour (traceColour);
        g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (dot));
    }
}
} // namespace

// The pointer is kept, not owned, and every paint reads through it, so the processor has to
// outlive this component.
Display::Display (CresswinProcessor* owner) : processor (owner) { setInterceptsMouseClicks (false, false); }

Display::Values Display::readValues() const
{
    Values v;
    auto& p = processor->parameters;
    const auto raw = [&p] (const char* id) { return (double) p.getRawParameterValue (id)->load(); };

    v.timeOn = raw ("time") > 0.5;
    v.spaceOn = raw ("space") > 0.5;
    v.stereo = raw ("output") > 0.5;
    v.action = raw ("action");
    v.reaction = raw ("reaction");
    v.regenTrim = raw ("regenTrim");
    v.rate = raw ("rate");
    v.trig = juce::roundToInt (raw ("trig"));
    v.spaceSquare = raw ("spaceShape") > 0.5;
    v.timeSquare = raw ("timeShape") > 0.5;

    const auto& published = processor->displayValues;
    const auto delay = (double) published[CresswinEngine::delaySeconds].load();
    // A non-finite delay cannot be read: show the shortest one rather than a broken curve.
    v.delaySeconds = std::isfinite (delay) ? juce::jlimit (shortestDelay, longestDelay, delay) : shortestDelay;
    // The finite test has to come before the clamp of the phase, because jlimit lets a NaN
    // through.
    const auto finiteOr = [] (float value, double fallback) { return std::isfinite (value) ? (double) value : fallback; };
    v.spaceGain = finiteOr (published[CresswinEngine::spaceGain].load(), 0.0);
    v.phase = juce::jlimit (0.0, 1.0, finiteOr (published[CresswinEngine::lfoPhase].load(), 0.0));
    v.playing = processor->hostPlaying.load();
    return v;
}

double Display::loopFeedback (const Values& v)
{
    if (! v.timeOn)
        return 0.0;

    const auto position = std::log (juce::jmax (v.delaySeconds, shortestDelay) / shortestDelay) / std::log (133.3333);
    return juce::jlimit (-0.985, 0.985, (0.96 + 0.08 * position) * 1.6 * v.reaction * (1.0 + 0.12 * v.regenTrim));
}

// Sums the delay loop in closed form: turn is one pass, as damping and phase shift, and turn / (1
// - k * turn) adds up all its repeats. The divisor cannot reach zero, since a is at most 1 and
// loopFeedback holds k within 0.985.
double Display::responseLevel (const Values& v, double f)
{
    std::complex<double> h;

    if (v.timeOn)
    {
        const auto k = loopFeedback (v);
        // The damping corner falls as the delay grows: 0.08 s gives 2880 Hz, while delays below
        // about 0.031 s stay at the 7500 Hz cap. At f = fc, a is one half.
        const auto fc = juce::jmin (230.4 / v.delaySeconds, 7500.0);
        const auto a = 1.0 / (1.0 + std::pow (f / fc, 8.0));
        const auto turn = std::polar (a, -2.0 * juce::MathConstants<double>::pi * f * v.delaySeconds);
        const auto wet = turn / (1.0 - k * turn) * (1.1 * v.action);
        // Without stereo the two parts are added as complex values, so they can cancel as well as
        // reinforce each other.
        h = v.stereo ? wet : (wet + v.spaceGain) / 2.0;
    }
    else
    {
        h = v.spaceGain;
    }

    // The floor keeps log10 away from zero; silence reads as -80 dB.
    return 20.0 * std::log10 (juce::jmax (std::abs (h), 0.0001));
}

// Samples every half pixel, with equal steps in x being equal frequency ratios. A negative pw
// gives an empty path.
juce::Path Display::responseCurve (const Values& v, float pw, float ph)
{
    juce::Path curve;
    bool first = true;
    for (float x = 0.0f; x <= pw; x += 0.5f)
    {
        const auto f = lowestFrequency * std::pow (frequencySpan, (double) (x / pw));
        const juce::Point<float> point (x + 8.0f, juce::jmax (levelToY (responseLevel (v, f), ph), 20.0f));
        // Path::isEmpty stays true until a line is added, so it cannot tell the first point.
        if (first)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
        first = false;
    }
    return curve;
}

// 12 dB lands on y = 26 and -30 dB on plotHeight + 26, and levels beyond are pinned to those
// edges. With a height of 84, 0 dB gives 12 / 42 * 84 + 26 = 50.
float Display::levelToY (double decibels, float plotHeight)
{
    return (float) ((12.0 - juce::jlimit (-30.0, 12.0, decibels)) / 42.0) * plotHeight + 26.0f;
}

// Inverts the frequency spacing of responseCurve, so grid lines match the curve: 30 Hz gives 8 and
// 8 kHz gives plotWidth + 8.
float Display::frequencyToX (double frequency, float plotWidth)
{
    return (float) (std::log (frequency / lowestFrequency) / std::log (frequencySpan)) * plotWidth + 8.0f;
}

juce::String Display::delayText (double delaySeconds)
{
    const auto ms = delaySeconds * 1000.0;
    return juce::String (ms, ms < 10.0 ? 2 : 1) + " ms";
}

// A rate of 0 to 1 runs exponentially from 0.04 to 80 Hz; 0.5 reads "1.8 Hz".
juce::String Display::rateText (double rate)
{
    const auto hz = 0.04 * std::pow (2000.0, rate);
    return juce::String (hz, hz < 1.0 ? 2 : 1) + " Hz";
}

juce::String Display::trigStatus (int trig, bool playing)
{
    if (trig < 1)
        return {};
    if (! playing)
        return "Waiting for playback";
    return trig == 1 ? "Restarts on every beat" : "Restarts on every bar";
}

// With trig on, the plot ends 14 px higher to make room for the status line that paint puts at
// height - 20.
juce::Rectangle<float> Display::lfoPlotArea (float width, float height, int trig)
{
    return { width - 240.0f + 14.0f, 32.0f, 212.0f, height - (trig >= 1 ? 58.0f : 44.0f) };
}

void Display::paint (juce::Graphics& g)
{
    const auto v = readValues();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> response (0.0f, 0.0f, juce::jmax (w - 252.0f, 0.0f), h);
    const juce::Rectangle<float> lfo (w - 240.0f, 0.0f, 240.0f, h);

    fillAndOutline (g, response, 6.0f, colour (colours::displayBody), colour (colours::rule), 1.2f);
    fillAndOutline (g, lfo, 6.0f, colour (colours::displayBody), colour (colours::rule), 1.2f);

    const auto pw = response.getWidth() - 16.0f;
    // The 44 px are the 26 above the plot, the same offset levelToY adds, and 18 below it for the
    // frequency labels.
    const auto ph = h - 44.0f;

    g.setColour (colour (colours::rule));
    if (pw > 0.0f)
        for (auto db : { 6.0, -6.0, -18.0, -30.0 })
            g.fillRect (juce::Rectangle<float> (8.0f, (float) (int) levelToY (db, ph), pw, 1.0f));

    g.setFont (makeFont (10.0f, false));
    for (auto [frequency, label] : { std::pair { 100.0, "100" }, { 1000.0, "1k" }, { 5000.0, "5k" } })
    {
        const auto x = frequencyToX (frequency, pw);
        if (ph + 26.0f > 22.0f)
        {
            g.setColour (colour (colours::rule));
            g.fillRect (juce::Rectangle<float> ((float) (int) x, 22.0f, 1.0f, ph + 4.0f));
        }
        g.setColour (colour (colours::muted));
        g.drawText (label, juce::Rectangle<float> (x - 20.0f, ph + 28.0f, 40.0f, 14.0f), juce::Justification::centred, false);
    }

    const auto curve = responseCurve (v, pw, ph);
    if (! curve.isEmpty())
    {
        // Only the copy is closed along the -30 dB edge. Closing the curve itself would stroke a
        // line down the sides and along the bottom.
        auto fill = curve;
        fill.lineTo (pw + 8.0f, ph + 26.0f);
        fill.lineTo (8.0f, ph + 26.0f);
        fill.closeSubPath();
        g.setColour (colour (colours::timeAccent).withAlpha ((juce::uint8) 0x24));
        g.fillPath (fill);
        g.setColour (colour (colours::timeAccent));
        g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const juce::Rectangle<float> responseTitle (12.0f, 6.0f, juce::jmax (response.getWidth() - 24.0f, 0.0f), 16.0f);
    g.setColour (colour (colours::muted));
    g.setFont (makeFont (10.0f, true, 0.2f));
    g.drawText ("RESPONSE", responseTitle, juce::Justification::centredLeft, false);
    g.setColour (colour (colours::ink));
    g.setFont (makeFont (11.5f, true));
    g.drawText (delayText (v.delaySeconds), responseTitle, juce::Justification::centredRight, false);

    const juce::Rectangle<float> lfoTitle (lfo.getX() + 12.0f, 6.0f, 216.0f, 16.0f);
    g.setColour (colour (colours::muted));
    g.setFont (makeFont (10.0f, true, 0.2f));
    g.drawText ("LFO", lfoTitle, juce::Justification::centredLeft, false);
    g.setColour (colour (colours::ink));
    g.setFont (makeFont (11.5f, true));
    g.drawText (rateText (v.rate), lfoTitle, juce::Justification::centredRight, false);

    const auto plot = lfoPlotArea (w, h, v.trig);
    // Drawn first, so that the time trace lies on top. With both off, the time shape still shows,
    // dimmed and without a dot.
    if (v.spaceOn)
        drawTrace (g, plot, v.spaceSquare, colour (colours::spaceAccent), true, v.phase);
    if (v.timeOn || ! v.spaceOn)
        drawTrace (g, plot, v.timeSquare, colour (colours::timeAccent), v.timeOn, v.phase);

    const auto status = trigStatus (v.trig, v.playing);
    if (status.isNotEmpty())
    {
        g.setColour (colour (colours::muted));
        g.setFont (makeFont (10.5f, false));
        g.drawText (status, juce::Rectangle<float> (lfo.getX() + 12.0f, h - 20.0f, 216.0f, 14.0f), juce::Justification::centredLeft,
                    false);
    }
}
} // namespace ui
