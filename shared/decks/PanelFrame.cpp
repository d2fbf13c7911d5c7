/*
 * Paints a card from back to front: shadow, body, header strip, then title and optional subtitle
 * on the header. The caller's rectangle is changed as well as returned, so pass a copy if the full
 * card is still needed.
 */
#include "shared/decks/PanelFrame.h"

#include "shared/decks/Palette.h"
#include "shared/decks/UiFont.h"

juce::Rectangle<float> drawPanelFrame (juce::Graphics& g, juce::Rectangle<float>& area, juce::Colour headerColour,
                                       const juce::String& title, const juce::String& subtitle, bool compact)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();

    g.setColour (palette::shadow.withAlpha (0.18f));
    g.fillRoundedRectangle (x, y + 2.0f, w, h, 10.0f);
    g.setColour (juce::Colour (0xffe8dfc8));
    g.fillRoundedRectangle (x, y, w, h, 10.0f);

    const auto hh = juce::jmin (h, 34.0f);
    juce::Path header;
    // Only the top corners are round, so the header meets the body in a straight line; the radii
    // shrink with very small cards.
    header.addRoundedRectangle (x, y, w, hh, juce::jmin (w / 2.0f, 10.0f), juce::jmin (hh / 2.0f, 10.0f), true, true, false, false);
    g.setColour (headerColour);
    g.fillPath (header);
    // The text below still belongs on the header, so it uses the x, y, w and hh taken before this
    // cut.
    area.removeFromTop (hh);

    const juce::Rectangle<float> textArea (x + 14.0f, y, juce::jmax (w - 28.0f, 0.0f), hh);
    g.setColour (palette::paper);
    g.setFont (uiFont (compact ? 13.0f : 15.0f, true).withExtraKerningFactor (0.12f));
    g.drawText (title, textArea, compact ? juce::Justification::centred : juce::Justification::centredLeft, false);

    if (subtitle.isNotEmpty())
    {
        g.setColour (palette::paper.withAlpha (0.85f));
        g.setFont (uiFont (12.0f, false));
        g.drawText (subtitle, textArea, juce::Justification::centredRight, false);
    }

    return area;
}
