/*
 * Animates and paints two tape reels with a pitch readout. Each call to update eases the running
 * level and the cents towards their targets, advances the rotation and asks for a repaint; paint
 * then draws from those three values alone and changes nothing. The reels, the tape line and the
 * head are placed relative to the component's size.
 */
#include "shared/decks/ReelDisplay.h"

#include "shared/decks/Palette.h"
#include "shared/decks/UiFont.h"

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Angle 0 points straight up and grows clockwise, the convention JUCE uses for pie segments, so
// spokes and flange windows turn together.
juce::Point<float> pointAt (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}
} // namespace

ReelDisplay::ReelDisplay (juce::Colour accentColour, juce::String captionText)
    : accent (accentColour), caption (std::move (captionText))
{
}

void ReelDisplay::update (float speedRatio, bool running, float dt)
{
    // One unreadable value from the processor must not leave the reel stuck; it counts as nominal speed.
    if (! std::isfinite (speedRatio))
        speedRatio = 1.0f;

    // Covers a share of the remaining distance per step: at dt 0.04 it is a tenth, so a stopped
    // reel goes from 1 to 0.9, then 0.81. The cap at 1 keeps a long pause between steps from
    // overshooting. Because rotation is multiplied by level, the reel spins up and down gradually.
    level += juce::jmin (2.5f * dt, 1.0f) * ((running ? 1.0f : 0.0f) - level);

    // 0.45 turns per second at nominal speed; deviations are exaggerated 40 times so that they can be seen.
    rotation = std::fmod (rotation + ((speedRatio - 1.0f) * 40.0f + 1.0f) * (2.0f * pi * 0.45f * dt) * level, 12.0f * pi);

    // A ratio of 1.01 gives about 17.2 cents. Zero and negative ratios have no logarithm, so they
    // aim for 0 cents.
    const auto target = speedRatio > 0.0f ? 1200.0f * std::log2 (speedRatio) : 0.0f;
    cents += juce::jmin (6.0f * dt, 1.0f) * (target - cents);
    repaint();
}

juce::String ReelDisplay::getCentsText() const
{
    // A negative number brings its own minus sign, so just the plus is added here, for zero as
    // well.
    return (cents >= 0.0f ? "+" : "") + juce::String (cents, 1) + juce::String::fromUTF8 (" \xc2\xa2");
}

juce::Colour ReelDisplay::getCentsColour() const
{
    // The halfway point makes the colour change while the reel is still slowing, about 0.3 s after
    // a stop.
    return level > 0.5f ? accent.darker (0.2f) : palette::muted;
}

void ReelDisplay::drawReel (juce::Graphics& g, juce::Point<float> centre, float radius, float packRatio, float angle) const
{
    const auto circle = [&] (float r) { return juce::Rectangle<float> (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r); };

    g.setColour (juce::Colour (0xff3d3026));
    g.fillEllipse (circle (packRatio * radius));

    g.setColour (juce::Colour (0xff57463a));
    // The rings stay inside the pack: a ratio of 0.58 gets four, at 0.32, 0.39, 0.46 and 0.53 of
    // the radius. With a radius of 0 the step is 0 too, but the condition fails at once and the
    // loop ends.
    for (auto r = 0.32f * radius; r < packRatio * radius; r += 0.07f * radius)
        g.drawEllipse (circle (r), 0.5f);

    // Three windows cut through the flange show the tape pack behind it.
    juce::Path flange;
    flange.addEllipse (circle (radius));
    for (int i = 0; i < 3; ++i)
    {
        const auto start = angle + (float) i * 2.0f * pi / 3.0f;
        flange.addPieSegment (circle (0.86f * radius), start + 0.25f, start + 1.75f, 0.42f);
    }
    // Even-odd filling is what turns the segments lying inside the circle into holes.
    flange.setUsingNonZeroWinding (false);
    g.setColour (juce::Colour (0xc7b9b2a3));
    g.fillPath (flange);

    g.setColour (juce::Colour (0xff6f675b));
    g.drawEllipse (circle (radius), 1.2f);

    g.setColour (palette::paper);
    g.fillEllipse (circle (0.2f * radius));

    g.setColour (palette::ink);
    for (int j = 0; j < 3; ++j)
    {
        const auto spoke = angle + (float) j * 2.0f * pi / 3.0f;
        g.drawLine ({ pointAt (centre, 0.06f * radius, spoke), pointAt (centre, 0.19f * radius, spoke) }, 1.6f);
    }
}

void ReelDisplay::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (juce::Colour (0xffd6cbb0));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);
    g.setColour (palette::ink.withAlpha (0.25f));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 8.0f, 1.0f);

    const auto radius = juce::jmin (0.15f * w, 0.37f * h);
    const auto cy = radius + 9.0f;
    const juce::Point<float> leftCentre (0.26f * w, cy);
    const juce::Point<float> rightCentre (w - 0.26f * w, cy);

    juce::Path tape;
    // The tape leaves and arrives at the lower edge of each pack, so 0.86 and 0.58 have to match
    // the ratios passed to drawReel. The reels are drawn later and cover the ends.
    tape.startNewSubPath (0.26f * w, cy + 0.86f * radius);
    tape.lineTo (w / 2.0f - 28.0f, h - 27.0f);
    tape.lineTo (w / 2.0f + 28.0f, h - 27.0f);
    tape.lineTo (w - 0.26f * w, cy + 0.58f * radius);
    g.setColour (juce::Colour (0xff3d3026));
    g.strokePath (tape, juce::PathStrokeType (2.2f));

    g.setColour (juce::Colour (0xff8f877a));
    g.fillRoundedRectangle (w / 2.0f - 22.0f, h - 26.0f, 44.0f, 16.0f, 3.0f);
    g.setColour (palette::ink.withAlpha (0.6f));
    for (int i = 0; i < 3; ++i)
        g.fillRect (w / 2.0f - 15.0f + 12.0f * (float) i, h - 23.0f, 6.0f, 9.0f);

    drawReel (g, leftCentre, radius, 0.86f, rotation);
    // takeUpFactor equals 0.86 / 0.58, so the edges of both packs move at the same speed; new pack
    // ratios need a new factor.
    drawReel (g, rightCentre, radius, 0.58f, rotation * takeUpFactor);

    {
        const auto a = juce::jmax (h - 12.0f, 0.0f);
        const auto b = juce::jmin (a, 14.0f);
        g.setColour (palette::muted);
        g.setFont (uiFont (10.5f, true));
        g.drawText (caption, juce::Rectangle<float> (10.0f, a + 6.0f - b, juce::jmax (w - 20.0f, 0.0f), b),
                    juce::Justification::bottomLeft, false);
    }

    {
        const auto a = juce::jmax (h - 10.0f, 0.0f);
        const auto b = juce::jmin (a, 16.0f);
        g.setColour (getCentsColour());
        g.setFont (uiFont (12.0f, true));
        g.drawText (getCentsText(), juce::Rectangle<float> (10.0f, a + 5.0f - b, juce::jmax (w - 20.0f, 0.0f), b),
                    juce::Justification::bottomRight, false);
    }
}
