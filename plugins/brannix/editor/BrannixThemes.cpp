#include "plugins/brannix/editor/BrannixThemes.h"

#include "BinaryData.h"
#include "shared/platform/ScopedSpinWait.h"

namespace brnx::theme
{

namespace
{
juce::Typeface::Ptr embeddedTypeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

juce::Colour argb (juce::uint32 value)
{
    return juce::Colour (value);
}
} // namespace

juce::Font makeFont (juce::Typeface::Ptr typeface, float height, float kerning)
{
    juce::Font font (typeface);
    font.setHeight (height);
    font.setExtraKerningFactor (kerning);
    return font;
}

std::shared_ptr<Themes> makeThemes()
{
    // Serif italic, geometric sans in two weights, monospace in two weights.
    const auto serifItalic = embeddedTypeface (BinaryData::CaladeaItalic_ttf, BinaryData::CaladeaItalic_ttfSize);
    const auto sansSemiBold = embeddedTypeface (BinaryData::LatoSemibold_ttf, BinaryData::LatoSemibold_ttfSize);
    const auto sansRegular = embeddedTypeface (BinaryData::LatoRegular_ttf, BinaryData::LatoRegular_ttfSize);
    const auto monoSemiBold = embeddedTypeface (BinaryData::JetBrainsMonoSemiBold_ttf, BinaryData::JetBrainsMonoSemiBold_ttfSize);
    const auto monoRegular = embeddedTypeface (BinaryData::JetBrainsMonoRegular_ttf, BinaryData::JetBrainsMonoRegular_ttfSize);

    auto themes = std::make_shared<Themes>();

    auto& ink = themes->looks[0];
    ink.background = argb (0xffefe9de);
    ink.eyeFill = argb (0xffefe9de);
    ink.eyeRing = argb (0xd92b2622);
    ink.holdArc = argb (0xff2b2622);
    ink.flash = argb (0xffefe9de);
    ink.titleInk = argb (0xff2b2622);
    ink.subtitleInk = argb (0xff6b6258);
    ink.versionInk = argb (0xff8f877c);
    ink.title = "Brannix";
    ink.subtitle = juce::String::fromUTF8 ("tap to roll \xe2\x80\x94 hold to mutate");
    ink.titleFont = makeFont (serifItalic, 34.0f);
    ink.subtitleFont = makeFont (serifItalic, 17.0f);
    ink.versionFont = makeFont (serifItalic, 12.0f);
    ink.panel = argb (0xfff4efe6);
    ink.ink = argb (0xff2b2622);
    ink.inkDim = argb (0xff6b6258);
    ink.menuFont = makeFont (monoRegular, 13.0f);

    auto& glass = themes->looks[1];
    glass.background = argb (0xff16151b);
    glass.eyeFill = argb (0xff0e0d12);
    glass.eyeRing = argb (0xbfc9a86a);
    glass.holdArc = argb (0xfff3e3b8);
    glass.flash = argb (0xfffff6e2);
    glass.titleInk = argb (0xffe9e4d8);
    glass.subtitleInk = argb (0xff8d8778);
    glass.versionInk = argb (0xff6c675d);
    glass.title = "BRANNIX";
    glass.subtitle = juce::String::fromUTF8 ("TAP TO ROLL  \xc2\xb7  HOLD TO MUTATE");
    glass.titleFont = makeFont (sansSemiBold, 19.0f, 0.5f);
    glass.subtitleFont = makeFont (sansRegular, 14.0f, 0.22f);
    glass.versionFont = makeFont (sansRegular, 12.0f, 0.1f);
    glass.panel = argb (0xff1b1a21);
    glass.ink = argb (0xffe9e4d8);
    glass.inkDim = argb (0xff8d8778);
    glass.menuFont = makeFont (sansRegular, 14.0f, 0.06f);

    auto& signal = themes->looks[2];
    signal.background = argb (0xff070b16);
    signal.eyeFill = argb (0xff060a14);
    signal.eyeRing = argb (0x8078aae6);
    signal.holdArc = argb (0xff7fe0ff);
    signal.flash = argb (0xff78c8ff);
    signal.titleInk = argb (0xffdce6f5);
    signal.subtitleInk = argb (0xff7d8aa3);
    signal.versionInk = argb (0xff56627a);
    signal.title = "BRANNIX";
    signal.subtitle = "TAP: ROLL / HOLD: MUTATE";
    signal.titleFont = makeFont (monoSemiBold, 15.0f, 0.35f);
    signal.subtitleFont = makeFont (monoRegular, 12.5f, 0.16f);
    signal.versionFont = makeFont (monoRegular, 10.5f, 0.05f);
    signal.panel = argb (0xff0a1020);
    signal.ink = argb (0xffdce6f5);
    signal.inkDim = argb (0xff7d8aa3);
    signal.menuFont = makeFont (monoRegular, 13.0f);

    return themes;
}

std::shared_ptr<Themes> getThemes()
{
    struct Cache
    {
        juce::SpinLock lock;
        std::weak_ptr<Themes> live;
    };
    static Cache cache;

    const tolvane::platform::ScopedSpinWait guard (cache.lock);
    if (auto themes = cache.live.lock())
        return themes;
    auto themes = makeThemes();
    cache.live = themes;
    return themes;
}

void MenuLook::applyLook (const Look& look)
{
    setColour (juce::PopupMenu::backgroundColourId, look.panel);
    setColour (juce::PopupMenu::textColourId, look.ink);
    setColour (juce::PopupMenu::headerTextColourId, look.inkDim);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, look.ink);
    setColour (juce::PopupMenu::highlightedTextColourId, look.panel);
    menuFont = look.menuFont;
}

juce::Font MenuLook::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return menuFont.withHeight (juce::jmin ((float) buttonHeight * 0.5f, 14.0f));
}

} // namespace brnx::theme
