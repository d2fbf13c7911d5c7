#pragma once

#include "shared/platform/ParameterValues.h"
#include "shared/platform/StateProperties.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <utility>
#include <vector>

namespace gtry::presets
{
struct FactoryPreset
{
    const char* name;
    float rate, damp, depth, lpg, mix;
};

// Gattery's presets: ten factory sounds, ".gtrypreset" files in the user's preset folder, the
// current name in the parameter tree (so it travels with the host state, and is read through
// the tree's guarded properties) and stepping through all of them. Message thread, except
// getPresetName (any thread).
class PresetManager
{
public:
    using ValueSet = tolvane::platform::ParameterValueList;

    PresetManager (juce::AudioProcessorValueTreeState& state, tolvane::platform::StateProperties& properties);

    std::function<void()> onPresetChanged;

    static const std::vector<FactoryPreset>& getFactoryPresets();
    static int getNumFactoryPresets();
    static juce::String getFactoryPresetName (int index);

    juce::String getPresetName() const;
    void setPresetName (const juce::String& name);

    // Empty when the system reports no app-data folder: there are no user presets then.
    juce::File getPresetFolder() const { return folder; }
    juce::File getUserPresetFile (const juce::String& name) const;
    bool userPresetExists (const juce::String& name) const;
    juce::StringArray getUserPresetNames() const;

    int getCurrentProgramIndex() const;
    void loadFactoryPreset (int index);
    bool loadUserPreset (const juce::String& name);
    bool savePreset (const juce::File& file);
    // False when a user preset it came to could not be loaded: the step passed over it to the
    // next one (the sound and the name stay only when nothing else could be loaded).
    bool stepPreset (int delta);
    void applyValues (const ValueSet& values);

    // Moves ".gtrypreset" files from the folder an older version used, never over a file of
    // the same name; the older folder goes once it is empty.
    static void migrateLegacyFolder (const juce::File& older, const juce::File& newer);

    static constexpr const char* fileExtension = ".gtrypreset";

private:
    juce::AudioProcessorValueTreeState& state;
    tolvane::platform::StateProperties& properties;
    juce::File folder;
};
} // namespace gtry::presets
