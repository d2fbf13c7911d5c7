#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A small square button of the preset bar with a drawn glyph; its name is also its tooltip.
class IconButton : public juce::Button
{
public:
    enum Kind
    {
        previous = 0,
        next = 1,
        random = 2,
        help = 3
    };

    IconButton (int kind, const juce::String& name);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    int kind;
};
