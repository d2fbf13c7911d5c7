/*
 * Draws parts of a theme into small off-screen images and checks sampled pixels, fonts and colours
 * against numbers worked out by hand. Every test calls ensureGui before it fetches or builds a
 * theme. The sharing and font tests go through getSharedTheme, while the drawing and look tests
 * build a Riso of their own. Where pixels are read back, the Graphics object lives in an inner
 * scope, so it has finished with the image before the checks start.
 */
#include "plugins/gattery/editor/Look.h"
#include "plugins/gattery/editor/Riso.h"
#include "plugins/gattery/editor/tests/EditorTestSupport.h"
#include "shared/fonts/EmbeddedTypeface.h"

#include <gtest/gtest.h>

using gtry::theme::Riso;
using tolvane::testing::samePixels;

namespace
{
// The image is created without clearing its memory, so the white fill is what makes its content
// defined. RGB has no alpha, which leaves brightness as the measure of ink.
juce::Image whiteCanvas (int w, int h)
{
    juce::Image image (juce::Image::RGB, w, h, false);
    image.clear (image.getBounds(), juce::Colours::white);
    return image;
}

// Anything darker than mid grey counts as ink, so a faint antialiased edge on white still reads as
// a gap.
bool isInked (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getBrightness() < 0.5f; }
} // namespace

TEST (RisoTheme, OneThemePerModuleWhileHeldThenANewOneWithTheSameGrain)
{
    gatterytest::ensureGui();

    // A weak pointer watches the theme without keeping it alive; a shared one here would make the
    // expiry check below fail.
    std::weak_ptr<Riso> first;
    juce::Image firstGrain;
    {
        auto a = gtry::theme::getSharedTheme();
        auto b = gtry::theme::getSharedTheme();
        ASSERT_EQ (a.get(), b.get());
        first = a;
        // A juce::Image is a handle to shared pixels, so a deep copy is needed to compare against
        // data the old theme cannot touch.
        firstGrain = a->grain.createCopy();
    }
    EXPECT_TRUE (first.expired());

    auto again = gtry::theme::getSharedTheme();
    EXPECT_TRUE (samePixels (firstGrain, again->grain));

    // Looks at every fourth pixel in both directions, one in sixteen, and counts those with any
    // alpha at all.
    int marked = 0;
    for (int y = 0; y < Riso::grainSize; y += 4)
        for (int x = 0; x < Riso::grainSize; x += 4)
            marked += again->grain.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (marked, 200); // 9300 shapes leave a visible speckle, not an empty sheet
}

TEST (RisoTheme, FontsComeFromTheEmbeddedFacesAtTheirSizes)
{
    gatterytest::ensureGui();
    auto theme = gtry::theme::getSharedTheme();

    // The font member is a reference into the theme, so the theme pointer must stay held for as
    // long as the cases are used.
    struct Case { const char* name; const juce::Font& font; const char* family; const char* style; float height, kerning; };
    const Case cases[] = {
        { "title", theme->titleFont, "Fraunces", "Italic", 40.0f, 0.0f },
        { "small", theme->smallFont, "Fraunces", "Italic", 12.0f, 0.0f },
        { "help", theme->helpFont, "Fraunces", "Italic", 19.0f, 0.0f },
        { "label", theme->labelFont, "IBM Plex Mono", "Regular", 10.0f, 0.1f },
        { "value", theme->valueFont, "IBM Plex Mono", "SemiBold", 12.0f, 0.0f },
        { "tag", theme->tagFont, "IBM Plex Mono", "Regular", 9.5f, 0.32f },
        { "preset", theme->presetFont, "IBM Plex Mono", "SemiBold", 12.0f, 0.12f },
        { "menu", theme->menuFont, "IBM Plex Mono", "Regular", 13.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto typeface = c.font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        // The files name their weight in the family ("IBM Plex Mono SemiBold", "Regular") or the style.
        const auto described = typeface->getName() + " " + typeface->getStyle();
        EXPECT_TRUE (typeface->getName().startsWith (c.family)) << described;
        // Dropping spaces and hyphens on the face's side lets "Semi Bold" and "Semi-Bold" both
        // match "SemiBold".
        EXPECT_TRUE (described.removeCharacters (" -").containsIgnoreCase (c.style)) << described;
        // A face described as "IBM Plex Mono SemiBold Regular" would pass the check above, so the
        // regular cases must also rule out the heavier weight.
        if (juce::String (c.style) == "Regular")
        {
            EXPECT_FALSE (described.containsIgnoreCase ("semibold")) << described;
        }
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
        EXPECT_FLOAT_EQ (c.font.getExtraKerningFactor(), c.kerning);
        // The volume's "−∞ dB" is printed in the mono faces, never with a system sans sign.
        if (juce::String (c.family) == "IBM Plex Mono")
        {
            EXPECT_TRUE (tolvane::fonts::drawsItself (*typeface, 0x221E)) << described;
        }
    }
}

TEST (RisoTheme, HalftoneGridDotSizesAndEmptyAreas)
{
    gatterytest::ensureGui();
    Riso theme;

    // An unrotated grid of pitch 10 centred on (20, 20): dots at 0, 10, 20, 30 on each axis.
    std::vector<juce::Point<float>> visited;
    auto canvas = whiteCanvas (40, 40);
    {
        // Pitch 10 and angle 0 keep the dot centres on whole pixels. The callback both records
        // where it is asked for a density and answers with full density.
        juce::Graphics g (canvas);
        theme.drawHalftone (g, { 0.0f, 0.0f, 40.0f, 40.0f }, juce::Colours::black, 10.0f, 0.0f,
                            [&visited] (float x, float y)
                            {
                                visited.push_back ({ x, y });
                                return 1.0f;
                            });
    }
    // Four positions on each of two axes give 16 calls, so a dot centred on the far edge at 40 is
    // not asked for, nor is any dot asked for twice.
    ASSERT_EQ (visited.size(), 16u);
    for (const auto& p : visited)
    {
        EXPECT_NEAR (std::fmod (p.x, 10.0f), 0.0f, 1.0e-4f);
        EXPECT_NEAR (std::fmod (p.y, 10.0f), 0.0f, 1.0e-4f);
    }

    // Full density: radius 0.56 of the pitch, so neighbours (20,20) and (30,20) meet between them.
    EXPECT_TRUE (isInked (canvas, 25, 20));
    EXPECT_TRUE (isInked (canvas, 20, 20));

    // Pixel (20, 20) is a dot centre and (25, 20) lies halfway to the next one, 5 pixels from
    // both. The gap is inked only when the radius reaches about half the pitch.
    struct Case { const char* name; float density; bool centreInked, gapInked; };
    const Case cases[] = {
        { "beyond full is full", 3.0f, true, true },
        { "half density leaves gaps", 0.5f, true, false },
        { "at the threshold nothing", 0.02f, false, false },
        { "negative nothing", -1.0f, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto image = whiteCanvas (40, 40);
        {
            juce::Graphics g (image);
            theme.drawHalftone (g, { 0.0f, 0.0f, 40.0f, 40.0f }, juce::Colours::black, 10.0f, 0.0f,
                                [&c] (float, float) { return c.density; });
        }
        EXPECT_EQ (isInked (image, 20, 20), c.centreInked);
        EXPECT_EQ (isInked (image, 25, 20), c.gapInked);
    }

    // An area without width or height must return before it asks for a density. The callback
    // counts the call and then yields full density, so a stray dot would show up in the pixels as
    // well as in the count.
    int calls = 0;
    auto untouched = whiteCanvas (40, 40);
    {
        juce::Graphics g (untouched);
        theme.drawHalftone (g, { 20.0f, 20.0f, 0.0f, 0.0f }, juce::Colours::black, 10.0f, 0.3f,
                            [&calls] (float, float) { return ++calls, 1.0f; });
    }
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (samePixels (untouched, whiteCanvas (40, 40)));
}

TEST (RisoTheme, GrainTilesFromTheAreaCornerRoundedDownTo512)
{
    gatterytest::ensureGui();
    Riso theme;

    // The canvas starts fully transparent, so after drawing, its alpha can be compared directly
    // with that of the grain sheet.
    juce::Image canvas (juce::Image::ARGB, 800, 200, true);
    {
        juce::Graphics g (canvas);
        const juce::Rectangle<int> area (600, 10, 100, 100);
        g.reduceClipRegion (area);
        theme.drawGrain (g, area);
    }

    // The tile starts at x 512, not at the area's own left edge.
    int compared = 0, differing = 0;
    for (int y = 10; y < 110; y += 3)
        for (int x = 600; x < 700; x += 3)
        {
            // The area's corner (600, 10) rounds down to (512, 0), so canvas x 600 shows grain
            // column 88 and y needs no shift. Starting at the area's own corner would show column
            // 0 there instead.
            const auto drawn = canvas.getPixelAt (x, y), source = theme.grain.getPixelAt (x - 512, y);
            ++compared;
            // A difference of up to 2 alpha levels is allowed for rounding while blending.
            differing += std::abs ((int) drawn.getAlpha() - (int) source.getAlpha()) > 2 ? 1 : 0;
        }
    EXPECT_EQ (differing, 0) << "of " << compared;
    // Pixel 590 is inside the tile that begins at 512 but left of the area, so it stays empty only
    // if drawing is held to the area.
    EXPECT_EQ (canvas.getPixelAt (590, 50).getAlpha(), 0); // outside the clip
}

TEST (RisoLook, MenusAndButtonsPrintWithTheTheme)
{
    gatterytest::ensureGui();
    Riso theme;
    // The look is given the theme by reference, so the theme is declared first and destroyed last.
    gtry::ui::Look look (theme);

    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), theme.paper);
    EXPECT_EQ (look.findColour (juce::PopupMenu::headerTextColourId), theme.blue);
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0x40F15060u);
    EXPECT_EQ (look.getPopupMenuFont().getTypefacePtr(), theme.menuFont.getTypefacePtr());

    juce::TextButton button;
    struct Case { int buttonHeight; float fontHeight; };
    // The font is 0.48 of the button height, up to a limit of 13. A height of 20 gives 9.6 and 27
    // gives 12.96, just under the limit, while 40 would give 19.2 and is held at 13.
    for (const auto& c : { Case { 20, 9.6f }, Case { 27, 12.96f }, Case { 40, 13.0f } })
    {
        SCOPED_TRACE (c.buttonHeight);
        const auto font = look.getTextButtonFont (button, c.buttonHeight);
        EXPECT_NEAR (font.getHeight(), c.fontHeight, 1.0e-4f);
        EXPECT_EQ (font.getTypefacePtr(), theme.valueFont.getTypefacePtr());
    }
}
