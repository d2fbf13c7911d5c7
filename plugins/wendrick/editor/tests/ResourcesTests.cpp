/*
 * Checks the embedded manual and fonts from the raw bytes up to the fonts JUCE draws with. The
 * first two tests need only BinaryData's lookup and tables. The last two create typefaces, so they
 * call ensureGui first, and they compare typeface pointers to show that the same cached faces are
 * handed out by each route.
 */
#include "plugins/wendrick/editor/WendrickLookAndFeel.h"
#include "plugins/wendrick/editor/tests/EditorTestSupport.h"
#include "shared/decks/UiFont.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

TEST (Resources, LookUpByNameOnly)
{
    struct Case
    {
        const char* name;
        const char* expectedStart;
    };
    const Case cases[] = {
        { "WendrickManual_pdf", "%PDF" },
        { "LatoRegular_ttf", "\x00\x01\x00\x00" },
        { "LatoBold_ttf", "\x00\x01\x00\x00" },
        { "Lato-Bold.ttf", nullptr }, // a stored file name is no resource name
        { "latobold_ttf", nullptr },
        { "", nullptr },
    };

    for (const auto& c : cases)
    {
        // Starts at a value no lookup would report, so the zero expected for an unknown name must
        // have been written by the lookup itself.
        int size = -1;
        const auto* data = BinaryData::getNamedResource (c.name, size);

        if (c.expectedStart == nullptr)
        {
            EXPECT_EQ (data, nullptr) << c.name;
            EXPECT_EQ (size, 0) << c.name;
            continue;
        }

        ASSERT_NE (data, nullptr) << c.name;
        EXPECT_GT (size, 1000) << c.name;
        // Compared as four raw bytes, because the font signatures begin with a zero byte and would
        // be empty as C strings.
        EXPECT_EQ (std::memcmp (data, c.expectedStart, 4), 0) << c.name;
    }

    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (Resources, TheManualIsACompletePdf)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("WendrickManual_pdf", size);
    ASSERT_NE (data, nullptr);
    // The end marker is looked for within the last 16 bytes, which leaves room for a line ending
    // after it. A file cut short would lack it.
    const juce::String tail (data + size - 16, 16);
    EXPECT_TRUE (tail.contains ("%%EOF"));
    EXPECT_EQ (juce::String (BinaryData::originalFilenames[0]), "Wendrick-Manual.pdf");
    EXPECT_EQ (juce::String (BinaryData::namedResourceList[1]), "LatoRegular_ttf");
    EXPECT_EQ (juce::String (BinaryData::namedResourceList[2]), "LatoBold_ttf");
    EXPECT_EQ (BinaryData::namedResourceListSize, 3);
}

TEST (Resources, FontsLoadAsTheEmbeddedLatoFaces)
{
    editortest::ensureGui();
    const auto regular = getUiTypeface (false);
    const auto bold = getUiTypeface (true);
    ASSERT_NE (regular, nullptr);
    ASSERT_NE (bold, nullptr);
    EXPECT_EQ (regular->getName(), "Lato");
    EXPECT_EQ (regular->getStyle(), "Regular");
    EXPECT_EQ (bold->getStyle(), "Bold");

    const auto font = uiFont (14.0f, false);
    EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
    EXPECT_EQ (font.getTypefacePtr(), regular);
    EXPECT_EQ (uiFont (13.0f, true).getTypefacePtr(), bold);
}

TEST (Resources, DefaultSansSerifFontsResolveToTheEmbeddedFaces)
{
    editortest::ensureGui();
    WendrickLookAndFeel lookAndFeel;
    const auto sans = juce::Font::getDefaultSansSerifFontName();

    struct Case
    {
        const char* style;
        bool bold;
    };
    // Two faces have to serve all styles: SemiBold and Bold Italic take the bold one, while Italic
    // alone gets the upright regular one.
    const Case cases[] = { { "SemiBold", true }, { "Bold Italic", true }, { "Italic", false }, { "Regular", false } };

    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (sans, c.style, 12.0f)), getUiTypeface (c.bold)) << c.style;

    // A family other than the default sans-serif must not be replaced by Lato.
    const auto other = lookAndFeel.getTypefaceForFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, 0));
    EXPECT_NE (other, getUiTypeface (false));
    EXPECT_NE (other, getUiTypeface (true));
}
