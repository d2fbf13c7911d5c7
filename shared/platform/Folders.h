#pragma once

#include <juce_core/juce_core.h>

namespace tolvane::platform
{
// The folders the plug-ins keep files in. Each returns an empty juce::File when the system
// reports no such folder; callers then refuse to read or write rather than fall back to a
// path relative to the host's working directory.
juce::File roamingAppDataFolder(); // ~/.config here
juce::File documentsFolder();
juce::File tempFolder();
juce::File musicFolder();
} // namespace tolvane::platform
