#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qnby::ui
{
// A widget that changes its parameter on the press itself opens the window's undo step before
// it does: JUCE hands a press to the widget first and only then to the window's own mouse
// listener, whose snapshot would already hold the new value. The release closes the step as
// for any press. endUndoStep closes one a widget opened outside a press (a double click comes
// after the release). Both act on the Quenbry window that holds the component, found by walking
// up from its parent, and do nothing outside one. Message thread.
void beginUndoStep (juce::Component& component);
void endUndoStep (juce::Component& component);
} // namespace qnby::ui
