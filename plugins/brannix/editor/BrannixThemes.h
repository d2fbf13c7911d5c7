#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// Brannix's three looks ("Ink", "Glass", "Signal") and the menu look-and-feel. Message thread.
namespace brnx::theme
{

// What the window, its menus and the mirror view draw with.
struct Look
{
    juce::Colour background, eyeFill, eyeRing, holdArc, flash;
    juce::Colour titleInk, subtitleInk, versionInk;
    juce::String title, subtitle;
    juce::Font titleFont, subtitleFont, versionFont;
    juce::Colour panel, ink, inkDim;
    juce::Font menuFont;
};

// Index 0 Ink, 1 Glass, 2 Signal.
struct Themes
{
    std::array<Look, 3> looks;

    // The look for a processor's look index, clamped to 0..2.
    const Look& get (int index) const { return looks[(size_t) juce::jlimit (0, 2, index)]; }
};

juce::Font makeFont (juce::Typeface::Ptr typeface, float height, float kerning = 0.0f);

// A new set with the embedded typefaces.
std::shared_ptr<Themes> makeThemes();

// The module's one live set: built by the first holder, shared by all, gone with the last.
std::shared_ptr<Themes> getThemes();

// Popup menus in the look's panel and ink colours; menus and text buttons in its menu font.
class MenuLook : public juce::LookAndFeel_V4
{
public:
    void applyLook (const Look& look);

    juce::Font getPopupMenuFont() override { return menuFont; }
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

private:
    juce::Font menuFont;
};

} // namespace brnx::theme
