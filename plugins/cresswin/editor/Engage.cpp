/*
 * Shows a parameter as a lamp button and flips it on a click. The state runs in a circle:
 * mouseDown only writes to the attachment, and the attachment's callback sets engaged and
 * repaints, so clicks and changes from elsewhere take the same path.
 */
#include "plugins/cresswin/editor/Engage.h"

#include "plugins/cresswin/editor/CresswinLook.h"

namespace ui
{
Engage::Engage (juce::RangedAudioParameter& parameter, juce::Colour accentColour)
    : accent (accentColour), attachment (parameter, [this] (float value)
                                         {
                                             engaged = value > 0.5f;
                                             repaint();
                                         })
{
    // Runs the callback once, so that engaged matches the parameter before the first paint.
    attachment.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void Engage::mouseDown (const juce::MouseEvent&) { attachment.setValueAsCompleteGesture (engaged ? 0.0f : 1.0f); }

void Engage::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto cx = w / 2.0f, cy = h / 2.0f;
    const bool hover = isMouseOver (false);

    // Each branch ends by setting the colour that the ON or OFF text after it is drawn in, so that
    // call has to stay last.
    if (engaged)
    {
        g.setColour (hover ? lighten (accent, 25.0f / 27.0f) : accent);
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 7.0f);
        g.setColour (colour (colours::cream));
        // The 14 px cream disc leaves a 1.5 px rim around the red lamp.
        g.fillEllipse (cx - 33.0f, cy - 7.0f, 14.0f, 14.0f);
        g.setColour (colour (colours::lampRed));
        g.fillEllipse (cx - 31.5f, cy - 5.5f, 11.0f, 11.0f);
        g.setColour (colour (colours::cream));
    }
    else
    {
        fillAndOutline (g, { 0.0f, 0.0f, w, h }, 7.0f, hover ? lighten (colour (colours::cream), 25.0f / 26.0f) : colour (colours::cream),
                        colour (hover ? colours::ruleHover : colours::rule), 1.4f);
        g.setColour (colour (colours::lampOff));
        g.fillEllipse (cx - 33.0f, cy - 5.0f, 10.0f, 10.0f);
        g.setColour (colour (colours::muted));
    }

    g.setFont (makeFont (14.0f, true, 0.15f));
    g.drawText (engaged ? "ON" : "OFF", juce::Rectangle<float> (cx - 9.0f, 0.0f, 60.0f, h), juce::Justification::centredLeft, false);
}
} // namespace ui
