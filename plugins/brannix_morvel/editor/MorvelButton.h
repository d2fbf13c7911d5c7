#pragma once

#include "plugins/brannix_morvel/editor/MorvelThemes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace morvel::ui
{

// Every button of the editor: a plain component drawn from the current look in one of seven
// kinds, clicking on a release inside it. It never takes keyboard focus.
class Button : public juce::Component
{
public:
    enum Kind
    {
        framed = 0,
        bareIcon = 1,
        circle = 2,
        segment = 3,
        check = 4,
        addRow = 5,
        smallToggle = 6
    };

    Button (UiContext& context, int kind, int icon, const juce::String& text);

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void enablementChanged() override { repaint(); }

    void setText (const juce::String& newText);
    // Sets the toggled state and the custom colour, repainting only when either changed.
    void setOnAndColour (bool newOn, juce::uint32 newColour);
    const juce::String& getText() const noexcept { return text; }

    std::function<void()> onClick;
    int kind = framed;
    int icon = 0;
    bool on = false;
    juce::uint32 colour = 0; // a custom colour; alpha 0 means none

private:
    bool hovering() const;

    UiContext& context;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE (Button)
};

// Icons 1..12 on a 16 x 16 grid scaled into the bounds; the stroke width is in pixels.
void drawIcon (juce::Graphics& g, int icon, juce::Rectangle<float> bounds, juce::Colour colour, float strokeWidth);

// The sixteen effect types under their category headers; id = type + 1, enabled by the predicate,
// the current type (or none for -1) ticked.
juce::PopupMenu makeEffectTypeMenu (juce::LookAndFeel* lookAndFeel, int currentType, const std::function<bool (int)>& allowed);

// "0.35 s" below a second, "1.5 s" from one.
juce::String formatSeconds (float seconds);
// One decimal with a sign ("+1.5", "−0.3" with the minus sign); "0.0" carries none.
juce::String formatSigned (float value);

} // namespace morvel::ui
