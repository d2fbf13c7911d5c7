/*
 * Checks the embedded typefaces, the three looks built from them, and the look-and-feel that draws
 * menus. Typeface tests load a font by resource name and compare glyph outlines between the
 * finished face and the raw file, which shows where glyphs were added and where the file's own
 * were kept. The look tests then hold every colour, text and font of a built theme set against
 * literal tables, so a deliberate design change has to be made in those tables too. The last test
 * renders menu headers and compares pixels, because the font a menu reports does not prove which
 * face its headers are drawn in.
 */
#include "shared/mirror/MirrorLooks.h"
#include "shared/testing/GuiTestSupport.h"
#include "shared/testing/HeaderChecks.h"

#include <gtest/gtest.h>

using namespace tolvane::mirror;

namespace
{
// One character as a typeface draws it. The defaults, an empty outline and no advance, double as
// the result for a character that yields no glyph.
struct GlyphOf
{
    juce::Path outline;
    float advance = 0.0f;
};

// JUCE returns one x offset more than there are glyphs, so the advance of a single character is
// the second offset minus the first. Typeface measurements are for a font of height 1, so an
// advance of 0.05 means 5 percent of the font height.
GlyphOf glyphOf (juce::Typeface& face, juce::juce_wchar c)
{
    GlyphOf glyph;
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
    // Guards the reads of offsets[1] and the first glyph. The empty result then fails the caller's
    // expectations instead of reading out of range.
    if (glyphs.isEmpty() || offsets.size() < 2)
        return glyph;
    glyph.advance = offsets[1] - offsets[0];
    face.getOutlineForGlyph (glyphs.getFirst(), glyph.outline);
    return glyph;
}

// The files name their weight in the family or in the style.
bool isSemiBold (juce::Typeface& face)
{
    // Joining name and style lets one search cover both. Case is ignored, but the word must be
    // unbroken: "SemiBold" matches and "Semi Bold" does not.
    return (face.getName() + " " + face.getStyle()).containsIgnoreCase ("semibold");
}

class MirrorLooksTest : public ::testing::Test, public tolvane::testing::GuiFirst
{
};
} // namespace

// Each font is loaded three ways: the finished house face, the file as JUCE opens it, and the file
// through loadTypeface. Comparing the three separates glyphs the file holds from glyphs that were
// added to it.
TEST_F (MirrorLooksTest, HouseFacesByNameDrawTheArrowAndWhatTheyLack)
{
    struct Case
    {
        const char* name;
        const char* family;
        bool bold;
    };
    // The family is compared as a prefix, since a face's name may carry its weight after the
    // family.
    const Case cases[] = { { "FrauncesItalic_ttf", "Fraunces", false },
                           { "JosefinSansSemiBold_ttf", "Josefin Sans", true },
                           { "JosefinSansRegular_ttf", "Josefin Sans", false },
                           { "IBMPlexMonoSemiBold_ttf", "IBM Plex Mono", true },
                           { "IBMPlexMonoRegular_ttf", "IBM Plex Mono", false } };
    for (const auto& c : cases)
    {
        int size = 0;
        const auto* data = houseFontData (c.name, size);
        // An assertion rather than an expectation, because the lines below read through this
        // pointer.
        ASSERT_NE (data, nullptr) << c.name;
        EXPECT_GT (size, 20000) << c.name;
        EXPECT_EQ (juce::String (data, 4), juce::String ("\0\1\0\0", 4)) << c.name << ": a TrueType file";

        auto face = makeHouseTypeface (c.name);
        ASSERT_NE (face, nullptr) << c.name;
        EXPECT_TRUE (face->getName().startsWith (c.family)) << c.name << " gave " << face->getName();
        EXPECT_EQ (isSemiBold (*face), c.bold) << c.name << ": " << face->getName() << " " << face->getStyle();

        // What the bare file draws for a character it lacks: its empty glyph or a box.
        auto bare = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        ASSERT_NE (bare, nullptr);
        // The file alone, without our own glyphs, tells what it holds.
        const auto fileOnly = tolvane::fonts::loadTypeface (data, (size_t) size);
        ASSERT_NE (fileOnly, nullptr);
        // Kept for the placement checks further down, which apply only to an arrow the file does
        // not supply.
        const bool fileHasArrow = tolvane::fonts::drawsItself (*fileOnly, 0x2192);
        for (const juce::juce_wchar missing : { (juce::juce_wchar) 0x2192, (juce::juce_wchar) 0x0141 })
        {
            const auto ours = glyphOf (*face, missing);
            const auto notdef = glyphOf (*bare, missing);
            EXPECT_GT (ours.advance, 0.05f) << c.name << " U+" << juce::String::toHexString ((int) missing);
            EXPECT_FALSE (ours.outline.isEmpty()) << c.name << " U+" << juce::String::toHexString ((int) missing);
            // Outline bounds stand in for the whole shape. A character the file holds must keep
            // the file's bounds, and one it lacks must differ from what the bare file shows in its
            // place.
            if (tolvane::fonts::drawsItself (*fileOnly, missing))
                EXPECT_EQ (ours.outline.getBounds(), notdef.outline.getBounds()) << c.name << ": the file's own glyph";
            else
                EXPECT_NE (ours.outline.getBounds(), notdef.outline.getBounds())
                    << c.name << " U+" << juce::String::toHexString ((int) missing) << " is drawn as the file's .notdef";
        }
        EXPECT_TRUE (tolvane::fonts::drawsItself (*face, 0x2192)) << c.name << ": the arrow is never the system's";

        // Our arrow sits where the face's own hyphen does: centred on it, and wider.
        const auto arrow = glyphOf (*face, 0x2192).outline.getBounds();
        const auto hyphen = glyphOf (*face, '-').outline.getBounds();
        // An arrow from the file keeps its designer's placement, so only an added one has to line
        // up with the hyphen. The width check below holds for both.
        if (! fileHasArrow)
        {
            EXPECT_NEAR (arrow.getCentreY(), hyphen.getCentreY(), 0.01f) << c.name;
            // JUCE's y axis points down, so the smaller top edge is the higher one.
            EXPECT_LT (arrow.getY(), hyphen.getY()) << c.name << ": the head rises above the shaft";
        }
        EXPECT_GT (arrow.getWidth(), hyphen.getWidth()) << c.name;

        // A character the file has stays the file's own.
        EXPECT_EQ (glyphOf (*face, 'g').outline.getBounds(), glyphOf (*bare, 'g').outline.getBounds()) << c.name;
    }

    int size = 0;
    EXPECT_EQ (houseFontData ("BrannixManual_pdf", size), nullptr);
    EXPECT_EQ (size, 0);
    // The name must match exactly: this is the first case's name without "Italic", and it gives
    // null rather than the nearest face.
    EXPECT_EQ (makeHouseTypeface ("Fraunces_ttf"), nullptr);
}

// Builds one theme set and checks each look field by field against a row of literals, then checks
// how out-of-range indices are handled.
TEST_F (MirrorLooksTest, EveryLookFieldAndProductTexts)
{
    // The first triple holds the titles and the second the hood titles, each in look order.
    const auto themes = makeThemes ({ { "Aa", "BB", "CC" }, { "ha", "HB", "HC" } });

    // All members are 32-bit integers, so the struct has no padding and can be compared with
    // memcmp. A new colour must go in the same position here, in each table row and in the list
    // read from the look, or values are compared with the wrong neighbour.
    struct Colours
    {
        juce::uint32 background, eyeFill, eyeRing, holdArc, flash, highlight, titleInk, subtitleInk, versionInk, panel, edge,
            outline, ink, inkDim, inkFaint, accent, raised, well, track, onAccent;
    };
    struct FontCase
    {
        const char* family;
        bool bold;
        float height, kerning;
    };
    struct Case
    {
        Colours colours;
        const char* subtitleUtf8;
        FontCase title, subtitle, version, hoodTitle, name, label, value, button, menu;
        bool upper;
        float saturation, shade, brightness;
    };
    const FontCase fraunces34 { "Fraunces", false, 34.0f, 0.0f };
    // Rows follow the theme index: Ink, Glass, Signal. Colours are written alpha first, and
    // eyeRing is the only translucent one in each row.
    const Case cases[] = {
        { { 0xffefe9de, 0xffefe9de, 0xd92b2622, 0xff2b2622, 0xffefe9de, 0xfffffdf8, 0xff2b2622, 0xff6b6258, 0xff8f877c,
            0xfff4efe6, 0xffd8cfc0, 0xffc9bfae, 0xff2b2622, 0xff6b6258, 0xff9a9184, 0xffa8452e, 0xffebe3d5, 0xfffbf8f2,
            0xffd8cfc0, 0xfff4efe6 },
          "tap to roll \xe2\x80\x94 hold to mutate",
          fraunces34, { "Fraunces", false, 17.0f, 0.0f }, { "Fraunces", false, 12.0f, 0.0f },
          { "Fraunces", false, 28.0f, 0.0f }, { "Fraunces", false, 19.0f, 0.0f }, { "IBM Plex Mono", false, 10.0f, 0.08f },
          { "IBM Plex Mono", true, 12.0f, 0.0f }, { "IBM Plex Mono", false, 11.0f, 0.04f },
          { "IBM Plex Mono", false, 13.0f, 0.0f }, false, 0.55f, 0.45f, 0.42f },
        { { 0xff16151b, 0xff0e0d12, 0xbfc9a86a, 0xfff3e3b8, 0xfffff6e2, 0xfffff6e2, 0xffe9e4d8, 0xff8d8778, 0xff6c675d,
            0xff1b1a21, 0xff302e37, 0xff45424d, 0xffe9e4d8, 0xff8d8778, 0xff6c675d, 0xffc9a86a, 0xff24222b, 0xff0e0d12,
            0xff35323d, 0xff16151b },
          "TAP TO ROLL  \xc2\xb7  HOLD TO MUTATE",
          { "Josefin Sans", true, 19.0f, 0.5f }, { "Josefin Sans", false, 14.0f, 0.22f },
          { "Josefin Sans", false, 12.0f, 0.1f }, { "Josefin Sans", true, 17.0f, 0.25f },
          { "Josefin Sans", true, 15.0f, 0.18f }, { "Josefin Sans", false, 11.0f, 0.15f },
          { "Josefin Sans", true, 13.0f, 0.05f }, { "Josefin Sans", false, 12.5f, 0.12f },
          { "Josefin Sans", false, 14.0f, 0.06f }, true, 0.7f, 0.52f, 0.62f },
        { { 0xff070b16, 0xff060a14, 0x8078aae6, 0xff7fe0ff, 0xff78c8ff, 0xffe8f6ff, 0xffdce6f5, 0xff7d8aa3, 0xff56627a,
            0xff0a1020, 0xff1b2640, 0xff2a3858, 0xffdce6f5, 0xff7d8aa3, 0xff56627a, 0xff7fe0ff, 0xff101a30, 0xff060a14,
            0xff1f2c48, 0xff070b16 },
          "TAP: ROLL / HOLD: MUTATE",
          { "IBM Plex Mono", true, 15.0f, 0.35f }, { "IBM Plex Mono", false, 12.5f, 0.16f },
          { "IBM Plex Mono", false, 10.5f, 0.05f }, { "IBM Plex Mono", true, 15.0f, 0.35f },
          { "IBM Plex Mono", true, 13.5f, 0.12f }, { "IBM Plex Mono", false, 10.0f, 0.08f },
          { "IBM Plex Mono", true, 12.0f, 0.0f }, { "IBM Plex Mono", false, 11.0f, 0.06f },
          { "IBM Plex Mono", false, 13.0f, 0.0f }, true, 0.9f, 0.62f, 0.66f },
    };
    const char* titles[] = { "Aa", "BB", "CC" };
    const char* hoodTitles[] = { "ha", "HB", "HC" };

    for (int i = 0; i < 3; ++i)
    {
        const auto& c = cases[i];
        const auto& look = themes->get (i);
        const Colours got { look.background.getARGB(), look.eyeFill.getARGB(), look.eyeRing.getARGB(), look.holdArc.getARGB(),
                            look.flash.getARGB(), look.highlight.getARGB(), look.titleInk.getARGB(),
                            look.subtitleInk.getARGB(), look.versionInk.getARGB(), look.panel.getARGB(), look.edge.getARGB(),
                            look.outline.getARGB(), look.ink.getARGB(), look.inkDim.getARGB(), look.inkFaint.getARGB(),
                            look.accent.getARGB(), look.raised.getARGB(), look.well.getARGB(), look.track.getARGB(),
                            look.onAccent.getARGB() };
        // A mismatch reports only the look's number, not the colour that differs.
        EXPECT_EQ (0, std::memcmp (&got, &c.colours, sizeof (Colours))) << "look " << i;
        // The expected text contains bytes beyond ASCII, so it is converted explicitly;
        // juce::String's plain char constructor expects ASCII.
        EXPECT_EQ (look.subtitle, juce::String::fromUTF8 (c.subtitleUtf8)) << i;
        EXPECT_EQ (look.title, titles[i]);
        EXPECT_EQ (look.hoodTitle, hoodTitles[i]);
        EXPECT_EQ (look.upperCaseNames, c.upper) << i;
        EXPECT_FLOAT_EQ (look.saturation, c.saturation) << i;
        EXPECT_FLOAT_EQ (look.shade, c.shade) << i;
        EXPECT_FLOAT_EQ (look.brightness, c.brightness) << i;

        // The order sets the font number in failure messages: 0 is the title font, 4 the name font
        // and 8 the menu font.
        const std::pair<const juce::Font*, const FontCase*> fonts[] = {
            { &look.titleFont, &c.title }, { &look.subtitleFont, &c.subtitle }, { &look.versionFont, &c.version },
            { &look.hoodTitleFont, &c.hoodTitle }, { &look.nameFont, &c.name }, { &look.labelFont, &c.label },
            { &look.valueFont, &c.value }, { &look.buttonFont, &c.button }, { &look.menuFont, &c.menu } };
        int n = 0;
        for (const auto& [font, expected] : fonts)
        {
            auto* face = font->getTypefacePtr().get();
            ASSERT_NE (face, nullptr);
            EXPECT_TRUE (face->getName().startsWith (expected->family)) << "look " << i << " font " << n << ": " << face->getName();
            EXPECT_EQ (isSemiBold (*face), expected->bold) << "look " << i << " font " << n;
            EXPECT_FLOAT_EQ (font->getHeight(), expected->height) << "look " << i << " font " << n;
            EXPECT_FLOAT_EQ (font->getExtraKerningFactor(), expected->kerning) << "look " << i << " font " << n;
            ++n;
        }
    }
    // Indices are clamped to 0..2, and comparing addresses shows that the same object comes back,
    // not an equal copy. MirrorView relies on the lower end, as its shownLook starts at -1 and is
    // passed straight to get.
    EXPECT_EQ (&themes->get (-1), &themes->get (0));
    EXPECT_EQ (&themes->get (5), &themes->get (2));
}

// Covers the defaults of a bare Look, the arithmetic of its two hue functions, and the colours and
// fonts a MenuLook takes from a look.
TEST_F (MirrorLooksTest, HueColoursAndMenuFonts)
{
    Look look;
    EXPECT_FLOAT_EQ (look.saturation, 0.6f);
    EXPECT_FLOAT_EQ (look.shade, 0.5f);
    EXPECT_FLOAT_EQ (look.brightness, 0.45f);
    EXPECT_EQ (look.panel.getARGB(), 0u);

    look.saturation = 0.92f;
    look.brightness = 0.5f;
    look.shade = 0.3f;
    // 120 degrees is pure green in HSV: red and blue are v (1 - s), green v.
    const auto capped = look.hueColour (480.0f);
    EXPECT_NEAR (capped.getGreen(), 127.5, 1.0);
    EXPECT_NEAR (capped.getRed(), 127.5 * 0.05, 1.0) << "saturation 0.95, not 0.97";
    EXPECT_EQ (capped.getAlpha(), 255);

    look.saturation = 0.5f;
    // -240 degrees also wraps to 120. Here the raised saturation, 0.55, stays under the cap, so
    // red is 57.4; an unraised 0.5 would give 63.75.
    const auto rich = look.hueColour (-240.0f);
    EXPECT_NEAR (rich.getRed(), 127.5 * 0.45, 1.0) << "saturation 0.55";
    // shadeColour takes its brightness from shade, 255 * 0.3 = 76.5, and uses saturation unraised:
    // red is half of green, 38.25. Alpha 0.5 is 127.5, which rounds to 128.
    const auto shaded = look.shadeColour (120.0f, 0.5f);
    EXPECT_NEAR (shaded.getGreen(), 76.5, 1.0);
    EXPECT_NEAR (shaded.getRed(), 38.25, 1.0);
    EXPECT_EQ (shaded.getAlpha(), 128);

    const auto themes = makeThemes ({});
    MenuLook menus;
    // The expected values are Glass's panel, ink and inkDim. A highlighted item swaps the panel
    // and ink colours.
    menus.applyLook (themes->get (1));
    EXPECT_EQ (menus.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff1b1a21u);
    EXPECT_EQ (menus.findColour (juce::PopupMenu::textColourId).getARGB(), 0xffe9e4d8u);
    EXPECT_EQ (menus.findColour (juce::PopupMenu::headerTextColourId).getARGB(), 0xff8d8778u);
    EXPECT_EQ (menus.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xffe9e4d8u);
    EXPECT_EQ (menus.findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xff1b1a21u);
    EXPECT_TRUE (menus.getPopupMenuFont().getTypefacePtr()->getName().startsWith ("Josefin Sans"));
    juce::TextButton button;
    // A button 20 high gets text of height 10, while one 40 high gets 14, the height of Glass's
    // menu font, rather than twice as much.
    EXPECT_FLOAT_EQ (menus.getTextButtonFont (button, 20).getHeight(), 10.0f);
    EXPECT_FLOAT_EQ (menus.getTextButtonFont (button, 40).getHeight(), 14.0f);
}

// Draws each header through the MenuLook and again directly in the expected face, then counts
// differing pixels. Both use the same ink on the same panel colour, so a difference comes from the
// lettering.
TEST_F (MirrorLooksTest, MenuHeadersAreDrawnInEachLooksMenuFace)
{
    struct Case
    {
        int look;
        const char* face;
        float height, kerning;
    };
    // Ink and Signal set their menus in IBM Plex Mono, Glass in Josefin Sans.
    const Case cases[] = { { 0, "IBMPlexMonoRegular_ttf", 13.0f, 0.0f },
                           { 1, "JosefinSansRegular_ttf", 14.0f, 0.06f },
                           { 2, "IBMPlexMonoRegular_ttf", 13.0f, 0.0f } };
    const auto themes = makeThemes ({});

    for (const auto& c : cases)
    {
        for (const auto* header : { "Factory", "Yours", "Look", "Modulation" })
        {
            SCOPED_TRACE (juce::String (c.look) + " " + header);
            const auto& look = themes->get (c.look);
            MenuLook menus;
            menus.applyLook (look);

            const auto drawn = tolvane::testing::drawnHeader (menus, header, look.panel);
            // Built from the table above and not from look.menuFont, so a wrong font in the look
            // shows up as well.
            const auto face = makeFont (makeHouseTypeface (c.face), c.height, c.kerning);
            const auto inFace = tolvane::testing::textWhereHeadersGo (face, look.inkDim, header, look.panel);
            // What JUCE 7 itself draws: the menu font bolded, which loses the embedded face.
            const auto bolded = tolvane::testing::textWhereHeadersGo (face.boldened(), look.inkDim, header, look.panel);

            // Keeps the next check meaningful: a header drawn in the bolded font would differ from
            // the expected one by more than 40 pixels, far over the 4 allowed.
            ASSERT_GT (tolvane::testing::differingPixels (inFace, bolded), 40) << "the two faces must be told apart";
            EXPECT_LE (tolvane::testing::differingPixels (drawn, inFace), 4);
        }
    }
}
