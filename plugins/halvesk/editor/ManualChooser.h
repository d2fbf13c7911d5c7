#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The save chooser through which an editor offers its embedded manual when it cannot be opened directly. A
// deliverable compiles ManualChooser.cpp (MANUAL_CHOOSER_SOURCES of UiFontsSources.cmake) and defines, once in
// its own editor sources, the dialog's title:
//     const char* const manualChooserTitle = "Save the Halvesk manual";
extern const char* const manualChooserTitle;

// A chooser titled manualChooserTitle, starting at startFile, offering "*.pdf"; the native dialog, without a
// parent component. tolvane::platform::describeChooser reads back what it was made with.
std::unique_ptr<juce::FileChooser> makeManualChooser (const juce::File& startFile);
