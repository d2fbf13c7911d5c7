#pragma once

#include "plugins/korvalen/presets/SoundText.h"
#include "shared/platform/StateProperties.h"

#include <functional>

namespace krvn::presets
{

// Keeper of presets and of the A/B pair. The live parameters hold the edited sound; the other
// sound, the edited slot and the preset name are properties of the parameter tree, so host state
// and undo carry them; they are read through the tree's guarded properties, so getPresetName,
// getSlot and getOtherSoundText may be called on any thread. Message thread (or the host's
// program thread for loadFactoryPreset).
class PresetManager
{
public:
    std::function<void()> onMorphLoaded;
    std::function<void()> onPresetNameChanged;
    std::function<void()> onSlotChanged;
    std::function<void (bool)> onHold;

    PresetManager (juce::AudioProcessorValueTreeState& parameters, tolvane::platform::StateProperties& properties);

    juce::String getPresetName() const;
    void setPresetName (const juce::String& name);
    int getCurrentProgramIndex() const;

    int getSlot() const;
    juce::String getOtherSoundText() const;
    void setSlotState (int slot, const juce::String& otherText);
    juce::String getCurrentSoundText();
    bool loadSoundText (const juce::String& text, const juce::String& name, const juce::String& keepId = {});
    void switchToSlot (int slot);
    void toggleSlot();
    void copySoundToOther();
    juce::String getStateFingerprint();
    bool hasUnsavedMorph();

    void applySound (const juce::NamedValueSet& values, const juce::String& keepId = {});
    juce::NamedValueSet getDefaultSound() const;
    void loadMorph (const juce::NamedValueSet& soundA, const juce::NamedValueSet& soundB, const juce::String& name,
                    int sync, int bars, float seconds, bool autoOn, int shape);
    float getParameterPlainValue (const juce::String& id) const;
    void setParameterPlainValue (const juce::String& id, float value);

    juce::File getPresetFolder() const { return presetFolder; }
    void setPresetFolder (const juce::File& folder) { presetFolder = folder; }
    juce::File getUserPresetFile (const juce::String& name) const;
    bool userPresetExists (const juce::String& name) const;
    juce::StringArray getUserPresetNames() const;
    bool isUserMorphPreset (const juce::String& name) const;
    bool saveSoundPreset (const juce::File& file);
    bool saveMorphPreset (const juce::File& file);
    bool loadUserPreset (const juce::String& name);

    void loadFactoryPreset (int index);
    // Where a press of an arrow goes through the factory then the user presets: a factory index,
    // or -1 with the user preset's name. A user preset that cannot be loaded is passed over to the
    // one beyond it; when nothing else can be loaded the step stays (-1 and no name).
    int stepPreset (int direction, juce::String& userName) const;
    // Loads where that step goes; false when a user preset it came to could not be loaded (the
    // sound and the name stay only when nothing else could be loaded).
    bool loadNeighbourPreset (int direction);
    bool isNeighbourMorph (int direction) const;

private:
    // The current preset's place among the factory then the user presets; -1 when it is none of them.
    int currentPlace (const juce::StringArray& userNames) const;
    // A user preset file's document; null when it cannot be loaded.
    std::unique_ptr<juce::XmlElement> readUserPreset (const juce::String& name) const;
    juce::File resolveUserPresetFile (const juce::String& name) const;
    bool writePresetFile (const juce::XmlElement& element, const juce::File& file) const;
    juce::String savedFingerprint;
    juce::AudioProcessorValueTreeState& parameters;
    tolvane::platform::StateProperties& properties;
    juce::File presetFolder;
};

} // namespace krvn::presets
