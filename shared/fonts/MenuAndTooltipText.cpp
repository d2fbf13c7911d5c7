/*
 * Reproduces JUCE's popup header drawing and its tooltip layout and placement with the font passed
 * in; placeTooltip sizes its box from the layout that layoutTooltip returns.
 */
#include "shared/fonts/MenuAndTooltipText.h"

namespace tolvane::fonts
{
void drawPopupSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& text,
                             const juce::Font& font, juce::Colour colour)
{
    g.setFont (font);
    g.setColour (colour);
    g.drawFittedText (text, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::bottomLeft, 1);
}

juce::TextLayout layoutTooltip (const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, font, colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}

juce::Rectangle<int> placeTooltip (const juce::TextLayout& layout, juce::Point<int> screenPos, juce::Rectangle<int> parentArea)
{
    const auto w = (int) (layout.getWidth() + 14.0f);
    const auto h = (int) (layout.getHeight() + 6.0f);

    // The tooltip flips to the side of the mouse that has more room: in a parent 800 wide, with
    // the mouse at 700 and w at 100, x is 700 - 112 = 588. The final constraint pulls it back
    // inside near an edge.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin (parentArea);
}
} // namespace tolvane::fonts
