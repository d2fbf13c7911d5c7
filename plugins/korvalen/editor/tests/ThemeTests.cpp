/*
 * Checks the editor's typefaces, drawing helpers and popup look by reading glyph outlines and
 * paths or by rendering into small images. The results are compared with a reference: the embedded
 * font read without fallback, JUCE's own drawing, or fixed colours and coordinates. Tests that
 * need the fonts hold the shared set only for their own duration; the sharing test relies on this,
 * since it expects the set to expire as soon as its own holders go.
 */
#include "plugins/korvalen/editor/Look.h"
#include "plugins/korvalen/editor/Theme.h"

#include "shared/fonts/EmbeddedTypeface.h"
#include "shared/testing/GuiTestSupport.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

namespace
{
using namespace krvn;

// The character code is passed as the glyph number, so this suits only typefaces that number their
// glyphs by character.
juce::Path outlineOf (const juce::Typeface::Ptr& typeface, juce::juce_wchar c)
{
    juce::Path path;
    typeface->getOutlineForGlyph ((int) c, path);
    return path;
}

// The font's own outline, read with JUCE's plain loader (no fallback in between).
juce::Path ownOutlineOf (const char* resource, juce::juce_wchar c)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resource, size);
    auto plain = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    return outlineOf (plain, c);
}

bool sameOutline (const juce::Path& a, const juce::Path& b)
{
    // The text form spells out the path's commands and coordinates; two empty paths also count as
    // the same.
    return a.toString() == b.toString();
}

// Bases are built in the order listed, so GuiFirst is in place before the gtest part and is
// destroyed after it.
struct ThemeTest : tolvane::testing::GuiFirst, ::testing::Test
{
};

TEST_F (ThemeTest, EachWeightKeepsItsOwnGlyphsAndBorrowsTheMissingOnesAtCapitalHeight)
{
    const auto riso = theme::getSharedRiso();
    const std::vector<std::pair<juce::Typeface::Ptr, const char*>> faces {
        { riso->book, "Jost400Book_ttf" }, { riso->medium, "Jost500Medium_ttf" }, { riso->semi, "Jost600Semi_ttf" }
    };

    for (const auto& [face, resource] : faces)
    {
        SCOPED_TRACE (resource);
        ASSERT_NE (face, nullptr);

        for (auto c : { (juce::juce_wchar) 'A', (juce::juce_wchar) 0x00b7, (juce::juce_wchar) 0x2212,
                        (juce::juce_wchar) 0x2013, (juce::juce_wchar) 0x2014, (juce::juce_wchar) 0x2026 })
        {
            const auto own = ownOutlineOf (resource, c);
            // Without this check a glyph missing on both sides would pass the comparison below, as
            // two empty outlines are equal.
            EXPECT_FALSE (own.isEmpty()) << (int) c;
            EXPECT_TRUE (sameOutline (outlineOf (face, c), own)) << (int) c;
        }

        for (auto c : { (juce::juce_wchar) 0x2192, (juce::juce_wchar) 0x2194, (juce::juce_wchar) 0x0416 })
        {
            // First proves that the glyph really is missing from the resource, so that a non-empty
            // outline from the face can only have been borrowed.
            EXPECT_TRUE (ownOutlineOf (resource, c).isEmpty()) << "Jost itself lacks " << (int) c;
            EXPECT_FALSE (outlineOf (face, c).isEmpty()) << (int) c;
            // The arrows of "in → out" and "Filter ↔ Echo" are drawn in Jost's proportions, never the system's.
            EXPECT_EQ (tolvane::fonts::drawsItself (*face, c), c != 0x0416) << (int) c;
        }

        // Cyrillic En (0x041d) has the shape of a Latin H, so their heights can be compared
        // directly. The tolerance is a share of the height and so holds in whatever units the
        // outlines use: for an H 0.7 high it is 0.035.
        const auto latinH = outlineOf (face, 'H').getBounds().getHeight();
        const auto cyrillicEn = outlineOf (face, 0x041d).getBounds().getHeight();
        EXPECT_NEAR (cyrillicEn, latinH, latinH * 0.05f);
    }
}

TEST_F (ThemeTest, AResourceThatIsNotThereGivesNoTypefaceAndTheFontStillWorks)
{
    EXPECT_EQ (theme::loadResourceTypeface ("Jost700Bold_ttf"), nullptr);
    // The length 10 covers exactly the characters of the text, without its terminating zero.
    EXPECT_EQ (theme::loadTypeface ("not a font", 10), nullptr);

    const auto fallback = theme::font (nullptr, 14.0f, 0.1f);
    EXPECT_GT (fallback.getHeight(), 0.0f);
    EXPECT_FLOAT_EQ (fallback.getExtraKerningFactor(), 0.1f);
}

TEST_F (ThemeTest, OpenEditorsShareOneRisoAndANewOneFollowsTheLastClose)
{
    // A weak pointer sees the set go without keeping it alive. Comparing addresses would prove
    // nothing, because a new set may be allocated where the old one was.
    std::weak_ptr<theme::Riso> first;
    {
        const auto a = theme::getSharedRiso();
        const auto b = theme::getSharedRiso();
        EXPECT_EQ (a.get(), b.get());
        first = a;
    }
    EXPECT_TRUE (first.expired());

    const auto later = theme::getSharedRiso();
    EXPECT_NE (later, nullptr);
    // The old pointer stays expired, so the later set is a new object and not the first one
    // brought back.
    EXPECT_TRUE (first.expired());
}

TEST_F (ThemeTest, ModuleNumbersWrapOntoTheEightAccents)
{
    // Numbers wrap by eight, so 9 lands on the same accent as 1; 0 has an accent of its own.
    EXPECT_EQ (ui::moduleColour (9).getARGB(), 0xffb5652au);
    EXPECT_EQ (ui::moduleColour (1).getARGB(), 0xffb5652au);
    EXPECT_EQ (ui::moduleColour (0).getARGB(), 0xffc08a2bu);
    EXPECT_EQ (ui::moduleColour (7).getARGB(), 0xff6b7f86u);
}

// Mean x of the pixels weighted by alpha, which resolves shifts smaller than a pixel: alpha 1 at x
// = 10 and 0.5 at x = 13 give (10 + 6.5) / 1.5 = 11. A blank image gives 0 / 0, a NaN that fails
// any EXPECT_NEAR.
double inkCentreX (const juce::Image& image)
{
    double sum = 0.0, weighted = 0.0;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto a = image.getPixelAt (x, y).getFloatAlpha();
            sum += a;
            weighted += a * x;
        }
    return weighted / sum;
}

TEST_F (ThemeTest, TrackedTextMovesByItsTrailingSpaceOnlyWhenNotLeftAligned)
{
    // A ten-pixel font with kerning 0.1 leaves one pixel of space after the last letter.
    const auto draw = [] (juce::Justification justification, bool tracked)
    {
        juce::Image image (juce::Image::ARGB, 200, 40, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        g.setFont (juce::Font (10.0f).withExtraKerningFactor (0.1f));
        const juce::Rectangle<float> area (0.0f, 0.0f, 200.0f, 40.0f);
        if (tracked)
            theme::drawTrackedText (g, "IIII", area, justification);
        else
            g.drawText ("IIII", area, justification, false);
        return image;
    };

    // Plain drawing counts the trailing pixel as part of the text, so the ink sits half a pixel
    // too far left when centred and a whole pixel when right-aligned. The shift is what the
    // tracked version adds to make up for it.
    const std::vector<std::pair<int, double>> cases { { juce::Justification::centredLeft, 0.0 },
                                                      { juce::Justification::centred, 0.5 },
                                                      { juce::Justification::centredRight, 1.0 } };
    for (const auto& [justification, shift] : cases)
        EXPECT_NEAR (inkCentreX (draw (justification, true)) - inkCentreX (draw (justification, false)), shift, 0.05)
            << justification;
}

TEST_F (ThemeTest, KeysOfNoSizeDrawNothingAndDoNotFail)
{
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);
    theme::drawKey (g, { 2.0f, 2.0f, 0.5f, 0.0f }, false, true, 5.0f);
    theme::drawKey (g, { 2.0f, 2.0f, 0.0f, 0.5f }, true, false, 5.0f);
    theme::drawWell (g, { 2.0f, 2.0f, 0.0f, 0.0f }, 3.0f);
    // There is nothing to compare: the test passes if the calls above return.
    SUCCEED();
}

TEST_F (ThemeTest, SmoothPathPassesThroughEveryPoint)
{
    // A curve needs two points; none or one gives an empty path.
    EXPECT_TRUE (theme::makeSmoothPath ({}).isEmpty());
    EXPECT_TRUE (theme::makeSmoothPath ({ { 1.0f, 1.0f } }).isEmpty());

    const std::vector<juce::Point<float>> points { { 0.0f, 0.0f }, { 10.0f, 10.0f }, { 20.0f, 0.0f }, { 30.0f, 5.0f } };
    const auto path = theme::makeSmoothPath (points);

    // Endpoints of each cubic are the given points; the first tangent leans toward the second point
    // by a sixth of the way (p0 + (p1 - p0) / 6).
    juce::Path::Iterator it (path);
    std::vector<juce::Point<float>> ends, firstControls;
    // In a cubic, x1 and y1 are the first control point and x3 and y3 the end, so the start of the
    // subpath plus the end of each cubic should give back the input points.
    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            ends.push_back ({ it.x1, it.y1 });
        else if (it.elementType == juce::Path::Iterator::cubicTo)
        {
            ends.push_back ({ it.x3, it.y3 });
            firstControls.push_back ({ it.x1, it.y1 });
        }
    }
    // Stops the test here on a wrong count, before the loop indexes ends by the size of points.
    ASSERT_EQ (ends.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ (ends[i], points[i]);
    EXPECT_NEAR (firstControls[0].x, 10.0f / 6.0f, 1e-4f);
    // An inner tangent follows the line between the two neighbours: p1 + (p2 - p0) / 6 gives x =
    // 10 + (20 - 0) / 6 = 13.33 and y = 10 + (0 - 0) / 6 = 10.
    EXPECT_NEAR (firstControls[1].x, 10.0f + 20.0f / 6.0f, 1e-4f);
    EXPECT_NEAR (firstControls[1].y, 10.0f, 1e-4f);
}

TEST_F (ThemeTest, PopupsArePaperFramedByARuleLine)
{
    const auto riso = theme::getSharedRiso();
    ui::Look look (riso.get());

    juce::Image image (juce::Image::ARGB, 40, 30, true);
    {
        // The Graphics ends with this block, so whatever its context finishes on destruction is in
        // the image before the pixels are read.
        juce::Graphics g (image);
        look.drawPopupMenuBackground (g, 40, 30);
    }
    EXPECT_EQ (image.getPixelAt (0, 15).getARGB(), theme::rule);
    EXPECT_EQ (image.getPixelAt (39, 29).getARGB(), theme::rule);
    EXPECT_EQ (image.getPixelAt (20, 15).getARGB(), theme::paper);
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), theme::ink);
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), theme::paper);

    const auto itemFont = look.getPopupMenuFont();
    EXPECT_EQ (itemFont.getTypefacePtr(), riso->book);
    EXPECT_NEAR (itemFont.getHeightInPoints(), 14.0f, 0.01f);
}
TEST_F (ThemeTest, PopupHeadersKeepTheEmbeddedSemiWeight)
{
    const auto riso = theme::getSharedRiso();
    ui::Look look (riso.get());
    juce::LookAndFeel_V4 plain;
    const auto header = juce::String::fromUTF8 ("Morph (A \xe2\x86\x92 B)");

    const auto draw = [&] (std::function<void (juce::Graphics&)> paint)
    {
        juce::Image image (juce::Image::ARGB, 200, 30, true);
        juce::Graphics g (image);
        paint (g);
        return image;
    };
    const auto inked = [] (const juce::Image& image)
    {
        // Alpha above 100 of 255 leaves out the faint edge pixels, so the count follows the body
        // of the letters and changes with their weight.
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getAlpha() > 100 ? 1 : 0;
        return count;
    };

    const juce::Rectangle<int> row (0, 0, 200, 30);
    const auto ours = draw ([&] (juce::Graphics& g) { look.drawPopupMenuSectionHeaderWithOptions (g, row, header, {}); });
    // The reference draws the same text by hand in the semi face, in a box from x = 12 to 196
    // whose bottom edge is at 24 of the row's 30 pixels.
    const auto semi = draw ([&] (juce::Graphics& g)
    {
        g.setFont (theme::font (riso->semi, 14.0f));
        g.setColour (juce::Colour (theme::inkSoft));
        g.drawFittedText (header, 12, 0, 184, 24, juce::Justification::bottomLeft, 1);
    });
    const auto system = draw ([&] (juce::Graphics& g) { plain.drawPopupMenuSectionHeaderWithOptions (g, row, header, {}); });

    // Rules out blank images, whose counts would also be equal in the next check.
    EXPECT_GT (inked (ours), 50);
    EXPECT_EQ (inked (ours), inked (semi));
    EXPECT_EQ (ours.getPixelAt (20, 15), semi.getPixelAt (20, 15));
    // The stock look draws the same header in its own font; a different count shows that the
    // embedded face was not replaced by it.
    EXPECT_NE (inked (ours), inked (system));
    EXPECT_EQ (look.findColour (juce::PopupMenu::headerTextColourId).getARGB(), theme::inkSoft);
}
} // namespace
