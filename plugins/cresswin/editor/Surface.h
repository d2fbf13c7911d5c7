#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui
{
// The fixed-size drawing board that the editor scales as a whole; pop-up menus open inside it.
class Surface : public juce::Component
{
public:
    std::function<void (juce::Graphics&)> painter;

    void paint (juce::Graphics& g) override;
};
} // namespace ui
