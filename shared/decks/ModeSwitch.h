#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The two-segment EASY / PRO switch of the editor header (message thread).
class ModeSwitch : public juce::Component
{
public:
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    // Called with true for Easy and false for Pro when a press changes the selection.
    std::function<void (bool)> onChange;
    // The editor also sets this directly (and repaints) when the page follows the parameter.
    bool easy = true;
};
