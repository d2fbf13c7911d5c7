#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace gtry::theme
{
// The look of a two-colour risograph print: paper and ink colours, the pink print's
// misregistration, the editor's fonts and a paper grain. Immutable once built; one instance
// per loaded module (getSharedTheme), used on the message thread.
class Riso
{
public:
    Riso();

    static constexpr juce::uint32 paperArgb = 0xFFF0E6CF;

    const juce::Colour paper { paperArgb };
    const juce::Colour paperShade { 0xFFE2D4B6 };
    const juce::Colour paperDeep { 0xFFD8C9AA };
    const juce::Colour paperEdge { 0xFFC2B292 };
    const juce::Colour ink { 0xFF2A2724 };
    const juce::Colour inkSoft { 0xFF6D6356 };
    const juce::Colour inkFaint { 0xFF9A8F7E };
    const juce::Colour paperLight { 0xFFF7F0DF };
    const juce::Colour blue { 0xFF0078BF };
    const juce::Colour pink { 0xFFF15060 };

    // Pixels by which the pink print lands right of and below the ink.
    const float offsetX = 1.6f, offsetY = 1.1f;

    const juce::Typeface::Ptr serifItalic, monoSemiBold, monoRegular;
    const juce::Font titleFont, smallFont, helpFont, labelFont, valueFont, tagFont, presetFont, menuFont;

    const juce::Image grain;

    using Density = std::function<float (float x, float y)>;

    // A rotated square grid of dots whose radius grows with density (dots below 0.02 are skipped).
    void drawHalftone (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float spacing,
                       float angle, const Density& density) const;

    // Tiles the grain over the area at 512-pixel steps from the area's corner rounded down.
    void drawGrain (juce::Graphics& g, juce::Rectangle<int> area) const;

    static juce::Font makeFont (juce::Typeface::Ptr typeface, float height, float kerning);

    static constexpr int grainSize = 512;
    static juce::Image makeGrain (const Riso& colours);

    JUCE_DECLARE_NON_COPYABLE (Riso)
};

// The module's theme: made by the first caller, shared by every open editor, gone with the
// last holder. Any thread (a spin lock guards the holder).
std::shared_ptr<Riso> getSharedTheme();
} // namespace gtry::theme
