/*
 * Draws the help button as a ring with a question mark, adding a shifted pink disc when it is
 * hovered or pressed.
 */
#include "plugins/gattery/editor/Help.h"

namespace gtry::ui
{
Help::Help (const theme::Riso& riso) : juce::Button ("Manual"), theme (riso)
{
    setTooltip ("Open the manual");
    setTitle ("Manual");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void Help::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Leaves 2 pixels on each side for the ring's stroke, so a 28 pixel button gets a 24 pixel
    // circle. The lower limit keeps a tiny button from giving a negative size.
    const auto w4 = juce::jmax ((float) getWidth() - 4.0f, 0.0f);
    const auto h4 = juce::jmax ((float) getHeight() - 4.0f, 0.0f);
    auto line = theme.inkSoft;

    if (highlighted || down)
    {
        g.setColour (theme.pink.withAlpha (down ? 0.45f : 0.28f));
        g.fillEllipse (2.0f + theme.offsetX, 2.0f + theme.offsetY, w4, h4);
        line = theme.ink;
    }

    g.setColour (line);
    g.drawEllipse (2.0f, 2.0f, w4, h4, 1.3f);

    g.setFont (theme.helpFont);
    g.drawText ("?", juce::Rectangle<float> (1.5f, 2.5f, w4, h4), juce::Justification::centred, false);
}
} // namespace gtry::ui
