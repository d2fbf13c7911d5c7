/*
 * Checks loadTypeface by comparing glyph outlines and advances with those JUCE gives for the same
 * font bytes. A character can come from a glyph callback, from the font itself or from a system
 * face, and the tests tell these apart by shape, by advance and by drawsItself. The parameterised
 * tests run on two embedded faces; the rest cover the callback, the drawn arrows and infinity
 * sign, and input that is no font. Outlines are in JUCE's unit-height coordinates, with the
 * baseline at y = 0 and negative y above it.
 */
#include "shared/fonts/EmbeddedTypeface.h"

#include <FontTestData.h>
#include <gtest/gtest.h>

#include <vector>

namespace
{
using tolvane::fonts::loadTypeface;

// Goes through getGlyphPositions to turn the character into a glyph number, as text drawing does.
// A character that yields no glyph gives an empty path, which the callers test for.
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
    // JUCE returns one more offset than there are glyphs, so for a single character offsets[0] is
    // its start and offsets[1] the position after it, which is the advance.
    return offsets.size() > 1 ? offsets[1] : 0.0f;
}

struct EmbeddedFace
{
    const char* data;
    int size;
    // False adds the two sideways arrows to the characters expected to come from the system face.
    bool holdsArrows;
};

// Both typefaces are built anew for each test and face. A member initialiser cannot stop a test,
// so the tests assert that ours is not null before they use it.
class EmbeddedTypefaceTest : public ::testing::TestWithParam<EmbeddedFace>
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
        // Without this, two empty outlines would compare equal and the character would pass
        // although nothing is drawn.
        ASSERT_FALSE (expected.isEmpty()) << (int) c;
        EXPECT_EQ (actual.getBounds(), expected.getBounds()) << (int) c;
        EXPECT_FLOAT_EQ (advanceOf (*ours, c), advanceOf (*plain, c)) << (int) c;
    }
}

TEST_P (EmbeddedTypefaceTest, MissingCharactersComeFromTheSystemSansAtTheFontsCapitalHeight)
{
    ASSERT_NE (ours, nullptr);

    // Neither face has Greek, nor the arrows pointing sideways.
    const auto missingShape = outlineOf (*plain, 0x0394).getBounds();
    // Measured in our typeface, so that the Eta below is compared at the same scale.
    const auto heightOfH = outlineOf (*ours, 'H').getBounds().getHeight();

    std::vector<juce::juce_wchar> missing { 0x0394, 0x03A9 };
    if (! GetParam().holdsArrows)
        missing.insert (missing.end(), { 0x2192, 0x2194 });

    for (auto c : missing)
    {
        const auto outline = outlineOf (*ours, c);
        EXPECT_FALSE (outline.isEmpty()) << (int) c;
        // A non-empty outline could still be the font's own missing-glyph shape, so the bounds
        // must also differ from what the plain face gives for a character it lacks.
        EXPECT_NE (outline.getBounds(), missingShape) << (int) c;
        EXPECT_GT (advanceOf (*ours, c), 0.0f) << (int) c;
        // A borrowed glyph has ink and an advance, yet must not count as the face's own; the
        // product text tests rely on that distinction.
        EXPECT_FALSE (tolvane::fonts::drawsItself (*ours, c)) << (int) c;
    }

    // A Greek capital Eta has the same height as a Latin H in any sans.
    const auto heightOfEta = outlineOf (*ours, 0x0397).getBounds().getHeight();
    // The ratio allows 5 % either way: with an H 0.70 high, the Eta must measure between 0.665 and
    // 0.735.
    EXPECT_NEAR (heightOfEta / heightOfH, 1.0f, 0.05f);
    EXPECT_TRUE (tolvane::fonts::drawsItself (*ours, 'H'));
}

// Each TEST_P above runs once for each face, which makes four tests.
INSTANTIATE_TEST_SUITE_P (Faces, EmbeddedTypefaceTest,
                          ::testing::Values (EmbeddedFace { FontTestData::Jost400Book_ttf, FontTestData::Jost400Book_ttfSize, false },
                                             EmbeddedFace { FontTestData::IBMPlexMonoRegular_ttf,
                                                            FontTestData::IBMPlexMonoRegular_ttfSize, false }));

TEST (EmbeddedTypeface, OwnGlyphsComeBeforeTheSystemFace)
{
    // A glyph callback answers false for a character it does not draw, which leaves it to the font
    // or the system face. On true it has filled in the path and the advance.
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
    // The rectangle must come back with the position and size it was given, so a callback's path
    // is neither rescaled nor moved.
    const auto bounds = outlineOf (*face, 0x2192).getBounds();
    EXPECT_NEAR (bounds.getX(), 0.1f, 1.0e-5f);
    EXPECT_NEAR (bounds.getY(), -0.3f, 1.0e-5f);
    EXPECT_NEAR (bounds.getWidth(), 0.5f, 1.0e-5f);
    EXPECT_NEAR (bounds.getHeight(), 0.05f, 1.0e-5f);
    EXPECT_FLOAT_EQ (advanceOf (*face, 0x2192), 0.7f);
    // The callback refuses this arrow, so its ink has to come from elsewhere: having a callback
    // must not cut off the fallback.
    EXPECT_FALSE (outlineOf (*face, 0x2194).isEmpty());
}

TEST (EmbeddedTypeface, DrawnArrowsSitOnTheHyphenAndPointTheirWay)
{
    const auto* data = FontTestData::Jost400Book_ttf;
    const auto size = (size_t) FontTestData::Jost400Book_ttfSize;
    // The same bytes go to the loader and to drawnArrows, because the arrows are measured below
    // against this face's own hyphen and H.
    auto face = loadTypeface (data, size, tolvane::fonts::drawnArrows (data, size));
    ASSERT_NE (face, nullptr);

    const auto hyphen = outlineOf (*face, '-').getBounds();
    const auto advanceOfH = advanceOf (*face, 'H');

    struct Case
    {
        juce::juce_wchar c;
        bool headLeft, headRight;
        float widthInHs;
    };
    // Widths are multiples of the advance of H: if that is 0.7, the double arrow must advance 0.7
    // * 1.35 = 0.945.
    const Case cases[] = { { 0x2192, false, true, 1.0f }, { 0x2190, true, false, 1.0f }, { 0x2194, true, true, 1.35f } };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (tolvane::fonts::drawsItself (*face, c.c)) << (int) c.c;
        const auto outline = outlineOf (*face, c.c);
        const auto bounds = outline.getBounds();
        EXPECT_NEAR (bounds.getCentreY(), hyphen.getCentreY(), 0.01f) << (int) c.c;
        EXPECT_NEAR (advanceOf (*face, c.c), advanceOfH * c.widthInHs, 1.0e-4f) << (int) c.c;

        // A head is ink above the shaft near its end; the shaft's own end has none there.
        const auto aboveShaft = hyphen.getY() - 0.02f;
        // The probes sit 12 % in from each end. For a right arrow spanning 0 to 1 they are at 0.12
        // and 0.88, and only the second may hit ink above the shaft.
        const auto nearLeft = bounds.getX() + bounds.getWidth() * 0.12f, nearRight = bounds.getRight() - bounds.getWidth() * 0.12f;
        EXPECT_EQ (outline.contains (nearLeft, aboveShaft), c.headLeft) << (int) c.c;
        EXPECT_EQ (outline.contains (nearRight, aboveShaft), c.headRight) << (int) c.c;
    }

    EXPECT_FALSE (tolvane::fonts::drawsItself (*face, 0x2193)) << "only the three arrows";
}

TEST (EmbeddedTypeface, DrawnInfinityIsTwoOpenLoopsOnTheHyphenInTheMonoAdvance)
{
    const auto* data = FontTestData::IBMPlexMonoRegular_ttf;
    const auto size = (size_t) FontTestData::IBMPlexMonoRegular_ttfSize;
    auto face = loadTypeface (data, size, tolvane::fonts::drawnInfinity (data, size));
    ASSERT_NE (face, nullptr);
    ASSERT_TRUE (tolvane::fonts::drawsItself (*face, 0x221E));
    EXPECT_FALSE (tolvane::fonts::drawsItself (*face, 0x2192)) << "only the one sign";

    const auto hyphen = outlineOf (*face, '-').getBounds();
    const auto sign = outlineOf (*face, 0x221E);
    const auto bounds = sign.getBounds();
    // In a mono face any character would serve as the reference; the zero stands for them all.
    const auto advance = advanceOf (*face, '0');

    // A mono face: the sign takes the advance every character has, and stays inside it.
    EXPECT_FLOAT_EQ (advanceOf (*face, 0x221E), advance);
    EXPECT_GE (bounds.getX(), 0.0f);
    EXPECT_LE (bounds.getRight(), advance);
    EXPECT_GT (bounds.getWidth(), advance * 0.6f);
    EXPECT_NEAR (bounds.getCentreY(), hyphen.getCentreY(), 0.01f);
    EXPECT_LT (bounds.getHeight(), bounds.getWidth() * 0.75f) << "lying down";

    // Ink where the loops cross and at the outer ends; an open eye in each loop.
    const auto y = hyphen.getCentreY();
    EXPECT_TRUE (sign.contains (bounds.getCentreX(), y));
    // The outer probes step in by 0.4 of the hyphen's height, because a point exactly on the edge
    // of the bounds could miss the curved stroke.
    EXPECT_TRUE (sign.contains (bounds.getX() + hyphen.getHeight() * 0.4f, y));
    EXPECT_TRUE (sign.contains (bounds.getRight() - hyphen.getHeight() * 0.4f, y));
    // The eyes are probed at a quarter and three quarters of the width: for a sign from 0.05 to
    // 0.55 that is x = 0.175 and 0.425. A filled shape would fail here.
    EXPECT_FALSE (sign.contains (bounds.getX() + bounds.getWidth() * 0.25f, y));
    EXPECT_FALSE (sign.contains (bounds.getX() + bounds.getWidth() * 0.75f, y));
}

TEST (EmbeddedTypeface, BytesThatAreNoFontGiveNothing)
{
    const char junk[] = "not a font at all, not a font at all";
    EXPECT_EQ (loadTypeface (junk, sizeof (junk)), nullptr);
    // Null data with size zero must be turned down in the same way as bytes that cannot be parsed.
    EXPECT_EQ (loadTypeface (nullptr, 0), nullptr);

    // A missing face still gives a usable font.
    const auto font = tolvane::fonts::fontFor ({}, 12.0f);
    EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
}
} // namespace
