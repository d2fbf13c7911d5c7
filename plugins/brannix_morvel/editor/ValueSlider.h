#pragma once

#include "plugins/brannix_morvel/editor/MorvelThemes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace morvel::ui
{

// A horizontal value slider with a label strip on top: a press on the track jumps there and drags,
// a click on the label strip toggles the knob's lock where it can be locked.
class ValueSlider : public juce::Component
{
public:
    explicit ValueSlider (UiContext& context);

    void setState (const juce::String& label, const juce::String& valueText, float value, bool locked, bool inUse,
                   juce::uint32 colour);
    float valueForX (float x) const;
    juce::Rectangle<float> trackArea() const;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    std::function<void()> onLockToggle;
    std::function<void (const juce::MouseEvent&)> onDragStart, onDragEnd;
    std::function<void (float)> onChange;
    bool lockable = true;

    float getValue() const noexcept { return value; }
    bool isLocked() const noexcept { return locked; }
    bool isInUse() const noexcept { return inUse; }
    const juce::String& getLabel() const noexcept { return label; }
    const juce::String& getValueText() const noexcept { return valueText; }

private:
    UiContext& context;
    juce::String label, valueText;
    float value = 0.5f;
    bool locked = false, inUse = true, dragging = false, hoverTop = false;
    juce::uint32 colour = 0;

    JUCE_DECLARE_NON_COPYABLE (ValueSlider)
};

} // namespace morvel::ui
