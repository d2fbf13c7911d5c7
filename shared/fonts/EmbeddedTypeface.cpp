#include "shared/fonts/EmbeddedTypeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

namespace tolvane::fonts
{
namespace
{
// Owns one FreeType face over our copy of the bytes, only to ask its character map.
class CharacterMap
{
public:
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
        if (face != nullptr)
            FT_Done_Face (face);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    CharacterMap (const CharacterMap&) = delete;
    CharacterMap& operator= (const CharacterMap&) = delete;

    bool isValid() const { return face != nullptr; }
    bool holds (juce::juce_wchar c) const { return face != nullptr && FT_Get_Char_Index (face, (FT_ULong) c) != 0; }

private:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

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

class EmbeddedTypeface final : public juce::CustomTypeface
{
public:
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

    juce::MemoryBlock bytes;
    juce::Typeface::Ptr embedded;
    CharacterMap characters;
    OwnGlyph ownGlyph;

    bool systemLooked = false;
    juce::Typeface::Ptr system;
    float systemScale = 1.0f;
};
} // namespace

bool glyphOutline (juce::Typeface& from, juce::juce_wchar c, juce::Path& outline, float& advance)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    from.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

    if (glyphs.isEmpty() || offsets.size() < 2)
        return false;

    advance = offsets[1];
    outline.clear();
    from.getOutlineForGlyph (glyphs.getFirst(), outline);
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

    auto typeface = new EmbeddedTypeface (std::move (bytes), std::move (embedded), std::move (ownGlyph));
    juce::Typeface::Ptr result (typeface);
    return typeface->isValid() ? result : juce::Typeface::Ptr();
}

OwnGlyph drawnArrows (const void* fontData, size_t size)
{
    // Measured once from the plain face; the defaults suit a face that has no hyphen or H.
    float shaftY = -0.27f, thickness = 0.07f, width = 0.6f, capHeight = 0.7f;
    // JUCE makes a typeface of anything (and may crash on it): ask FreeType first.
    const bool isFont = fontData != nullptr && size > 0 && CharacterMap (fontData, size).isValid();
    if (auto plain = isFont ? juce::Typeface::createSystemTypefaceFor (fontData, size) : juce::Typeface::Ptr())
    {
        juce::Path hyphen, capital;
        float hyphenAdvance = 0.0f, capitalAdvance = 0.0f;
        if (glyphOutline (*plain, '-', hyphen, hyphenAdvance) && ! hyphen.isEmpty())
        {
            const auto b = hyphen.getBounds();
            shaftY = b.getCentreY();
            thickness = juce::jlimit (0.03f, 0.15f, b.getHeight());
        }
        if (glyphOutline (*plain, 'H', capital, capitalAdvance) && ! capital.isEmpty())
        {
            width = capitalAdvance;
            capHeight = capital.getBounds().getHeight();
        }
    }

    return [=] (juce::juce_wchar c, juce::Path& outline, float& advance)
    {
        const bool right = c == 0x2192, left = c == 0x2190, both = c == 0x2194;
        if (! (right || left || both))
            return false;

        advance = both ? width * 1.35f : width;
        const float start = advance * 0.1f, end = advance * 0.9f;
        const float head = juce::jmin (capHeight * 0.32f, (end - start) * (both ? 0.3f : 0.45f));
        juce::Path stroke;
        stroke.startNewSubPath (start + (left || both ? thickness * 0.5f : 0.0f), shaftY);
        stroke.lineTo (end - (right || both ? thickness * 0.5f : 0.0f), shaftY);
        if (right || both)
        {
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
        juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (outline, stroke);
        return true;
    };
}

bool drawsItself (juce::Typeface& typeface, juce::juce_wchar character)
{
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
