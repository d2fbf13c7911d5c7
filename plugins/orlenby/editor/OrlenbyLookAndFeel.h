#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class UiFonts;

// The editor's own look: stock component colours, text buttons, menus and the rotary knob with
// its mix ring. It keeps the module's shared Lato faces alive while the editor is open.
// Message thread.
class OrlenbyLookAndFeel : public juce::LookAndFeel_V4
{
public:
    OrlenbyLookAndFeel();
    ~OrlenbyLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle,
                           float endAngle, juce::Slider& slider) override;
    void drawMixRing (juce::Graphics& g, juce::Rectangle<float> area, float position, float startAngle, float endAngle,
                      juce::Slider& slider);

    std::shared_ptr<UiFonts> fonts;
};

namespace orlenby::ui
{
// A cream card with a coloured title band; returns the area below the band.
juce::Rectangle<float> drawSectionCard (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour headerColour,
                                        const juce::String& title);

// "v" and a version, a trailing ".0" dropped (1.1.0 -> v1.1, 1.2.3 -> v1.2.3).
juce::String makeVersionLabel (const juce::String& version);

// The minus sign (U+2212) the editor writes negative values with, as wide as the plus.
const juce::String& minusSign();

// The point at radius r and angle a (radians, clockwise from twelve o'clock) around a centre.
juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angle);
} // namespace orlenby::ui
