/*
 * Locates the folder for user presets and turns a typed name into a usable file name.
 */
#include "plugins/orlenby/processor/OrlenbyPresetFiles.h"
#include "shared/platform/PresetFiles.h"

juce::File getUserPresetFolder()
{
    return tolvane::platform::productPresetFolder ("Orlenby");
}

juce::String cleanPresetName (const juce::String& name)
{
    return name.removeCharacters ("/\\:*?\"<>|").trim().substring (0, 60);
}
