#pragma once

#include "plugins/wendrick/processor/TapeProduct.h"

#include <juce_core/juce_core.h>

// Folder, listing and naming of a tape plug-in's user preset files. Message thread.

// <app data>/Tolvane/<product>/Presets; empty when the system reports no app-data folder, which
// means presets can be neither listed nor saved.
juce::File getUserPresetFolder (const TapeProduct& product);

// The product's preset files directly in its folder, in natural order, letter case ignored.
juce::Array<juce::File> getUserPresetFiles (const TapeProduct& product);

juce::String sanitisePresetName (const juce::String& name);

// True when a sorts before b by name (natural order, letter case ignored).
bool comparePresetFileNames (const juce::File& a, const juce::File& b);
