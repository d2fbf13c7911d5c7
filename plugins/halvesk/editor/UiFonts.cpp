/*
 * Loads the embedded faces and answers JUCE's typeface requests with them. Editors ask for fonts
 * by the default sans-serif name through uiFont, and the lookup here turns that name into a face.
 */
#include "plugins/halvesk/editor/UiFonts.h"

#include "shared/fonts/BoldFace.h"
#include "shared/platform/SharedInstance.h"

#include <BinaryData.h>

UiFonts::UiFonts()
{
    regular = juce::Typeface::createSystemTypefaceFor (BinaryData::LatoRegular_ttf, (size_t) BinaryData::LatoRegular_ttfSize);
    bold = juce::Typeface::createSystemTypefaceFor (BinaryData::LatoBold_ttf, (size_t) BinaryData::LatoBold_ttfSize);
    juce::LookAndFeel::setDefaultLookAndFeel (this);

    // Cleared only once this is the default, so that fonts resolved again find the new faces.
    if (uiFontsClearTypefaceCache)
        juce::Typeface::clearTypefaceCache();
}

UiFonts::~UiFonts()
{
    // Steps down as default first, so JUCE no longer asks an object whose faces are going.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    bold = nullptr;
    regular = nullptr;
}

juce::Typeface::Ptr UiFonts::getTypefaceForFont (const juce::Font& font)
{
    // Without a bold face, bold text falls back to regular; without a regular one, JUCE's own
    // lookup takes over.
    if (regular != nullptr && font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        return tolvane::fonts::wantsBoldFace (font) && bold != nullptr ? bold : regular;

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

std::shared_ptr<UiFonts> getSharedUiFonts()
{
    static tolvane::platform::SharedInstance<UiFonts> shared;
    return shared.get();
}

juce::Font uiFont (float height, bool bold)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), bold ? "Bold" : "Regular", height);
}
