/*
 * Supplies the editor's typefaces, its shared drawing primitives and the module accents. Faces go
 * from a named binary resource through loadTypeface into a Riso, which editors share through
 * getSharedRiso, and font turns one of them into a sized font. The drawing functions keep no state
 * and paint straight into the given Graphics, leaving its colour changed.
 */
#include "Theme.h"

#include "shared/fonts/EmbeddedTypeface.h"
#include "shared/platform/SharedInstance.h"

#include <BinaryData.h>

#include <array>

namespace krvn::theme
{
juce::Typeface::Ptr loadTypeface (const void* data, size_t size)
{
    return tolvane::fonts::loadTypeface (data, size, tolvane::fonts::drawnArrows (data, size));
}

juce::Typeface::Ptr loadResourceTypeface (const char* resourceName)
{
    int size = 0;

    // The lookup fills in size, and both checks must pass before the bytes are read as a font.
    if (const auto* data = BinaryData::getNamedResource (resourceName, size); data != nullptr && size > 0)
        return loadTypeface (data, (size_t) size);

    return {};
}

Riso::Riso()
    : Riso (loadResourceTypeface ("Jost400Book_ttf"), loadResourceTypeface ("Jost500Medium_ttf"),
            loadResourceTypeface ("Jost600Semi_ttf"))
{
}

Riso::Riso (juce::Typeface::Ptr bookFace, juce::Typeface::Ptr mediumFace, juce::Typeface::Ptr semiFace)
    : book (std::move (bookFace)), medium (std::move (mediumFace)), semi (std::move (semiFace))
{
}

std::shared_ptr<Riso> getSharedRiso()
{
    // The static is only the access point; the faces belong to whoever holds the returned pointer,
    // so an editor has to keep it while drawing.
    static tolvane::platform::SharedInstance<Riso> shared;
    return shared.get();
}

juce::Font font (const juce::Typeface::Ptr& typeface, float pointHeight, float kerning)
{
    return tolvane::fonts::fontFor (typeface, pointHeight).withPointHeight (pointHeight).withExtraKerningFactor (kerning);
}

void drawKey (juce::Graphics& g, juce::Rectangle<float> area, bool pressed, bool highlighted, float corner)
{
    const auto fx = area.getX() + 0.5f;
    const auto fy = area.getY() + 0.5f;
    const auto fw = juce::jmax (area.getWidth() - 1.0f, 0.0f);
    const auto fh = juce::jmax (area.getHeight() - 1.0f, 0.0f);

    if (pressed)
    {
        g.setColour (colour (ink));
        // The pressed face loses its top pixel but keeps the bottom edge of a resting key with its
        // shadow: at height 22 both end at 21.5, so the key seems to sink.
        g.fillRoundedRectangle (fx, fy + 1.0f, fw, juce::jmax (fh - 1.0f, 0.0f), corner);
        return;
    }

    const auto faceHeight = juce::jmax (fh - 1.5f, 0.0f);
    g.setColour (withAlpha (ink, 0x33));
    // The shadow goes first; the face then covers all but its lowest 1.5 pixels.
    g.fillRoundedRectangle (fx, fy + 1.5f, fw, faceHeight, corner);
    g.setColour (highlighted ? juce::Colours::white : colour (paper));
    g.fillRoundedRectangle (fx, fy, fw, faceHeight, corner);
    g.setColour (colour (highlighted ? inkSoft : rule));
    g.drawRoundedRectangle (fx, fy, fw, faceHeight, corner, 1.0f);
}

void drawWell (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x73));
    // Painted one pixel low before the well, which covers everything except the bottom lip.
    g.fillRoundedRectangle (area.translated (0.0f, 1.0f), corner);
    g.setColour (colour (well));
    g.fillRoundedRectangle (area, corner);
    g.setColour (colour (wellEdge));
    g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (area.getWidth() - 1.0f, 0.0f),
                            juce::jmax (area.getHeight() - 1.0f, 0.0f), corner, 1.0f);
}

void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                      juce::Justification justification)
{
    const auto& current = g.getCurrentFont();
    // The extra space after the last glyph. At height 20 and kerning 0.1 it is 2, so centred text
    // moves right by 1 and right-aligned text by 2; left-aligned text needs no shift.
    const auto trailing = current.getHeight() * current.getExtraKerningFactor();

    if (justification.testFlags (juce::Justification::horizontallyCentred))
        area = area.translated (trailing * 0.5f, 0.0f);
    else if (justification.testFlags (juce::Justification::right))
        area = area.translated (trailing, 0.0f);

    g.drawText (text, area, justification, false);
}

juce::Path makeSmoothPath (const std::vector<juce::Point<float>>& points)
{
    juce::Path path;
    const auto n = (int) points.size();

    // A curve needs two points; fewer give an empty path.
    if (n < 2)
        return path;

    path.startNewSubPath (points[0]);

    for (int j = 0; j < n - 1; ++j)
    {
        // At either end the missing neighbour is replaced by the end point itself.
        const auto before = points[(size_t) juce::jmax (j - 1, 0)];
        const auto from = points[(size_t) j];
        const auto to = points[(size_t) j + 1];
        const auto after = points[(size_t) juce::jmin (j + 2, n - 1)];
        // Catmull-Rom tangents as Bezier controls, so the curve passes through every point without
        // a kink. For (0,0), (6,6), (12,0) the first segment has controls (1,1) and (4,6), and the
        // second starts with (8,6), level on both sides of the middle point.
        path.cubicTo (from + (to - before) / 6.0f, to - (after - from) / 6.0f, to);
    }

    return path;
}
} // namespace krvn::theme

namespace krvn::ui
{
juce::Colour moduleColour (int moduleNumber)
{
    static const std::array<juce::Colour, 8> accents {
        juce::Colour (0xffc08a2b), juce::Colour (0xffb5652a), juce::Colour (0xffa8338a), juce::Colour (0xff7f9a2a),
        juce::Colour (0xff3aa98c), juce::Colour (0xff8f7fc6), juce::Colour (0xff4a6fa8), juce::Colour (0xff6b7f86)
    };

    // The mask keeps the index within the table for negative numbers too: 8 gives entry 0 and -1
    // gives entry 7.
    return accents[(size_t) (moduleNumber & 7)];
}
} // namespace krvn::ui
