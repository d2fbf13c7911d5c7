/*
 * Checks what the editor draws from: embedded files looked up by name, three colour looks, nine
 * shared fonts and the menu look built on them. The selected look is the global
 * theme::currentLook, which a test sets directly or through useLookOf and which MenuLook turns
 * into colours, so it has to be set before a MenuLook is built or refreshed. No test body restores
 * it, so a test that reads it sets it first. The font tests compare drawn outlines or pixels with
 * a reference typeface made from the same embedded bytes.
 */
#include "plugins/quenbry/editor/MenuLook.h"
#include "plugins/quenbry/editor/Theme.h"
#include "plugins/quenbry/editor/Tips.h"
#include "plugins/quenbry/editor/tests/EditorTestSupport.h"
#include "shared/testing/HeaderChecks.h"

#include <gtest/gtest.h>

using namespace qnby;

namespace
{
// GuiFirst is the first base, so it is constructed before ::testing::Test and destroyed after it.
struct ThemeTest : tolvane::testing::GuiFirst, ::testing::Test
{
};

const char* const fontResources[] = { "DisplayItalic_ttf", "MonoRegular_ttf", "MonoSemiBold_ttf", "SansRegular_ttf",
                                      "SansSemiBold_ttf" };

// The outline a font draws for one character, as text is drawn.
juce::Rectangle<float> drawnBounds (const juce::Font& font, juce::juce_wchar character)
{
    // The baseline starts at the origin for each font, so two results can be compared directly. A
    // glyph without an outline gives an empty rectangle.
    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText (font, juce::String::charToString (character), 0.0f, 0.0f);
    juce::Path path;
    arrangement.createPath (path);
    return path.getBounds();
}

// JUCE's own typeface of the same bytes, which draws what the font lacks as its empty glyph.
juce::Typeface::Ptr juceTypefaceOf (const char* resource)
{
    int size = 0;
    const auto* data = theme::getNamedResource (resource, size);
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

} // namespace

TEST_F (ThemeTest, TheSevenResourcesAnswerByName)
{
    for (const auto* name : fontResources)
    {
        int size = 0;
        const auto* data = theme::getNamedResource (name, size);
        // This has to stop the test, because the bytes go straight into loadTypeface below.
        ASSERT_NE (data, nullptr) << name;
        EXPECT_GT (size, 10000) << name;
        EXPECT_NE (theme::loadTypeface (data, (size_t) size), nullptr) << name;
    }

    int pdfSize = 0;
    const auto* pdf = theme::getNamedResource ("QuenbryManual_pdf", pdfSize);
    ASSERT_NE (pdf, nullptr);
    EXPECT_EQ (juce::String (pdf, 4), "%PDF");

    int jsonSize = 0;
    const auto* json = theme::getNamedResource ("manualpages_json", jsonSize);
    ASSERT_NE (json, nullptr);
    // The length is passed along, so parsing does not rely on a terminator after the embedded
    // bytes.
    EXPECT_EQ (tips::parseManualPages (juce::String::fromUTF8 (json, jsonSize)).size(), 23u);
}

TEST_F (ThemeTest, UnknownResourceNamesGiveNothing)
{
    // The cast gives the list a single element type; a bare nullptr would have a type of its own
    // and not compile here.
    for (const char* name : { "", static_cast<const char*> (nullptr), "nope", "FrauncesItalic_ttf" })
    {
        // Starting at 99 proves that a failed lookup writes the size, since an untouched variable
        // would not read 0.
        int size = 99;
        EXPECT_EQ (theme::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST_F (ThemeTest, LooksOutsideTheRangeDrawAsTheNearestLook)
{
    for (int entry = 0; entry < 9; ++entry)
    {
        // Look -1 is raised to 0 and look 7 lowered to 2, compared over nine palette entries.
        EXPECT_EQ (theme::palette (-1)[entry], theme::palette (0)[entry]);
        EXPECT_EQ (theme::palette (7)[entry], theme::palette (2)[entry]);
    }
    EXPECT_EQ (theme::palette (0)[0].getARGB(), 0xFFEFE9DEu);
    EXPECT_EQ (theme::palette (1)[7].getARGB(), 0xFF0E0D12u);
    EXPECT_EQ (theme::palette (2)[4].getARGB(), 0xFFDCE6F5u);
}

TEST_F (ThemeTest, AComponentTakesTheLookOfItsNearestMarkedAncestor)
{
    juce::Component window, panel, control, detached;
    window.addChildComponent (panel);
    panel.addChildComponent (control);
    window.getProperties().set ("qnbyLook", 2);

    theme::currentLook = 0;
    // Neither control nor panel is marked yet, so the search climbs to window and finds 2.
    theme::useLookOf (&control);
    EXPECT_EQ (theme::currentLook.load(), 2);

    // Without a mark on the component or above it, the current look stays. The value 1 differs
    // from both earlier ones, so a reset or a leftover would show.
    theme::currentLook = 1;
    theme::useLookOf (&detached);
    EXPECT_EQ (theme::currentLook.load(), 1);

    // The nearer mark now wins over the window's 2. It also shows that 0 counts as a real mark,
    // not as an absent one.
    panel.getProperties().set ("qnbyLook", 0);
    theme::useLookOf (&control);
    EXPECT_EQ (theme::currentLook.load(), 0);
}

TEST_F (ThemeTest, HoldersShareOneFontSetUntilTheLastGoes)
{
    // A weak pointer watches the set without keeping it alive. The check after the block holds
    // only if nothing outside this test still has the fonts.
    std::weak_ptr<theme::Fonts> first;
    {
        auto a = theme::getSharedFonts();
        auto b = theme::getSharedFonts();
        EXPECT_EQ (a.get(), b.get());
        first = a;
    }
    EXPECT_TRUE (first.expired());

    auto fresh = theme::getSharedFonts();
    EXPECT_NE (fresh, nullptr);
    EXPECT_TRUE (first.expired());
}

TEST_F (ThemeTest, NineFontsOfTheTable)
{
    struct Expected
    {
        float height, kerning;
    };
    // Kerning is a fraction of the font height, so 0.08 at height 10 adds 0.8 units after each
    // character.
    const Expected expected[] = { { 34, 0 }, { 17, 0 }, { 12, 0 }, { 28, 0 }, { 19, 0 },
                                  { 10, 0.08f }, { 12, 0 }, { 11, 0 }, { 13.5f, 0 } };
    const auto fonts = theme::getSharedFonts();
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_FLOAT_EQ ((*fonts)[i].getHeight(), expected[i].height) << i;
        EXPECT_FLOAT_EQ ((*fonts)[i].getExtraKerningFactor(), expected[i].kerning) << i;
    }
}

TEST_F (ThemeTest, FontsDrawTheirOwnLettersAndBorrowWhatTheyLack)
{
    const auto fonts = theme::getSharedFonts();
    struct Case
    {
        int font;
        const char* resource;
    };
    for (const auto& c : { Case { 0, "DisplayItalic_ttf" }, Case { 7, "MonoRegular_ttf" }, Case { 8, "SansRegular_ttf" } })
    {
        const auto& font = (*fonts)[c.font];
        const auto juceOwn = juceTypefaceOf (c.resource);
        ASSERT_NE (juceOwn, nullptr);
        // Height and kerning are copied from the font under test, leaving the typeface as the only
        // possible difference between the outlines.
        const auto reference = juce::Font (juceOwn).withHeight (font.getHeight()).withExtraKerningFactor (font.getExtraKerningFactor());

        const auto a = drawnBounds (font, 'A');
        const auto expected = drawnBounds (reference, 'A');
        EXPECT_FALSE (a.isEmpty()) << c.resource;
        EXPECT_NEAR (a.getWidth(), expected.getWidth(), 1.0e-2f) << c.resource;
        EXPECT_NEAR (a.getHeight(), expected.getHeight(), 1.0e-2f) << c.resource;

        // Greek is in none of the three files.
        for (const auto character : { (juce::juce_wchar) 0x0394, (juce::juce_wchar) 0x03A9 })
        {
            const auto borrowed = drawnBounds (font, character);
            const auto missing = drawnBounds (reference, character);
            // Being non-empty is not enough, because a font's empty glyph may itself be a drawn
            // box. The outline must also differ from what the reference draws for the same
            // character.
            EXPECT_FALSE (borrowed.isEmpty()) << c.resource << " " << (int) character;
            EXPECT_FALSE (borrowed == missing) << c.resource << " " << (int) character;
        }
    }
}

TEST_F (ThemeTest, MenusTakeTheLookAndOpenInsideThePluginWindow)
{
    // Set before the constructor runs, because the colours are read below without a refresh.
    theme::currentLook = 1;
    theme::MenuLook look;
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xFF1B1A21u);
    EXPECT_EQ (look.findColour (juce::PopupMenu::textColourId).getARGB(), 0xFFE9E4D8u);
    EXPECT_EQ (look.findColour (juce::PopupMenu::headerTextColourId).getARGB(), 0xFF8D8778u);
    // The highlighted row swaps the pair: its background is the normal text colour, and its text
    // the normal background.
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xFFE9E4D8u);
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xFF1B1A21u);

    theme::currentLook = 0;
    look.refreshColours();
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xFFF4EFE6u);

    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 13.0f);

    juce::Component window, target;
    window.addChildComponent (target);
    // The menu's parent is the window around the target, not the target itself. Without a target
    // there is no parent.
    EXPECT_EQ (look.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&target)), &window);
    EXPECT_EQ (look.getParentComponentForMenuOptions (juce::PopupMenu::Options()), nullptr);
}

TEST_F (ThemeTest, MenuHeadersAreDrawnInTheMenuMonoInEachLook)
{
    int size = 0;
    const auto* data = theme::getNamedResource ("MonoRegular_ttf", size);
    ASSERT_NE (data, nullptr);
    // 13 is the height of the menu font, so the reference text has the same size as a drawn
    // header.
    const auto mono = theme::makeFont (theme::loadTypeface (data, (size_t) size), 13.0f);
    // The middle dot is two UTF-8 bytes, so the string must be decoded as UTF-8 rather than built
    // from plain characters.
    const auto freeze = juce::String::fromUTF8 ("FREEZE \xc2\xb7 CC 7");

    for (int look = 0; look < theme::numLooks; ++look)
    {
        for (const auto& header : { freeze, juce::String ("MIX") })
        {
            SCOPED_TRACE (juce::String (look) + " " + header);
            juce::Component window;
            window.getProperties().set ("qnbyLook", look);
            // This selects the look through the window's mark, so it has to come before the
            // MenuLook below.
            theme::useLookOf (&window);
            theme::MenuLook menus;
            menus.refreshColours();

            const auto& p = theme::palette (look);
            const auto drawn = tolvane::testing::drawnHeader (menus, header, p[1]);
            const auto inMono = tolvane::testing::textWhereHeadersGo (mono, p[5], header, p[1]);
            // What JUCE 7 itself draws: the menu font bolded, which loses the embedded face.
            const auto bolded = tolvane::testing::textWhereHeadersGo (mono.boldened(), p[5], header, p[1]);

            // This guards the next check. A header in the bolded face would differ from inMono by
            // more than 40 pixels, far over the 4 allowed, so the two outcomes cannot be confused.
            ASSERT_GT (tolvane::testing::differingPixels (inMono, bolded), 40) << "the two faces must be told apart";
            EXPECT_LE (tolvane::testing::differingPixels (drawn, inMono), 4);
        }
    }
}
