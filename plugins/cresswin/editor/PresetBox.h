#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
// The button that shows the current preset name and opens the preset menu.
class PresetBox : public juce::Button
{
public:
    PresetBox() : juce::Button ({}) {}

    void setText (const juce::String& newText);
    const juce::String& getText() const { return text; }

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::String text;
};
} // namespace ui
