/*
 * Paints the preset name in a box with a downward arrow at its right end; pressing darkens the
 * fill and hovering changes the outline.
 */
#include "plugins/cresswin/editor/PresetBox.h"

#include "plugins/cresswin/editor/CresswinLook.h"

namespace ui
{
void PresetBox::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void PresetBox::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto fill = down ? darken (colour (colours::presetBoxFill), 5.0f / 6.0f) : colour (colours::presetBoxFill);
    fillAndOutline (g, { 0.0f, 0.0f, w, h }, 6.0f, fill, colour (highlighted ? colours::tagline : colours::outlineDark), 1.2f);

    g.setColour (colour (colours::cream));
    g.setFont (makeFont (14.5f, false));
    // Leaves 12 px at the left and 30 at the right for the arrow: at a width of 200 the text ends
    // at 170 and the arrow starts at 177.
    g.drawText (text, juce::Rectangle<float> (12.0f, 0.0f, juce::jmax (juce::jmax (w - 24.0f, 0.0f) - 18.0f, 0.0f), h),
                juce::Justification::centredLeft, true);

    juce::Path arrow;
    arrow.addTriangle (w - 23.0f, h / 2.0f - 2.5f, w - 13.0f, h / 2.0f - 2.5f, w - 18.0f, h / 2.0f + 3.0f);
    g.fillPath (arrow);
}
} // namespace ui
