#pragma once

#include "plugins/wendrick/processor/FactoryPreset.h"

#include <juce_core/juce_core.h>

#include <vector>

// The 14 factory presets in program order; built once, read-only, any thread.
const std::vector<FactoryPreset>& getFactoryPresets();

// Halvesk's user preset folder and its ".hlvpreset" files, in natural order. Message thread.
juce::File getUserPresetFolder();
juce::Array<juce::File> getUserPresetFiles();
