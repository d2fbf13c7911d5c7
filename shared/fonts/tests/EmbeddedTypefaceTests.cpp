#include "shared/fonts/EmbeddedTypeface.h"

#include <FontTestData.h>
#include <gtest/gtest.h>

namespace
{
using tolvane::fonts::loadTypeface;

juce::Path outlineOf (juce::Typeface& typeface, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
    juce::Path p;
    if (! glyphs.isEmpty())
        typeface.getOutlineForGlyph (glyphs.getFirst(), p);
    return p;
}

float advanceOf (juce::Typeface& typeface, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
    return offsets.size() > 1 ? offsets[1] : 0.0f;
}

struct Face
{
    const char* data;
    int size;
};

class EmbeddedTypefaceTest : public ::testing::TestWithParam<Face>
{
protected:
    // JUCE's own typeface over the same bytes: what the font itself draws.
    juce::Typeface::Ptr plain = juce::Typeface::createSystemTypefaceFor (GetParam().data, (size_t) GetParam().size);
    juce::Typeface::Ptr ours = loadTypeface (GetParam().data, (size_t) GetParam().size);
};

TEST_P (EmbeddedTypefaceTest, CharactersTheFontHoldsKeepTheirOwnOutlines)
{
    ASSERT_NE (ours, nullptr);
    EXPECT_EQ (ours->getName(), plain->getName());

    for (auto c : { (juce::juce_wchar) 'A', (juce::juce_wchar) 'g', (juce::juce_wchar) 0x00B7, (juce::juce_wchar) 0x2014,
                    (juce::juce_wchar) 0x2026 })
    {
        const auto expected = outlineOf (*plain, c);
        const auto actual = outlineOf (*ours, c);
        ASSERT_FALSE (expected.isEmpty()) << (int) c;
        EXPECT_EQ (actual.getBounds(), expected.getBounds()) << (int) c;
        EXPECT_FLOAT_EQ (advanceOf (*ours, c), advanceOf (*plain, c)) << (int) c;
    }
}

TEST_P (EmbeddedTypefaceTest, MissingCharactersComeFromTheSystemSansAtTheFontsCapitalHeight)
{
    ASSERT_NE (ours, nullptr);

    const auto missingShape = outlineOf (*plain, 0x2192).getBounds();
    const auto heightOfH = outlineOf (*ours, 'H').getBounds().getHeight();

    for (auto c : { (juce::juce_wchar) 0x2192, (juce::juce_wchar) 0x2194, (juce::juce_wchar) 0x0416 })
    {
        const auto outline = outlineOf (*ours, c);
        EXPECT_FALSE (outline.isEmpty()) << (int) c;
        EXPECT_NE (outline.getBounds(), missingShape) << (int) c;
        EXPECT_GT (advanceOf (*ours, c), 0.0f) << (int) c;
    }

    // A Cyrillic capital En has the same height as a Latin H in any sans.
    const auto heightOfEn = outlineOf (*ours, 0x041D).getBounds().getHeight();
    EXPECT_NEAR (heightOfEn / heightOfH, 1.0f, 0.05f);
}

INSTANTIATE_TEST_SUITE_P (Faces, EmbeddedTypefaceTest,
                          ::testing::Values (Face { FontTestData::Jost400Book_ttf, FontTestData::Jost400Book_ttfSize },
                                             Face { FontTestData::IBMPlexMonoRegular_ttf,
                                                    FontTestData::IBMPlexMonoRegular_ttfSize }));

TEST (EmbeddedTypeface, OwnGlyphsComeBeforeTheSystemFace)
{
    auto arrow = [] (juce::juce_wchar c, juce::Path& p, float& advance)
    {
        if (c != 0x2192)
            return false;
        p.addRectangle (0.1f, -0.3f, 0.5f, 0.05f);
        advance = 0.7f;
        return true;
    };

    auto face = loadTypeface (FontTestData::Jost400Book_ttf, (size_t) FontTestData::Jost400Book_ttfSize, arrow);
    ASSERT_NE (face, nullptr);
    const auto bounds = outlineOf (*face, 0x2192).getBounds();
    EXPECT_NEAR (bounds.getX(), 0.1f, 1.0e-5f);
    EXPECT_NEAR (bounds.getY(), -0.3f, 1.0e-5f);
    EXPECT_NEAR (bounds.getWidth(), 0.5f, 1.0e-5f);
    EXPECT_NEAR (bounds.getHeight(), 0.05f, 1.0e-5f);
    EXPECT_FLOAT_EQ (advanceOf (*face, 0x2192), 0.7f);
    EXPECT_FALSE (outlineOf (*face, 0x2194).isEmpty());
}

TEST (EmbeddedTypeface, BytesThatAreNoFontGiveNothing)
{
    const char junk[] = "not a font at all, not a font at all";
    EXPECT_EQ (loadTypeface (junk, sizeof (junk)), nullptr);
    EXPECT_EQ (loadTypeface (nullptr, 0), nullptr);

    // A missing face still gives a usable font.
    const auto font = tolvane::fonts::fontFor ({}, 12.0f);
    EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
}
} // namespace
