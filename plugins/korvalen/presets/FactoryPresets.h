/*
 * Declares the factory sounds as plain data: a sound is a list of parameter ids with values, and a
 * morph pairs two such lists, A and B, with glide settings. Specs refer to sounds by name and add
 * overrides, and buildFactoryMorphs turns them into presets.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace krvn::presets
{

struct PresetValue
{
    // The id is kept as a bare pointer, so its text must outlive the value, as a string literal
    // does. An unsuffixed 0.5 is a double and fits both constructors equally well, so write 0.5f.
    PresetValue (const char* parameterId, float plainValue) : id (parameterId), value (plainValue) {}
    PresetValue (const char* parameterId, int plainValue) : id (parameterId), value ((float) plainValue) {}

    const char* id;
    float value;
};

struct FactoryPreset
{
    const char* category = "";
    const char* name = "";
    std::vector<PresetValue> valuesA;
    std::vector<int> orderA;
    std::vector<PresetValue> valuesB;
    // True makes B start from the default sound; otherwise valuesB is laid over sound A.
    bool bFromDefaults = false;
    std::vector<int> orderB;
    int glideBarsIndex = 2;
    bool autoMorph = false;

    bool isMorph() const { return ! valuesB.empty() || ! orderB.empty() || bFromDefaults; }
};

struct FactoryMorphSpec
{
    const char* category;
    const char* name;
    const char* soundA;
    std::vector<PresetValue> overridesA;
    const char* soundB; // nullptr: B starts from sound A
    std::vector<PresetValue> overridesB;
    std::vector<int> order;
    int glideBarsIndex;
    bool autoMorph;
};

// Built once on first use (thread-safe static initialisation), read-only afterwards. Any thread.
const std::vector<FactoryPreset>& getFactoryPresets();
int getNumFactoryPresets();
juce::String getFactoryPresetName (int index);
juce::String getFactoryPresetCategory (int index);
bool isFactoryMorph (int index);
juce::String getFactoryProgramGroup (int index);
const juce::StringArray& getFactoryCategories();

const FactoryPreset* findFactorySound (const std::vector<FactoryPreset>& sounds, const char* name);
std::vector<PresetValue> mergePresetValues (const std::vector<PresetValue>& base, const std::vector<PresetValue>& overrides);
std::vector<FactoryPreset> buildFactoryMorphs (const std::vector<FactoryPreset>& sounds,
                                               const std::vector<FactoryMorphSpec>& specs);

} // namespace krvn::presets
