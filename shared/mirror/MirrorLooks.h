#pragma once

#include "shared/fonts/EmbeddedTypeface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>

// The three looks of the mirror-view products ("Ink", "Glass", "Signal"), their house typefaces
// and the menu look-and-feel. Built, read and released on the message thread.
namespace tolvane::mirror
{

struct Look
{
    juce::Colour background, eyeFill, eyeRing, holdArc, flash, highlight;
    juce::Colour titleInk, subtitleInk, versionInk;
    juce::String title, subtitle;
    juce::Font titleFont, subtitleFont, versionFont;
    juce::Colour panel, edge, outline, ink, inkDim, inkFaint, accent, raised, well, track, onAccent;
    juce::String hoodTitle;
    juce::Font hoodTitleFont, nameFont, labelFont, valueFont, buttonFont, menuFont;
    bool upperCaseNames = false;
    float saturation = 0.6f;
    float shade = 0.5f;
    float brightness = 0.45f;

    // A hue in degrees at the look's saturation (a touch richer, never above 0.95) and brightness.
    juce::Colour hueColour (float degrees) const;
    // A hue in degrees at the look's saturation and second brightness, with the given alpha 0..1.
    juce::Colour shadeColour (float degrees, float alpha) const;
};

// Index 0 Ink, 1 Glass, 2 Signal.
struct Themes
{
    std::array<Look, 3> looks;

    // The look for a processor's look index, clamped to 0..2.
    const Look& get (int index) const { return looks[(size_t) juce::jlimit (0, 2, index)]; }
};

// What differs between the products: the window title and hood title of each look.
struct LookTexts
{
    std::array<juce::String, 3> titles;
    std::array<juce::String, 3> hoodTitles;
};

juce::Font makeFont (juce::Typeface::Ptr typeface, float height, float kerning = 0.0f);

// The five house faces by resource name ("FrauncesItalic_ttf" ... "IBMPlexMonoRegular_ttf"):
// the embedded file, and a typeface made from it in memory that draws our own arrows where the
// file has none and takes any other character the file lacks from the system's sans-serif face.
// Nothing for a name that is not one of the five.
const char* houseFontData (const char* resourceName, int& size);
juce::Typeface::Ptr makeHouseTypeface (const char* resourceName);

// A new set: every colour, font and hue parameter of the three looks, with the product's texts.
std::shared_ptr<Themes> makeThemes (const LookTexts& texts);

// Popup menus in the look's panel and ink colours, the highlighted item inverted; menus and text
// buttons in its menu font.
class MenuLook : public juce::LookAndFeel_V4
{
public:
    void applyLook (const Look& look);

    juce::Font getPopupMenuFont() override { return menuFont; }
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    // Section headers in the menu face too: JUCE's own would bold it into a system sans.
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName,
                                                const juce::PopupMenu::Options& options) override;

private:
    juce::Font menuFont;
};

// A window's share of the looks: the module's set, and the menu look-and-feel kept in the look
// the processor's index names. The window makes `menus()` its look-and-feel so that every child
// and popup menu inherits it.
class WindowLook
{
public:
    WindowLook (std::shared_ptr<Themes> themes, const std::atomic<int>& lookIndex);

    const Look& current() const { return themes->get (lookIndex.load()); }
    MenuLook& menus() noexcept { return menuLook; }
    const std::shared_ptr<Themes>& getThemes() const noexcept { return themes; }
    // Takes over the current look's menu colours and font.
    void apply() { menuLook.applyLook (current()); }

    // Before a window's children go: its popup menus are dismissed and its look-and-feel removed.
    static void release (juce::Component& window);

private:
    std::shared_ptr<Themes> themes;
    const std::atomic<int>& lookIndex;
    MenuLook menuLook;
};

// The names each product's own theme namespace takes over with one using-directive.
namespace names
{
using tolvane::mirror::Look;
using tolvane::mirror::Themes;
using tolvane::mirror::MenuLook;
using tolvane::mirror::makeFont;
} // namespace names

} // namespace tolvane::mirror
