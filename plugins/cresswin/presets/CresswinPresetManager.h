#pragma once

#include "shared/platform/ParameterValues.h"
#include "shared/platform/StateProperties.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

// Cresswin's named sounds: 16 factory presets (the host's programs), the "Random" sound and
// ".cwpreset" files in the user's preset folder. The current name lives in the parameter tree,
// so it travels with the host state, and is read through the tree's guarded properties.
// Message thread, except loadFactoryPreset, which a host may call through setCurrentProgram
// on its own thread, and getPresetName (any thread).
class CresswinPresetManager
{
public:
    using ValueSet = tolvane::platform::ParameterValueList;

    struct FactoryPreset
    {
        juce::String name;
        ValueSet values;
    };

    CresswinPresetManager (juce::AudioProcessorValueTreeState& parameters, tolvane::platform::StateProperties& properties);

    std::function<void (int)> onProgramChanged;

    juce::String getPresetName() const;
    void setPresetName (const juce::String& name);
    void notifyProgramChanged();

    static int getNumFactoryPresets();
    static juce::String getFactoryPresetName (int index);
    static const std::vector<FactoryPreset>& getFactoryPresets();
    static const ValueSet& initValues();
    static float rateFromHz (double hz);
    static bool isNotStoredInPreset (const juce::String& id);

    int findFactoryIndex (const juce::String& name) const;
    void loadFactoryPreset (int index);
    void applyValues (const ValueSet& values);
    void randomiseSound (juce::Random& rng);

    // Empty when the system reports no app-data folder: no user presets then.
    juce::File getUserPresetFolder() const;
    // The file of a listed user preset name (exactly its file name); empty without a preset folder.
    juce::File getUserPresetFile (const juce::String& name) const;
    // The name a typed name is saved (and then shown) under; empty when no file name is left of it.
    static juce::String savedNameFor (const juce::String& typedName);
    bool userPresetExists (const juce::String& name) const;
    juce::StringArray getUserPresetNames() const;
    bool readPresetXml (const juce::String& name);
    bool writePresetXml (const juce::String& name);
    bool deleteUserPreset (const juce::String& name);
    // False when a user preset it came to could not be loaded: the step passed over it to the
    // next one (the sound and the name stay only when nothing else could be loaded).
    bool stepPreset (int delta);

    static constexpr const char* fileExtension = ".cwpreset";

private:
    juce::AudioProcessorValueTreeState& parameters;
    tolvane::platform::StateProperties& properties;
};
