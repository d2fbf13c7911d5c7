/*
 * Draws a square button face centred in the component and one of three glyphs on it: a chevron, a
 * question mark or a die. All glyph sizes are fractions of the side s, so they scale with the
 * button, and kind is read afresh at each paint.
 */
#include "shared/decks/IconButton.h"

#include "shared/decks/Palette.h"
#include "shared/decks/UiFont.h"

IconButton::IconButton (int kindToDraw, const juce::String& name)
    : juce::Button (name), kind (kindToDraw)
{
    setTooltip (name);
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // One pixel stays free on each side: a 30 by 24 button gives s = 22, x = 4 and y = 1.
    const auto innerW = (float) juce::jmax (getWidth() - 2, 0);
    const auto innerH = (float) juce::jmax (getHeight() - 2, 0);
    const auto s = juce::jmin (innerW, innerH);
    const auto x = (innerW - s) / 2.0f + 1.0f;
    const auto y = (innerH - s) / 2.0f + 1.0f;
    const auto cx = x + s / 2.0f;
    const auto cy = y + s / 2.0f;

    // A press wins over hovering for the fill, while the outline below depends on hovering alone.
    g.setColour (down ? palette::olive.darker (0.2f) : highlighted ? palette::olive : juce::Colour (0xff3a352f));
    g.fillRoundedRectangle (x, y, s, s, 6.0f);

    g.setColour (highlighted ? palette::olive.brighter (0.3f) : juce::Colour (0xff5a5148));
    const auto outlineSide = juce::jmax (s - 1.0f, 0.0f);
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, outlineSide, outlineSide, 6.0f, 1.0f);

    g.setColour (palette::paper);

    if (kind == previous || kind == next)
    {
        // The sign of d mirrors the chevron: positive puts the tip left of the centre, negative
        // right of it.
        const auto d = (kind == previous ? 0.1f : -0.1f) * s;
        juce::Path chevron;
        chevron.startNewSubPath (cx + d, cy - 0.2f * s);
        chevron.lineTo (cx - d, cy);
        chevron.lineTo (cx + d, cy + 0.2f * s);
        g.strokePath (chevron, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }

    if (kind == help)
    {
        g.setFont (uiFont (0.62f * s, true));
        g.drawText ("?", juce::Rectangle<float> (x, y - 0.5f, s, s), juce::Justification::centred, false);
        return;
    }

    // The random button, and any kind this build does not know, shows a die with five pips.
    const auto q = 0.56f * s;
    g.drawRoundedRectangle (cx - q / 2.0f, cy - q / 2.0f, q, q, 0.22f * q, 1.6f);

    // The outer pips reach 0.26 q + 0.09 q = 0.35 q from the centre, inside the die's edge at 0.5
    // q.
    const auto o = 0.26f * q;
    const auto pip = 0.09f * q;
    const float offsets[][2] = { { -o, -o }, { o, -o }, { 0.0f, 0.0f }, { -o, o }, { o, o } };

    for (const auto& offset : offsets)
        g.fillEllipse (cx + offset[0] - pip, cy + offset[1] - pip, 2.0f * pip, 2.0f * pip);
}
