/*
 * Builds the colours, fonts and hue parameters of the three looks and passes the menu part of one
 * look to JUCE. makeThemes runs once per set: it loads each house typeface by name, sizes it into
 * fonts with makeFont and fills the looks by index. A WindowLook then shares that set and reads
 * the index through a reference, so current() follows a change of look at once. The menu colours
 * and font are copies, so they follow only when apply() runs again.
 */
#include "shared/mirror/MirrorLooks.h"

#include "shared/fonts/MenuAndTooltipText.h"

#include <HouseFonts.h>

#include <cmath>
#include <cstring>

namespace tolvane::mirror
{

namespace
{
juce::Colour argb (juce::uint32 value)
{
    return juce::Colour (value);
}

// Wraps any angle into one turn. Rounding down instead of cutting towards zero keeps negative
// angles right: 390 degrees gives 1.083 - 1 = 0.083, and -90 gives -0.25 + 1 = 0.75.
float hueFraction (float degrees)
{
    const float turns = degrees / 360.0f;
    return turns - std::floor (turns);
}

// The only names houseFontData accepts. A face that makeThemes asks for has to be listed here too,
// or its typeface comes back null.
const char* const houseNames[] = { "FrauncesItalic_ttf", "JosefinSansSemiBold_ttf", "JosefinSansRegular_ttf",
                                   "IBMPlexMonoSemiBold_ttf", "IBMPlexMonoRegular_ttf" };
} // namespace

juce::Colour Look::hueColour (float degrees) const
{
    // Ink's saturation of 0.55 becomes 0.6 here, while Signal's 0.9 already lands on the limit.
    return juce::Colour::fromHSV (hueFraction (degrees), std::min (saturation + 0.05f, 0.95f), brightness, 1.0f);
}

juce::Colour Look::shadeColour (float degrees, float alpha) const
{
    // The limit has to come before the cast to a byte: an alpha of 1.2 gives 306, which would wrap
    // round to 50 and turn nearly transparent.
    return juce::Colour::fromHSV (hueFraction (degrees), saturation, shade, 1.0f)
        .withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f)));
}

// The kerning is a share of the font height, not a distance: 0.5 at height 19 adds 9.5 units after
// each letter.
juce::Font makeFont (juce::Typeface::Ptr typeface, float height, float kerning)
{
    auto font = tolvane::fonts::fontFor (typeface, height);
    font.setHeight (height);
    font.setExtraKerningFactor (kerning);
    return font;
}

const char* houseFontData (const char* resourceName, int& size)
{
    // Cleared first, so an unknown name leaves a size of 0 beside the null pointer and no stale
    // value from the caller.
    size = 0;
    for (const auto* name : houseNames)
        if (std::strcmp (name, resourceName) == 0)
            return HouseFonts::getNamedResource (name, size);
    return nullptr;
}

// Returns null when the name is unknown or the resource is empty, so neither loadTypeface nor
// drawnArrows is given missing data.
juce::Typeface::Ptr makeHouseTypeface (const char* resourceName)
{
    int size = 0;
    const auto* data = houseFontData (resourceName, size);
    if (data == nullptr || size <= 0)
        return nullptr;
    return tolvane::fonts::loadTypeface (data, (size_t) size, tolvane::fonts::drawnArrows (data, (size_t) size));
}

std::shared_ptr<Themes> makeThemes (const LookTexts& texts)
{
    // Each face is loaded once per set and shared by the fonts made from it; the two mono faces
    // serve both Ink and Signal.
    const auto serif = makeHouseTypeface ("FrauncesItalic_ttf");
    const auto sansSemiBold = makeHouseTypeface ("JosefinSansSemiBold_ttf");
    const auto sansRegular = makeHouseTypeface ("JosefinSansRegular_ttf");
    const auto monoSemiBold = makeHouseTypeface ("IBMPlexMonoSemiBold_ttf");
    const auto monoRegular = makeHouseTypeface ("IBMPlexMonoRegular_ttf");

    auto themes = std::make_shared<Themes>();

    // The position in the array is the look's number everywhere: the menu, the stored index and
    // Themes::get all rely on this order.
    auto& ink = themes->looks[0];
    ink.background = argb (0xffefe9de);
    ink.eyeFill = argb (0xffefe9de);
    // Colours are written alpha first. This ring has alpha 0xd9, 217 of 255, so about 15 percent
    // of what lies beneath shows through.
    ink.eyeRing = argb (0xd92b2622);
    ink.holdArc = argb (0xff2b2622);
    ink.flash = argb (0xffefe9de);
    ink.highlight = argb (0xfffffdf8);
    ink.titleInk = argb (0xff2b2622);
    ink.subtitleInk = argb (0xff6b6258);
    ink.versionInk = argb (0xff8f877c);
    // The dash is spelled as UTF-8 bytes, so the encoding of the source file does not matter, and
    // fromUTF8 is needed to read them. The space after the last byte also ends the hex escape,
    // which would otherwise swallow a following hex digit.
    ink.subtitle = juce::String::fromUTF8 ("tap to roll \xe2\x80\x94 hold to mutate");
    ink.titleFont = makeFont (serif, 34.0f);
    ink.subtitleFont = makeFont (serif, 17.0f);
    ink.versionFont = makeFont (serif, 12.0f);
    ink.panel = argb (0xfff4efe6);
    ink.edge = argb (0xffd8cfc0);
    ink.outline = argb (0xffc9bfae);
    ink.ink = argb (0xff2b2622);
    ink.inkDim = argb (0xff6b6258);
    ink.inkFaint = argb (0xff9a9184);
    ink.accent = argb (0xffa8452e);
    ink.raised = argb (0xffebe3d5);
    ink.well = argb (0xfffbf8f2);
    ink.track = argb (0xffd8cfc0);
    ink.onAccent = argb (0xfff4efe6);
    ink.hoodTitleFont = makeFont (serif, 28.0f);
    ink.nameFont = makeFont (serif, 19.0f);
    ink.labelFont = makeFont (monoRegular, 10.0f, 0.08f);
    ink.valueFont = makeFont (monoSemiBold, 12.0f);
    ink.buttonFont = makeFont (monoRegular, 11.0f, 0.04f);
    ink.menuFont = makeFont (monoRegular, 13.0f);
    ink.upperCaseNames = false;
    ink.saturation = 0.55f;
    ink.shade = 0.45f;
    ink.brightness = 0.42f;

    auto& glass = themes->looks[1];
    glass.background = argb (0xff16151b);
    glass.eyeFill = argb (0xff0e0d12);
    glass.eyeRing = argb (0xbfc9a86a);
    glass.holdArc = argb (0xfff3e3b8);
    glass.flash = argb (0xfffff6e2);
    glass.highlight = argb (0xfffff6e2);
    glass.titleInk = argb (0xffe9e4d8);
    glass.subtitleInk = argb (0xff8d8778);
    glass.versionInk = argb (0xff6c675d);
    glass.subtitle = juce::String::fromUTF8 ("TAP TO ROLL  \xc2\xb7  HOLD TO MUTATE");
    glass.titleFont = makeFont (sansSemiBold, 19.0f, 0.5f);
    glass.subtitleFont = makeFont (sansRegular, 14.0f, 0.22f);
    glass.versionFont = makeFont (sansRegular, 12.0f, 0.1f);
    glass.panel = argb (0xff1b1a21);
    glass.edge = argb (0xff302e37);
    glass.outline = argb (0xff45424d);
    glass.ink = argb (0xffe9e4d8);
    glass.inkDim = argb (0xff8d8778);
    glass.inkFaint = argb (0xff6c675d);
    glass.accent = argb (0xffc9a86a);
    glass.raised = argb (0xff24222b);
    glass.well = argb (0xff0e0d12);
    glass.track = argb (0xff35323d);
    glass.onAccent = argb (0xff16151b);
    glass.hoodTitleFont = makeFont (sansSemiBold, 17.0f, 0.25f);
    glass.nameFont = makeFont (sansSemiBold, 15.0f, 0.18f);
    glass.labelFont = makeFont (sansRegular, 11.0f, 0.15f);
    glass.valueFont = makeFont (sansSemiBold, 13.0f, 0.05f);
    glass.buttonFont = makeFont (sansRegular, 12.5f, 0.12f);
    glass.menuFont = makeFont (sansRegular, 14.0f, 0.06f);
    glass.upperCaseNames = true;
    // hueColour and shadeColour share the saturation; shade is the brightness of the second,
    // brightness that of the first.
    glass.saturation = 0.7f;
    glass.shade = 0.52f;
    glass.brightness = 0.62f;

    auto& signal = themes->looks[2];
    signal.background = argb (0xff070b16);
    signal.eyeFill = argb (0xff060a14);
    signal.eyeRing = argb (0x8078aae6);
    signal.holdArc = argb (0xff7fe0ff);
    signal.flash = argb (0xff78c8ff);
    signal.highlight = argb (0xffe8f6ff);
    signal.titleInk = argb (0xffdce6f5);
    signal.subtitleInk = argb (0xff7d8aa3);
    signal.versionInk = argb (0xff56627a);
    signal.subtitle = "TAP: ROLL / HOLD: MUTATE";
    signal.titleFont = makeFont (monoSemiBold, 15.0f, 0.35f);
    signal.subtitleFont = makeFont (monoRegular, 12.5f, 0.16f);
    signal.versionFont = makeFont (monoRegular, 10.5f, 0.05f);
    signal.panel = argb (0xff0a1020);
    signal.edge = argb (0xff1b2640);
    signal.outline = argb (0xff2a3858);
    signal.ink = argb (0xffdce6f5);
    signal.inkDim = argb (0xff7d8aa3);
    signal.inkFaint = argb (0xff56627a);
    signal.accent = argb (0xff7fe0ff);
    signal.raised = argb (0xff101a30);
    signal.well = argb (0xff060a14);
    signal.track = argb (0xff1f2c48);
    signal.onAccent = argb (0xff070b16);
    signal.hoodTitleFont = makeFont (monoSemiBold, 15.0f, 0.35f);
    signal.nameFont = makeFont (monoSemiBold, 13.5f, 0.12f);
    signal.labelFont = makeFont (monoRegular, 10.0f, 0.08f);
    signal.valueFont = makeFont (monoSemiBold, 12.0f);
    signal.buttonFont = makeFont (monoRegular, 11.0f, 0.06f);
    signal.menuFont = makeFont (monoRegular, 13.0f);
    signal.upperCaseNames = true;
    signal.saturation = 0.9f;
    signal.shade = 0.62f;
    signal.brightness = 0.66f;

    // The titles are the only part that comes from the caller; the subtitles above are the same
    // for every product.
    for (size_t i = 0; i < 3; ++i)
    {
        themes->looks[i].title = texts.titles[i];
        themes->looks[i].hoodTitle = texts.hoodTitles[i];
    }
    return themes;
}

// Copies the values and repaints nothing, so it has to be called again after each change of look.
void MenuLook::applyLook (const Look& look)
{
    setColour (juce::PopupMenu::backgroundColourId, look.panel);
    setColour (juce::PopupMenu::textColourId, look.ink);
    setColour (juce::PopupMenu::headerTextColourId, look.inkDim);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, look.ink);
    setColour (juce::PopupMenu::highlightedTextColourId, look.panel);
    menuFont = look.menuFont;
}

// The index is kept by reference and must outlive this object. The menu look-and-feel is filled
// here, so it is ready before a window first uses it.
WindowLook::WindowLook (std::shared_ptr<Themes> t, const std::atomic<int>& index)
    : themes (std::move (t)), lookIndex (index)
{
    apply();
}

// Menus go first, since they may still draw with the window's look-and-feel. Clearing the pointer
// then keeps the window from referring to a look-and-feel that is about to be destroyed. The
// dismissal reaches every open JUCE popup menu, not just this window's.
void WindowLook::release (juce::Component& window)
{
    juce::PopupMenu::dismissAllActiveMenus();
    window.setLookAndFeel (nullptr);
}

juce::Font MenuLook::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Half the button's height, up to 14: a button 24 high gets 12, one 40 high gets 14 instead of
    // 20.
    return menuFont.withHeight (juce::jmin ((float) buttonHeight * 0.5f, 14.0f));
}

void MenuLook::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                      const juce::String& sectionName, const juce::PopupMenu::Options&)
{
    // The colour is read back from the table that applyLook filled, so headers match the rest of
    // the menu.
    tolvane::fonts::drawPopupSectionHeader (g, area, sectionName, menuFont, findColour (juce::PopupMenu::headerTextColourId));
}

} // namespace tolvane::mirror
