#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor window scale, 75 % to 200 % of the design size, remembered as "windowSize" in the settings file.
namespace windowScale
{
constexpr float minimum = 0.75f;
constexpr float maximum = 2.0f;
// Menu item IDs of the size menu are this plus the percentage.
constexpr int firstMenuId = 1000;

// Not finite gives 1; otherwise limited to 0.75..2.
float clamp (float scale);
// The stored scale (1 when missing or unreadable), clamped.
float read (const juce::String& productName);
// Writes the scale now; false when the file could not be written.
bool store (const juce::String& productName, float scale);
// The design size times the scale, each rounded to the nearest integer (halves to even).
juce::Point<int> windowSize (juce::Point<int> designSize, float scale);
// The "Window Size" sub-menu: 75, 100, 125, 150 and 200 %, the current one ticked.
juce::PopupMenu makeMenu (float currentScale);
// The scale a size-menu result stands for, or 0 when the result is no size item.
float fromMenuResult (int result);
} // namespace windowScale
