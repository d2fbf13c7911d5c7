#pragma once

#include <juce_core/juce_core.h>

// "Tolvane/Orlenby/Presets" under the roaming app-data folder; an empty File when the system
// reports none (saving and listing then fail rather than use the working directory).
juce::File getUserPresetFolder();

inline const juce::String presetFileExtension { ".orbpreset" };

// Drops / \ : * ? " < > |, trims the ends and keeps the first 60 characters.
juce::String cleanPresetName (const juce::String& name);
