/*
 * Turns two delays into a strip with a marker and a trailing band per tape. setDelays feeds both
 * tracks and asks for a repaint; paint lets OffsetScale draw the background and then places
 * everything else with the Geometry it returns, so scale and markers share one mapping from
 * milliseconds to pixels. The bands move a step with each setDelays call, so their speed depends
 * on how often it is called.
 */
#include "shared/decks/OffsetDisplay.h"

#include "shared/decks/Palette.h"
#include "shared/decks/UiFont.h"

#include <cmath>

const OffsetScale OffsetDisplay::scale { fullScaleMs, 7.0f, 14.0f, 24.0f, 4.0f, 2.5f, 13.0f, 11.0f };

OffsetScale::Geometry OffsetScale::geometryFor (float width, float height) const
{
    const auto plotWidth = juce::jmax (width - 28.0f, 0.0f);
    // A strip 280 by 70 with this page's scale gets a 14 px title row, its axis at y = 14 + 24 =
    // 38 and a plot 252 px wide, where 30 ms lies at x = 140. A strip lower than 28 px shrinks the
    // title row, and the axis moves up with it.
    const auto th = juce::jmin (juce::jmax (height - titleMargin, 0.0f), 14.0f);
    return { plotWidth, th + axisBelowTitle, { 14.0f, titleTop, plotWidth, th }, fullScaleMs };
}

OffsetScale::Geometry OffsetScale::paint (juce::Graphics& g, float w, float h) const
{
    const auto geometry = geometryFor (w, h);

    g.setColour (juce::Colour (0xffd6cbb0));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);
    g.setColour (palette::ink.withAlpha (0.25f));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 8.0f, 1.0f);

    g.setColour (palette::muted);
    g.setFont (uiFont (10.5f, true));
    g.drawText ("TAPE OFFSET", geometry.titleRow, juce::Justification::centredLeft, false);

    const auto axisY = geometry.axisY;
    g.setColour (palette::ink.withAlpha (0.45f));
    g.fillRect (14.0f, axisY - 0.5f, geometry.plotWidth, 1.0f);
    g.setFont (uiFont (9.5f, false));

    for (int ms = 0; ms <= (int) fullScaleMs; ms += 5)
    {
        // Up to 60 ms this gives 13 ticks, of which the 7 at multiples of 10 are longer and
        // numbered.
        const auto x = geometry.x ((float) ms);
        const bool major = ms % 10 == 0;
        const auto reach = major ? majorReach : minorReach;
        g.fillRect (x - 0.5f, axisY - reach, 1.0f, 2.0f * reach);

        if (major)
            g.drawText (juce::String (ms), juce::Rectangle<float> (x - 12.0f, axisY + labelTop, 24.0f, labelHeight),
                        juce::Justification::centred, false);
    }

    return geometry;
}

void OffsetDisplay::Track::update (float delay, bool isRunning)
{
    running = isRunning;

    // Returning before the smoothing matters: a NaN mixed into floorMs or peakMs could stay there
    // for later ticks.
    if (! std::isfinite (delay))
    {
        delayMs = 0.0f;
        return;
    }

    delayMs = delay;
    // With the floor at 10, a delay of 20 lifts it to 10.4, while a delay of 5 pulls it to 5 at
    // once. After each finite update the floor is at most the delay and the peak at least the
    // delay.
    floorMs = juce::jmin (floorMs + (delay - floorMs) * 0.04f, delay);
    peakMs = juce::jmax (peakMs + (delay - peakMs) * 0.04f, delay);
}

void OffsetDisplay::setDelays (float delayL, bool runningL, float delayR, bool runningR)
{
    left.update (delayL, runningL);
    right.update (delayR, runningR);
    repaint();
}

juce::String OffsetDisplay::getLeftText() const
{
    return left.running ? "L " + juce::String (left.delayMs, 1) + " ms" : juce::String ("L muted");
}

juce::String OffsetDisplay::getRightText() const
{
    return right.running ? "R " + juce::String (right.delayMs, 1) + " ms" : juce::String ("R muted");
}

void OffsetDisplay::paint (juce::Graphics& g)
{
    const auto geometry = scale.paint (g, (float) getWidth(), (float) getHeight());
    const auto pw = geometry.plotWidth;
    const auto axisY = geometry.axisY;
    const auto titleRow = geometry.titleRow;
    const auto xOf = [&geometry] (float ms) { return geometry.x (ms); };

    const auto valueFont = uiFont (12.0f, true);
    g.setFont (valueFont);
    const auto rightText = getRightText();
    g.setColour (right.running ? palette::teal.darker (0.2f) : palette::muted);
    g.drawText (rightText, titleRow, juce::Justification::centredRight, false);

    // The L text ends 12 px left of the R text, whatever the R text says.
    const auto rightWidth = std::ceil (valueFont.getStringWidthFloat (rightText)) + 12.0f;
    g.setColour (left.running ? palette::copper.darker (0.2f) : palette::muted);
    // Narrowing the row keeps its left edge and moves its right one; if the R text fills the plot,
    // the width becomes 0 rather than negative.
    g.drawText (getLeftText(), titleRow.withWidth (pw - juce::jmin (pw, rightWidth)), juce::Justification::centredRight, false);

    g.setColour (palette::olive);
    g.fillEllipse (xOf (0.0f) - 5.0f, axisY - 5.0f, 10.0f, 10.0f);

    const auto drawTrack = [&] (const Track& track, juce::Colour colour, bool above)
    {
        if (! track.running)
            return;

        const auto s = above ? -1.0f : 1.0f;
        // The 4 px added at each end keep the band 8 px wide even when floor and peak are equal.
        const auto bandLeft = xOf (track.floorMs) - 4.0f;
        g.setColour (colour.withAlpha (0.25f));
        g.fillRoundedRectangle (bandLeft, above ? axisY - 6.0f : axisY + 1.0f, xOf (track.peakMs) + 4.0f - bandLeft, 5.0f, 2.0f);

        const auto x = xOf (track.delayMs);
        juce::Path marker;
        // The tip points at the axis from 2 px away, with the base 12 px out; s flips the triangle
        // so that L sits above the axis and R below.
        marker.addTriangle (x - 5.5f, axisY + 12.0f * s, x + 5.5f, axisY + 12.0f * s, x, axisY + 2.0f * s);
        g.setColour (colour);
        g.fillPath (marker);
    };

    drawTrack (left, palette::copper, true);
    drawTrack (right, palette::teal, false);
}
