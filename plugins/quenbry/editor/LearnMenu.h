#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qnby::ui
{
// Opens the MIDI-learn menu of the Quenbry window that holds the component (walking up from its
// parent); a component outside such a window opens nothing. Message thread.
void openLearnMenu (juce::Component& component, const juce::String& parameterId, const juce::String& title);
} // namespace qnby::ui
