/*
 * Ties the shared preset file helpers to one product's name and extension, and makes typed names
 * fit for use as file names.
 */
#include "plugins/wendrick/processor/TapePresetFiles.h"

#include "shared/platform/PresetFiles.h"

juce::File getUserPresetFolder (const TapeProduct& product)
{
    return tolvane::platform::productPresetFolder (product.name);
}

juce::Array<juce::File> getUserPresetFiles (const TapeProduct& product)
{
    const auto folder = getUserPresetFolder (product);
    if (folder == juce::File())
        return {};
    return tolvane::platform::listPresetFiles (folder, product.presetExtension);
}

juce::String sanitisePresetName (const juce::String& name)
{
    auto text = name.trim();
    // Replaced here because createLegalFileName would drop such characters: "Slow/Fast" becomes
    // "Slow-Fast".
    for (const char* c = "/\\:*?\"<>|"; *c != 0; ++c)
        text = text.replaceCharacter ((juce::juce_wchar) *c, '-');
    // Repeated because one pass only halves a run: four spaces become two, then one.
    while (text.contains ("  "))
        text = text.replace ("  ", " ");
    return juce::File::createLegalFileName (text).trim();
}

bool comparePresetFileNames (const juce::File& a, const juce::File& b)
{
    return tolvane::platform::comparePresetFiles (a, b);
}
