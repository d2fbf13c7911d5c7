#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The editor's settings button menu: a "Window Size" sub-menu (75 to 200 %), then "Manual". Message thread.
//
//     settingsMenu::show (*this, settingsButton, surface, uiScale,
//                         [this] { saveManual(); },
//                         [this] (float scale) { applyAndStoreScale (scale); });
//
//     void applyScale (float scale) { windowScale::apply (*this, { designWidth, designHeight }, scale); }
namespace settingsMenu
{
// The "Manual" item's ID; window sizes are windowScale::firstMenuId + percentage (1075..1200).
constexpr int manualId = 1;

// The menu, with the current window size ticked.
juce::PopupMenu make (float currentScale);

// Opens the menu at the settings button, drawn in the button's look-and-feel, as a child of the surface so that
// it scales with the window. When an item is chosen, one of the callbacks runs, but only while owner (normally
// the editor) still exists; dismissing the menu runs neither.
void show (juce::Component& owner, juce::Component& settingsButton, juce::Component& surface, float currentScale,
           std::function<void()> onManual, std::function<void (float scale)> onScale);

// What show does with a menu result: 1 runs onManual, a size item runs onScale with its scale, anything else
// nothing. Returns whether a callback ran.
bool dispatch (int result, const std::function<void()>& onManual, const std::function<void (float scale)>& onScale);
} // namespace settingsMenu

namespace windowScale
{
// Sizes the editor to the design size times the clamped scale. When the editor has that size already, its
// resized() still runs, so that a surface transform set there follows the new scale.
void apply (juce::Component& editor, juce::Point<int> designSize, float scale);
} // namespace windowScale
