#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
// A small button drawing one icon: 0 previous, 1 next, 2 random (a die), 3 help ("?"), 4 close.
class IconButton : public juce::Button
{
public:
    explicit IconButton (int kind);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    int kind;
};
} // namespace ui
