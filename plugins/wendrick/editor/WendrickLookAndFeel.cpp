/*
 * Answers requests for JUCE's default sans-serif font with the embedded Lato faces, which are
 * parsed on first use and then shared by uiFont and the look-and-feel. When a face cannot be
 * loaded, both fall back to what JUCE itself would choose, so text still appears.
 */
#include "plugins/wendrick/editor/WendrickLookAndFeel.h"

#include "shared/decks/UiFont.h"
#include "shared/fonts/BoldFace.h"

#include <BinaryData.h>

namespace
{
juce::Typeface::Ptr loadTypeface (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);

    if (data == nullptr || size <= 0)
        return nullptr;

    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

struct UiTypefaces
{
    juce::Typeface::Ptr regular = loadTypeface ("LatoRegular_ttf");
    juce::Typeface::Ptr bold = loadTypeface ("LatoBold_ttf");
};
} // namespace

juce::Typeface::Ptr getUiTypeface (bool bold)
{
    // Parsed once per module load, whichever weight is asked for first.
    static const UiTypefaces typefaces;
    return bold ? typefaces.bold : typefaces.regular;
}

juce::Font uiFont (float height, bool bold)
{
    if (auto typeface = getUiTypeface (bold))
        return juce::Font (typeface).withHeight (height);

    return juce::Font (juce::Font::getDefaultSansSerifFontName(), bold ? "Bold" : "Regular", height);
}

juce::Typeface::Ptr WendrickLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Only the default sans-serif placeholder name is redirected. A font that names another
    // family, such as the monospaced default, goes on to the base class.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
    {
        if (auto typeface = getUiTypeface (tolvane::fonts::wantsBoldFace (font)))
            return typeface;
    }

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}
