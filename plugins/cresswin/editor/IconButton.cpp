/*
 * Draws its icon from lines and shapes around the centre of the button, so the icon keeps its size
 * whatever the bounds are. The close icon is a bare cross, while the other kinds share a filled
 * and outlined frame; a kind outside 0 to 4 would show that frame alone.
 */
#include "plugins/cresswin/editor/IconButton.h"

#include "plugins/cresswin/editor/CresswinLook.h"

namespace ui
{
IconButton::IconButton (int iconKind) : juce::Button ({}), kind (iconKind) {}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto cx = w / 2.0f, cy = h / 2.0f;

    // Returns before the frame is drawn. Hovering shows only as full opacity instead of 80
    // percent, and down changes nothing.
    if (kind == 4)
    {
        g.setColour (colour (colours::cream).withAlpha ((juce::uint8) (highlighted ? 0xff : 0xcc)));
        g.drawLine (cx - 6.0f, cy - 6.0f, cx + 6.0f, cy + 6.0f, 2.0f);
        g.drawLine (cx - 6.0f, cy + 6.0f, cx + 6.0f, cy - 6.0f, 2.0f);
        return;
    }

    auto fill = juce::Colours::transparentBlack;
    if (highlighted)
        fill = colour (colours::buttonFill).withAlpha ((juce::uint8) 0x99);
    // Tested after the hover, so the pressed fill wins when both apply.
    if (down)
        fill = darken (colour (colours::buttonFill), 5.0f / 6.0f);
    fillAndOutline (g, { 0.0f, 0.0f, w, h }, 6.0f, fill, colour (highlighted ? colours::tagline : colours::outlineDark), 1.2f);

    g.setColour (colour (colours::cream));
    const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    if (kind == 0 || kind == 1)
    {
        // The sign of d turns the chevron: with 3 the tip lies at cx - 3 and points left, with -3
        // it lies at cx + 3 and points right.
        const auto d = kind == 0 ? 3.0f : -3.0f;
        juce::Path chevron;
        chevron.startNewSubPath (cx + d, cy - 6.0f);
        chevron.lineTo (cx - d, cy);
        chevron.lineTo (cx + d, cy + 6.0f);
        g.strokePath (chevron, stroke);
    }
    else if (kind == 2)
    {
        g.drawRoundedRectangle (cx - 9.0f, cy - 9.0f, 18.0f, 18.0f, 4.0f, 1.6f);
        for (auto [dx, dy] : { std::pair { -4.0f, -4.0f }, { 4.0f, 4.0f }, { 0.0f, 0.0f }, { 4.0f, -4.0f }, { -4.0f, 4.0f } })
            g.fillEllipse (juce::Rectangle<float> (3.2f, 3.2f).withCentre ({ cx + dx, cy + dy }));
    }
    else if (kind == 3)
    {
        g.setFont (makeFont (15.0f, true));
        g.drawText ("?", getLocalBounds(), juce::Justification::centred, false);
    }
}
} // namespace ui
