#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace gatterytest
{
// JUCE's GUI side for the whole test program, ended by the test environment's tear-down.
void ensureGui();

// A fixture base that brings the GUI up before any member of the fixture is built.
struct GuiFirst
{
    GuiFirst() { ensureGui(); }
};

// Runs the message loop for a while, so timers, async updates and menus get their turn.
void pump (int milliseconds);

// A mouse event at a position in the component's own coordinates.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, int clicks = 1,
                          juce::ModifierKeys modifiers = {});
} // namespace gatterytest
