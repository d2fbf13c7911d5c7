#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace editortest
{
// Starts JUCE's message manager and desktop once for the test process; shut down before static objects go.
void ensureGui();
// Lets the message loop deliver what is queued (asynchronous notifications, repaints).
void pump (int milliseconds = 20);
} // namespace editortest
