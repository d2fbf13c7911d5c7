#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace dravik::testing
{
// The accent and its darker or lit shades, as anti-aliased text and shapes leave them.
inline bool isOrange (juce::Colour c)
{
    return c.getRed() > 150 && c.getGreen() > 40 && c.getGreen() < 140 && c.getBlue() < 60;
}

inline int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += test (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}
// Puts a component on the desktop (so the mouse finds what lies under it) far outside the test
// server's screen, where it covers no window another test reads back from the screen.
inline void addToDesktopOffScreen (juce::Component& component)
{
    component.setTopLeftPosition (5000, 5000);
    component.addToDesktop (0);
    component.setVisible (true);
}
} // namespace dravik::testing
