/*
 * Builds typefaces from font bytes in memory and fills the gaps in their character sets. FreeType
 * decides whether the bytes are a font and which characters it holds, while JUCE supplies the
 * outlines. A character the font lacks goes first to an optional drawing function and then to the
 * system's sans-serif face, scaled to match. The drawing functions for arrows and the infinity
 * sign measure the plain face once, when they are made, and keep only those numbers, so they do
 * not need the font bytes afterwards.
 */
#include "shared/fonts/EmbeddedTypeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <memory>

namespace tolvane::fonts
{
namespace
{
// Owns one FreeType face over our copy of the bytes, only to ask its character map.
class CharacterMap
{
public:
    // FreeType reads the bytes in place and does not copy them, so they must outlive this object.
    // Any failure leaves the face null, which isValid and holds then report as false.
    CharacterMap (const void* data, size_t size)
    {
        if (FT_Init_FreeType (&library) != 0)
        {
            library = nullptr;
            return;
        }

        if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) != 0)
            face = nullptr;
    }

    ~CharacterMap()
    {
        // The face goes first, because closing the library also frees the faces it still owns, and
        // its handle would then be dead.
        if (face != nullptr)
            FT_Done_Face (face);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    // A copy would hold the same handles and free them a second time.
    CharacterMap (const CharacterMap&) = delete;
    CharacterMap& operator= (const CharacterMap&) = delete;

    bool isValid() const { return face != nullptr; }
    // FreeType gives index 0 for a character the map lacks, which is the font's missing-glyph
    // shape.
    bool holds (juce::juce_wchar c) const { return face != nullptr && FT_Get_Char_Index (face, (FT_ULong) c) != 0; }

private:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// Measures the letter H from its outline. A result of 0 means it could not be measured, and the
// caller then leaves the system face unscaled.
float capitalHeight (juce::Typeface& typeface)
{
    juce::Path h;
    float advance = 0.0f;

    if (! glyphOutline (typeface, 'H', h, advance) || h.isEmpty())
        return 0.0f;

    return h.getBounds().getHeight();
}

bool isBoldStyle (const juce::String& style)
{
    return style.containsIgnoreCase ("bold") || style.containsIgnoreCase ("semi");
}

// Resolves characters on demand: JUCE calls loadGlyphIfPossible for a glyph it has not stored yet,
// and addGlyph stores the result, so a character found once is not looked up again.
class EmbeddedTypeface final : public juce::CustomTypeface
{
public:
    // The embedded face must not be null, since its name, style and ascent are read here. The
    // character map is opened on the member bytes, after the move, not on the parameter.
    EmbeddedTypeface (juce::MemoryBlock bytesToKeep, juce::Typeface::Ptr embeddedFace, OwnGlyph own)
        : bytes (std::move (bytesToKeep)),
          embedded (std::move (embeddedFace)),
          characters (bytes.getData(), bytes.getSize()),
          ownGlyph (std::move (own))
    {
        setCharacteristics (embedded->getName(), embedded->getStyle(), embedded->getAscent(), L' ');
    }

    bool isValid() const { return characters.isValid(); }

    bool drawsItself (juce::juce_wchar c)
    {
        // The outline and advance are thrown away; only the answer matters. The system face is not
        // asked, since its glyphs do not count as our own.
        juce::Path outline;
        float advance = 0.0f;
        return characters.holds (c) || (ownGlyph != nullptr && ownGlyph (c, outline, advance));
    }

    // Point heights must come out as they do for the font itself.
    float getHeightToPointsFactor() const override { return embedded->getHeightToPointsFactor(); }

protected:
    bool loadGlyphIfPossible (juce::juce_wchar c) override
    {
        juce::Path outline;
        float advance = 0.0f;

        if (characters.holds (c))
        {
            // A character in the map whose outline fails is not sought elsewhere, so a shape from
            // another face cannot stand in for one the font claims to hold.
            if (! glyphOutline (*embedded, c, outline, advance))
                return false;
        }
        else if (! (ownGlyph != nullptr && ownGlyph (c, outline, advance)) && ! copyFromSystem (c, outline, advance))
        {
            return false;
        }

        addGlyph (c, outline, advance);
        return true;
    }

private:
    bool copyFromSystem (juce::juce_wchar c, juce::Path& outline, float& advance)
    {
        auto* system = getSystemFace();

        if (system == nullptr || ! glyphOutline (*system, c, outline, advance))
            return false;

        // The advance is scaled with the outline, or the spacing would not fit the shape. With
        // capitals of 0.7 here and 0.8 in the system face the scale is 0.875, and an advance of
        // 0.6 becomes 0.525.
        if (systemScale != 1.0f)
        {
            outline.applyTransform (juce::AffineTransform::scale (systemScale));
            advance *= systemScale;
        }

        return true;
    }

    juce::Typeface* getSystemFace()
    {
        if (! systemLooked)
        {
            // Set before the search, so that a missing system face is not searched for again with
            // each unknown character.
            systemLooked = true;
            // Straight to the system: the default look-and-feel may map the default sans to us.
            const juce::Font sans (juce::Font::getDefaultSansSerifFontName(),
                                   isBoldStyle (getStyle()) ? "Bold" : "Regular", 10.0f);
            system = juce::Typeface::createSystemTypefaceFor (sans);

            if (system != nullptr)
            {
                const auto ours = capitalHeight (*embedded);
                const auto theirs = capitalHeight (*system);

                if (ours > 0.0f && theirs > 0.0f)
                    systemScale = ours / theirs;
            }
        }

        return system.get();
    }

    // The order matters: members are built from top to bottom and destroyed in reverse, so the
    // character map opens after the bytes exist and closes before they are freed.
    juce::MemoryBlock bytes;
    juce::Typeface::Ptr embedded;
    CharacterMap characters;
    OwnGlyph ownGlyph;

    bool systemLooked = false;
    juce::Typeface::Ptr system;
    float systemScale = 1.0f;
};

// What a drawn sign takes from the face it joins, measured once from the plain face; the
// defaults suit a face that has no hyphen, H or o.
struct Proportions
{
    float shaftY = -0.27f, thickness = 0.07f, width = 0.6f, capHeight = 0.7f, xHeight = 0.5f;

    // Each measure falls back by itself, so a face without a hyphen still gives its own width and
    // heights. The font is opened only to measure and is released on return.
    static Proportions of (const void* fontData, size_t size)
    {
        Proportions p;
        // JUCE makes a typeface of anything (and may crash on it): ask FreeType first.
        const bool isFont = fontData != nullptr && size > 0 && CharacterMap (fontData, size).isValid();
        auto plain = isFont ? juce::Typeface::createSystemTypefaceFor (fontData, size) : juce::Typeface::Ptr();
        if (plain == nullptr)
            return p;

        juce::Path shape;
        float advance = 0.0f;
        if (glyphOutline (*plain, '-', shape, advance) && ! shape.isEmpty())
        {
            const auto b = shape.getBounds();
            p.shaftY = b.getCentreY();
            // The limits keep a very thin or very heavy hyphen from giving unusable strokes: a
            // height of 0.2 counts as 0.15.
            p.thickness = juce::jlimit (0.03f, 0.15f, b.getHeight());
        }
        if (glyphOutline (*plain, 'H', shape, advance) && ! shape.isEmpty())
        {
            p.width = advance;
            p.capHeight = shape.getBounds().getHeight();
        }
        if (glyphOutline (*plain, 'x', shape, advance) && ! shape.isEmpty())
            p.xHeight = shape.getBounds().getHeight();
        return p;
    }
};
} // namespace

bool glyphOutline (juce::Typeface& from, juce::juce_wchar c, juce::Path& outline, float& advance)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    from.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

    // JUCE returns one offset more than there are glyphs, the last being the end of the text, so
    // for one character offsets[1] is its advance. On failure the outline and advance stay as they
    // were.
    if (glyphs.isEmpty() || offsets.size() < 2)
        return false;

    advance = offsets[1];
    outline.clear();
    from.getOutlineForGlyph (glyphs.getFirst(), outline);
    // A glyph with no shape, such as a space, also gives true, so callers that need a shape must
    // test the path for being empty.
    return true;
}

juce::Typeface::Ptr loadTypeface (const void* data, size_t size, OwnGlyph ownGlyph)
{
    if (data == nullptr || size == 0)
        return {};

    juce::MemoryBlock bytes (data, size);

    // JUCE makes a typeface of anything; ask FreeType first whether these bytes are a font.
    if (! CharacterMap (bytes.getData(), bytes.getSize()).isValid())
        return {};

    auto embedded = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());

    if (embedded == nullptr)
        return {};

    // Moving the block hands over its memory without changing the address, so the bytes stay where
    // the embedded face was given them.
    auto typeface = new EmbeddedTypeface (std::move (bytes), std::move (embedded), std::move (ownGlyph));
    // The reference-counted pointer takes ownership before the check, so an invalid typeface is
    // deleted on return.
    juce::Typeface::Ptr result (typeface);
    return typeface->isValid() ? result : juce::Typeface::Ptr();
}

OwnGlyph drawnArrows (const void* fontData, size_t size)
{
    const auto face = Proportions::of (fontData, size);
    // Plain copies, which the lambda captures by value and can use after this function has
    // returned.
    const auto shaftY = face.shaftY, thickness = face.thickness, width = face.width, capHeight = face.capHeight;

    return [=] (juce::juce_wchar c, juce::Path& outline, float& advance)
    {
        const bool right = c == 0x2192, left = c == 0x2190, both = c == 0x2194;
        if (! (right || left || both))
            return false;

        advance = both ? width * 1.35f : width;
        const float start = advance * 0.1f, end = advance * 0.9f;
        // The head is limited by the capital height and by the length of the shaft. With the
        // default proportions a single arrow runs from 0.06 to 0.54, and its head is the smaller
        // of 0.224 and 0.216. For the double arrow the share drops to 0.3, so that two heads leave
        // some shaft between them.
        const float head = juce::jmin (capHeight * 0.32f, (end - start) * (both ? 0.3f : 0.45f));
        juce::Path stroke;
        // An end that carries a head stops half a stroke short, so the square end of the shaft
        // does not stick out past the tip.
        stroke.startNewSubPath (start + (left || both ? thickness * 0.5f : 0.0f), shaftY);
        stroke.lineTo (end - (right || both ? thickness * 0.5f : 0.0f), shaftY);
        if (right || both)
        {
            // Negative y is up, so this starts at the upper barb. Equal steps across and down put
            // both barbs at 45 degrees.
            stroke.startNewSubPath (end - head, shaftY - head);
            stroke.lineTo (end, shaftY);
            stroke.lineTo (end - head, shaftY + head);
        }
        if (left || both)
        {
            stroke.startNewSubPath (start + head, shaftY - head);
            stroke.lineTo (start, shaftY);
            stroke.lineTo (start + head, shaftY + head);
        }
        outline.clear();
        // Glyphs are filled shapes, so the lines are turned into the outline of their stroke; the
        // mitred joins keep the tips sharp.
        juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (outline, stroke);
        return true;
    };
}

OwnGlyph drawnInfinity (const void* fontData, size_t size)
{
    const auto face = Proportions::of (fontData, size);

    return [face] (juce::juce_wchar c, juce::Path& outline, float& advance)
    {
        if (c != 0x221E)
            return false;

        // A figure of eight lying down, centred on the hyphen's height: two loops as tall as
        // half the x-height, stroked as thick as the hyphen.
        advance = face.width;
        // Half the stroke is taken off so that the drawn edge, not the centre line, stops 5 % of
        // the advance from each side: with the defaults the line spans 0.065 to 0.535 and the ink
        // 0.03 to 0.57.
        const auto halfWidth = advance * 0.45f - face.thickness * 0.5f;
        const auto halfHeight = face.xHeight * 0.25f;
        const auto centreX = advance * 0.5f;
        juce::Path loop;
        constexpr int steps = 96;
        for (int i = 0; i <= steps; ++i)
        {
            const auto t = juce::MathConstants<float>::twoPi * (float) i / (float) steps;
            const auto x = centreX + halfWidth * std::sin (t);
            // Twice sine times cosine is the sine of the double angle, so y swings twice while x
            // swings once, and the line crosses itself at the centre. With the default x-height of
            // 0.5 it reaches 0.125 above and below the shaft.
            const auto y = face.shaftY + halfHeight * 2.0f * std::sin (t) * std::cos (t);
            if (i == 0)
                loop.startNewSubPath (x, y);
            else
                loop.lineTo (x, y);
        }
        loop.closeSubPath();
        outline.clear();
        juce::PathStrokeType (face.thickness, juce::PathStrokeType::curved).createStrokedPath (outline, loop);
        return true;
    };
}

bool drawsItself (juce::Typeface& typeface, juce::juce_wchar character)
{
    // A typeface of another class gives null here and so false, even if its font holds the
    // character.
    auto* ours = dynamic_cast<EmbeddedTypeface*> (&typeface);
    return ours != nullptr && ours->drawsItself (character);
}

juce::Font fontFor (const juce::Typeface::Ptr& typeface, float height)
{
    if (typeface == nullptr)
        return juce::Font (height);

    return juce::Font (typeface).withHeight (height);
}
} // namespace tolvane::fonts
