/*
 * Holds the shared colour arithmetic, the two embedded typefaces and the painters for panels and
 * section cards. Both makeFont overloads draw on the function-local typefaces, and the card
 * painters take their fonts from makeFont. The painters layer from back to front: shadow, face,
 * outline or header, then text and lamp. They leave their last colour and font set on the
 * Graphics, so a caller sets its own before drawing further.
 */
#include "plugins/cresswin/editor/CresswinLook.h"

#include <BinaryData.h>

namespace ui
{
juce::Colour lighten (juce::Colour c, float k)
{
    // The cast cuts the fraction off: with k = 0.5, a channel of 100 gives 255 - 155 * 0.5 = 177.5
    // and is stored as 177. Keep k within 0..1, since a larger one can push the result below zero,
    // outside what the cast can hold.
    auto channel = [k] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - (float) v) * k); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

juce::Colour darken (juce::Colour c, float k)
{
    // Truncates as well: 101 at k = 0.5 becomes 50. A k above 1 could overflow the 8-bit channel.
    auto channel = [k] (juce::uint8 v) { return (juce::uint8) ((float) v * k); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

juce::Typeface::Ptr regularTypeface()
{
    static juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (BinaryData::LatoRegular_ttf,
                                                                               (size_t) BinaryData::LatoRegular_ttfSize);
    return face;
}

juce::Typeface::Ptr boldTypeface()
{
    static juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (BinaryData::LatoBold_ttf,
                                                                               (size_t) BinaryData::LatoBold_ttfSize);
    return face;
}

juce::Font makeFont (float height, bool bold)
{
    // Building from the typeface itself avoids a lookup by font name; the height has to be set
    // afterwards because this constructor takes none.
    juce::Font font (bold ? boldTypeface() : regularTypeface());
    font.setHeight (height);
    return font;
}

juce::Font makeFont (float height, bool bold, float extraKerning)
{
    auto font = makeFont (height, bold);
    font.setExtraKerningFactor (extraKerning);
    return font;
}

void fillAndOutline (juce::Graphics& g, juce::Rectangle<float> area, float radius, juce::Colour fill, juce::Colour outline,
                     float thickness)
{
    g.setColour (fill);
    g.fillRoundedRectangle (area, radius);

    // A stroke straddles its path, so the path is moved in by half the thickness to keep the
    // outline inside area. At thickness 1.4 and width 100 the path starts at 0.7 and is 98.6 wide,
    // which puts its outer edges at 0 and 100.
    const auto half = thickness * 0.5f;
    const juce::Rectangle<float> inner (area.getX() + half, area.getY() + half, juce::jmax (0.0f, area.getWidth() - thickness),
                                        juce::jmax (0.0f, area.getHeight() - thickness));
    g.setColour (outline);
    g.drawRoundedRectangle (inner, radius, thickness);
}

juce::Rectangle<float> drawPanel (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour headerColour,
                                  const juce::String& title, const juce::String& subtitle)
{
    // Drawn before the opaque face, so that only the part sticking out below it remains visible.
    g.setColour (colour (colours::shadow).withAlpha ((juce::uint8) 0x40));
    g.fillRoundedRectangle (area.translated (0.0f, 2.0f), 10.0f);
    g.setColour (colour (colours::paper));
    g.fillRoundedRectangle (area, 10.0f);

    const auto strip = juce::jmin (area.getHeight(), 34.0f);
    juce::Path header;
    // Only the top two corners are rounded, which lets the strip meet the paper in a straight
    // line. In a panel lower than 34 the strip shrinks to the panel's height.
    header.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), strip, 10.0f, 10.0f, true, true, false, false);
    g.setColour (headerColour);
    g.fillPath (header);

    const juce::Rectangle<float> text (area.getX() + 18.0f, area.getY(), juce::jmax (area.getWidth() - 36.0f, 0.0f), strip);
    g.setColour (colour (colours::cream));
    g.setFont (makeFont (13.0f, true, 0.2f));
    g.drawText (title, text, juce::Justification::centredLeft, true);

    if (subtitle.isNotEmpty())
    {
        g.setColour (colour (colours::cream).withAlpha (0.9f));
        g.setFont (makeFont (12.5f, false));
        g.drawText (subtitle, text, juce::Justification::centredRight, true);
    }

    return area.withTrimmedTop (strip);
}

void drawSection (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, juce::Colour accent, float lamp)
{
    g.setColour (colour (colours::shadow).withAlpha ((juce::uint8) 0x40));
    g.fillRoundedRectangle (area.translated (0.0f, 2.0f), 9.0f);
    g.setColour (colour (colours::cream));
    g.fillRoundedRectangle (area, 9.0f);
    g.setColour (colour (colours::rule));
    g.drawRoundedRectangle (area.getX() + 0.6f, area.getY() + 0.6f, juce::jmax (0.0f, area.getWidth() - 1.2f),
                            juce::jmax (0.0f, area.getHeight() - 1.2f), 9.0f, 1.2f);

    g.setColour (accent);
    g.setFont (makeFont (15.0f, true, 0.2f));
    g.drawText (title, juce::Rectangle<float> (area.getX() + 16.0f, area.getY() + 14.0f, 150.0f, 20.0f),
                juce::Justification::centredLeft, true);

    if (lamp < 0.0f)
        return;

    const juce::Point<float> centre (area.getRight() - 22.0f, area.getY() + 24.0f);
    if (lamp > 0.0f)
    {
        // The halo grows with the lamp level: 0.5 gives 0.11 * 255 = 28.05, so alpha 28. The limit
        // keeps large levels inside the byte.
        const auto alpha = (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, 0.22f * lamp) * 255.0f);
        g.setColour (colour (colours::lampRed).withAlpha (alpha));
        g.fillEllipse (juce::Rectangle<float> (20.0f, 20.0f).withCentre (centre));
    }
    // Negative levels have returned already, so only the upper end needs a cap; 0 leaves the plain
    // off colour.
    g.setColour (colour (colours::lampOff).interpolatedWith (colour (colours::lampRed), juce::jmin (lamp, 1.0f)));
    g.fillEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre (centre));
}
} // namespace ui
