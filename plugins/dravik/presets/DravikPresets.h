#pragma once

#include "shared/platform/StateProperties.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace dravik::presets
{
// What the preset operations act on: the processor's parameter tree (and through it the
// processor's parameter list), and the tree's own properties as any thread reads them.
struct PresetContext
{
    juce::AudioProcessorValueTreeState& parameters;
    tolvane::platform::StateProperties& properties;
};

struct FactoryPreset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values; // ID, value in the parameter's units
    juce::String category;
};

inline constexpr const char* stateType = "DRAVIK";
inline constexpr const char* presetNameProperty = "presetName";
inline constexpr const char* fileExtension = ".dravik";

// The 16 factory presets; program number = index.
const std::vector<FactoryPreset>& getFactoryPresets();

// All parameters to their defaults, then the preset's own values. Message or host program thread.
void loadFactoryPreset (PresetContext& context, int index);

// Any thread.
juce::String getPresetName (const PresetContext& context);
void setPresetName (PresetContext& context, const juce::String& name);

// <app data>/Tolvane/Dravik/Presets, not created; empty when the system reports no app-data folder.
juce::File getUserPresetFolder();

// Names of the user presets in natural order, letter case ignored.
juce::StringArray listUserPresets();

// Saves under the legal file name of the trimmed name. The preset name becomes that file name
// only when the file was written.
bool saveUserPreset (PresetContext& context, const juce::String& name);

// Loads <name>.dravik from the preset folder; false (and nothing changed) for a missing,
// unreadable or foreign file.
bool loadUserPreset (PresetContext& context, const juce::String& name);

// Removes <name>.dravik from the preset folder. False for a name that leads out of the folder, or
// when anything of that name is still there afterwards. Message thread.
bool deleteUserPreset (const juce::String& name);

// The parameter tree held in a host chunk or preset file, or an invalid tree when the root is
// not ours. A stored value that is not a finite number takes the parameter's current value, so
// no NaN or infinity reaches a parameter and the parameter stays as it is.
juce::ValueTree readStateTree (const juce::XmlElement& xml, juce::AudioProcessorValueTreeState& current);
} // namespace dravik::presets
