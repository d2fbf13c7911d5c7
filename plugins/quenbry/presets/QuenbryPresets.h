#pragma once

#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

namespace qnby::presets
{
struct PresetOverride
{
    juce::String parameterId;
    float value = 0.0f; // plain value in the parameter's own units
};

struct FactoryPreset
{
    juce::String name;
    juce::String mood;
    juce::String category;
    std::vector<PresetOverride> overrides;
};

const std::vector<FactoryPreset>& getFactoryPresets();
const juce::StringArray& getPresetParameterIds();
const juce::StringArray& getPresetMoods();
const juce::StringArray& getPresetCategories();

// All of these set values with host notification; message thread or the host's program thread.
void setPlainValue (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, double plainValue);
void applyFactoryPreset (juce::AudioProcessorValueTreeState& state, const FactoryPreset& preset);

std::unique_ptr<juce::XmlElement> createPresetXml (juce::AudioProcessorValueTreeState& state);
bool applyPresetXml (juce::AudioProcessorValueTreeState& state, const juce::XmlElement* element);
bool applyPresetText (juce::AudioProcessorValueTreeState& state, const juce::String& text);
bool readPresetFile (juce::AudioProcessorValueTreeState& state, const juce::File& file);
bool writePresetFile (juce::AudioProcessorValueTreeState& state, const juce::File& file);
juce::String presetToText (juce::AudioProcessorValueTreeState& state);

// Empty when the system reports no application-data folder: nothing is listed or written then.
juce::File getUserPresetFolder();
juce::Array<juce::File> listUserPresetFiles();
bool comparePresetFileNames (const juce::File& a, const juce::File& b);

inline const juce::String presetExtension { ".quenbry" };
inline const juce::String presetRootTag { "QuenbryPreset" };
} // namespace qnby::presets
