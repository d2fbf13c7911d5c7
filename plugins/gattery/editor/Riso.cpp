/*
 * Builds the theme's typefaces, fonts and paper grain once, then paints halftones and tiled grain
 * for the editor's components. The grain is a tile of random marks drawn into an image at
 * construction, so drawGrain merely copies it. drawHalftone asks a caller's density function at
 * each grid point and turns the answer into a dot size. getSharedTheme hands out one shared
 * instance.
 */
#include "plugins/gattery/editor/Riso.h"

#include "shared/fonts/EmbeddedTypeface.h"
#include "shared/platform/SharedInstance.h"

#include <HouseFonts.h>

#include <cmath>

namespace gtry::theme
{
namespace
{
juce::Typeface::Ptr loadTypeface (const char* data, int size)
{
    // A negative size would become a huge size_t, so it is turned into zero first.
    const auto bytes = size > 0 ? (size_t) size : 0;
    // The mono files hold no "∞" for the volume's "−∞ dB"; the serif's texts need none.
    return tolvane::fonts::loadTypeface (data, bytes, tolvane::fonts::drawnInfinity (data, bytes));
}

// Turns an alpha of 0 to 1 into a byte, clamping outside that range: 0.25 becomes 63.75 and rounds
// to 64.
juce::uint8 alphaByte (float alpha)
{
    if (alpha <= 0.0f)
        return 0;
    if (alpha >= 1.0f)
        return 255;
    return (juce::uint8) juce::roundToInt (alpha * 255.0f);
}
} // namespace

// Members are built in the header's order, not this list's. The fonts need the typefaces, and
// makeGrain reads ink and inkSoft from the half-built object, so grain must stay declared after
// the colours.
Riso::Riso()
    : serifItalic (loadTypeface (HouseFonts::FrauncesItalic_ttf, HouseFonts::FrauncesItalic_ttfSize)),
      monoSemiBold (loadTypeface (HouseFonts::IBMPlexMonoSemiBold_ttf, HouseFonts::IBMPlexMonoSemiBold_ttfSize)),
      monoRegular (loadTypeface (HouseFonts::IBMPlexMonoRegular_ttf, HouseFonts::IBMPlexMonoRegular_ttfSize)),
      titleFont (makeFont (serifItalic, 40.0f, 0.0f)),
      smallFont (makeFont (serifItalic, 12.0f, 0.0f)),
      helpFont (makeFont (serifItalic, 19.0f, 0.0f)),
      labelFont (makeFont (monoRegular, 10.0f, 0.1f)),
      valueFont (makeFont (monoSemiBold, 12.0f, 0.0f)),
      tagFont (makeFont (monoRegular, 9.5f, 0.32f)),
      presetFont (makeFont (monoSemiBold, 12.0f, 0.12f)),
      menuFont (makeFont (monoRegular, 13.0f, 0.0f)),
      grain (makeGrain (*this))
{
}

juce::Font Riso::makeFont (juce::Typeface::Ptr typeface, float height, float kerning)
{
    // A typeface that failed to load gives JUCE's default font at the same height and kerning, not
    // a null typeface.
    juce::Font font = typeface != nullptr ? juce::Font (typeface) : juce::Font();
    font.setHeight (height);
    font.setExtraKerningFactor (kerning);
    return font;
}

juce::Image Riso::makeGrain (const Riso& colours)
{
    juce::Image image (juce::Image::ARGB, grainSize, grainSize, true);
    juce::Graphics g (image);

    // A fixed seed, so every theme of every session prints the same paper.
    juce::Random random (1979);
    // The cap keeps each draw below 1, so a position times 512 stays inside the tile.
    auto draw = [&random] { return juce::jmin (random.nextFloat(), 0.9999999f); };
    constexpr auto side = (float) grainSize;

    for (int i = 0; i < 9000; ++i)
    {
        // The sequence of draws is the picture: adding, removing or reordering one changes all the
        // marks after it.
        const auto x = draw() * side, y = draw() * side;
        const auto size = 0.5f + 0.9f * draw();
        const auto kind = draw(), alpha = draw();

        // About 60 percent of the specks are faint ink, the rest white.
        if (kind < 0.6f)
            g.setColour (colours.ink.withAlpha (alphaByte (0.025f + 0.05f * alpha)));
        else
            g.setColour (juce::Colours::white.withAlpha (alphaByte (0.1f + 0.15f * alpha)));

        g.fillEllipse (x, y, size, size);
    }

    for (int i = 0; i < 260; ++i)
    {
        const auto x = draw() * side, y = draw() * side;
        // Half a turn is enough to give a line any slope.
        const auto angle = draw() * juce::MathConstants<float>::pi;
        const auto length = 3.0f + 9.0f * draw();
        const auto alpha = 0.05f + 0.05f * draw();

        g.setColour (colours.inkSoft.withAlpha (alphaByte (alpha)));
        g.drawLine (x, y, x + std::cos (angle) * length, y + std::sin (angle) * length, 0.5f);
    }

    for (int i = 0; i < 40; ++i)
    {
        const auto x = draw() * side, y = draw() * side;
        const auto width = 1.2f + 1.6f * draw();
        const auto alpha = 0.1f + 0.12f * draw();
        const auto height = width * (0.6f + 0.4f * draw());

        g.setColour (colours.ink.withAlpha (alphaByte (alpha)));
        g.fillEllipse (x, y, width, height);
    }

    return image;
}

void Riso::drawHalftone (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float spacing,
                         float angle, const Density& density) const
{
    // Written as a negated comparison so that a NaN spacing is refused too. Zero would divide by
    // zero below, and calling an empty density function would throw.
    if (area.isEmpty() || ! (spacing > 0.0f) || ! density)
        return;

    g.setColour (colour);

    const auto c = std::cos (angle), s = std::sin (angle);
    const auto cx = area.getCentreX(), cy = area.getCentreY();
    // Half the diagonal plus one spacing, counted in steps, so the turned grid still reaches the
    // corners. An area of 274 by 274 at spacing 4.4 gives 45.03, so n is 46.
    const auto n = (int) std::ceil ((std::hypot (area.getWidth(), area.getHeight()) * 0.5f + spacing) / spacing);

    for (int i = -n; i <= n; ++i)
    {
        for (int j = -n; j <= n; ++j)
        {
            const auto x = cx + (float) j * spacing * c - (float) i * spacing * s;
            const auto y = cy + (float) j * spacing * s + (float) i * spacing * c;

            // Tests the dot's centre alone, so dots near the border spill over it unless the
            // caller has set a clip.
            if (x < area.getX() || x >= area.getRight() || y < area.getY() || y >= area.getBottom())
                continue;

            auto d = density (x, y);
            // Also skips a NaN density.
            if (! (d > 0.02f))
                continue;

            d = juce::jmin (d, 1.0f);
            // The square root makes the dot's area, not its radius, follow the density. The factor
            // 1.12 lets full dots merge: at spacing 4 the radius is 2.24, more than half the
            // distance to the next dot.
            const auto r = std::sqrt (d) * spacing * 0.5f * 1.12f;
            g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);
        }
    }
}

void Riso::drawGrain (juce::Graphics& g, juce::Rectangle<int> area) const
{
    if (! grain.isValid() || g.getClipBounds().isEmpty())
        return;

    // Floor to a multiple of the tile, also for negative coordinates.
    auto floorToTile = [] (int v) { return (int) std::floor ((double) v / grainSize) * grainSize; };

    // Tiles sit at multiples of 512, so a point gets the same grain whichever area is redrawn; an
    // area starting at x = -10 begins with the tile at -512. Whole tiles are drawn, so the clip
    // must trim them.
    for (auto row = floorToTile (area.getY()); row < area.getBottom(); row += grainSize)
        for (auto column = floorToTile (area.getX()); column < area.getRight(); column += grainSize)
            g.drawImageAt (grain, column, row);
}

std::shared_ptr<Riso> getSharedTheme()
{
    static tolvane::platform::SharedInstance<Riso> shared;
    return shared.get();
}
} // namespace gtry::theme
