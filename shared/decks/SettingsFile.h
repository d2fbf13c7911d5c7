#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The per-user settings file of a deliverable: "<productName>.settings", XML, in the maker's folder beside the
// product folders with their presets. Message thread.
juce::PropertiesFile::Options getSettingsFileOptions (const juce::String& productName);

// Where the file lies; empty when the system reports no app-data folder (nothing is then read or written).
juce::File getSettingsFile (const juce::String& productName);

// A settings object for one read or write; drop it at once, so that no settings object outlives an operation.
std::unique_ptr<juce::PropertiesFile> openSettingsFile (const juce::String& productName);
