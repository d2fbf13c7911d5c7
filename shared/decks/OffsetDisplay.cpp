#include "shared/decks/OffsetDisplay.h"

#include "shared/decks/Palette.h"
#include "shared/decks/UiFont.h"

#include <cmath>

void OffsetDisplay::Track::update (float delay, bool isRunning)
{
    running = isRunning;
    delayMs = delay;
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
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto pw = juce::jmax (w - 28.0f, 0.0f);
    const auto th = juce::jmin (juce::jmax (h - 14.0f, 0.0f), 14.0f);
    const auto axisY = th + 24.0f;
    const auto xOf = [pw] (float ms) { return 14.0f + pw * juce::jlimit (0.0f, 1.0f, ms / fullScaleMs); };

    g.setColour (juce::Colour (0xffd6cbb0));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);
    g.setColour (palette::ink.withAlpha (0.25f));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 8.0f, 1.0f);

    const juce::Rectangle<float> titleRow (14.0f, 7.0f, pw, th);
    g.setColour (palette::muted);
    g.setFont (uiFont (10.5f, true));
    g.drawText ("TAPE OFFSET", titleRow, juce::Justification::centredLeft, false);

    const auto valueFont = uiFont (12.0f, true);
    g.setFont (valueFont);
    const auto rightText = getRightText();
    g.setColour (right.running ? palette::teal.darker (0.2f) : palette::muted);
    g.drawText (rightText, titleRow, juce::Justification::centredRight, false);

    // The L text ends 12 px left of the R text, whatever the R text says.
    const auto rightWidth = std::ceil (valueFont.getStringWidthFloat (rightText)) + 12.0f;
    g.setColour (left.running ? palette::copper.darker (0.2f) : palette::muted);
    g.drawText (getLeftText(), titleRow.withWidth (pw - juce::jmin (pw, rightWidth)), juce::Justification::centredRight, false);

    g.setColour (palette::ink.withAlpha (0.45f));
    g.fillRect (14.0f, axisY - 0.5f, pw, 1.0f);
    g.setFont (uiFont (9.5f, false));

    for (int ms = 0; ms <= 60; ms += 5)
    {
        const auto x = xOf ((float) ms);
        const bool major = ms % 10 == 0;
        const auto reach = major ? 4.0f : 2.5f;
        g.fillRect (x - 0.5f, axisY - reach, 1.0f, 2.0f * reach);

        if (major)
            g.drawText (juce::String (ms), juce::Rectangle<float> (x - 12.0f, axisY + 13.0f, 24.0f, 11.0f),
                        juce::Justification::centred, false);
    }

    g.setColour (palette::olive);
    g.fillEllipse (xOf (0.0f) - 5.0f, axisY - 5.0f, 10.0f, 10.0f);

    const auto drawTrack = [&] (const Track& track, juce::Colour colour, bool above)
    {
        if (! track.running)
            return;

        const auto s = above ? -1.0f : 1.0f;
        const auto bandLeft = xOf (track.floorMs) - 4.0f;
        g.setColour (colour.withAlpha (0.25f));
        g.fillRoundedRectangle (bandLeft, above ? axisY - 6.0f : axisY + 1.0f, xOf (track.peakMs) + 4.0f - bandLeft, 5.0f, 2.0f);

        const auto x = xOf (track.delayMs);
        juce::Path marker;
        marker.addTriangle (x - 5.5f, axisY + 12.0f * s, x + 5.5f, axisY + 12.0f * s, x, axisY + 2.0f * s);
        g.setColour (colour);
        g.fillPath (marker);
    };

    drawTrack (left, palette::copper, true);
    drawTrack (right, palette::teal, false);
}
