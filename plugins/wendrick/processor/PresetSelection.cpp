/*
 * Guards the program number and sound name with one lock, so each call sees or changes them as a
 * unit.
 */
#include "plugins/wendrick/processor/PresetSelection.h"

void PresetSelection::set (int program, const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    currentProgram = program;
    presetName = name;
}

// Leaves the program number as it is.
void PresetSelection::setName (const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    presetName = name;
}

int PresetSelection::getProgram() const
{
    const juce::ScopedLock sl (lock);
    return currentProgram;
}

juce::String PresetSelection::getName() const
{
    const juce::ScopedLock sl (lock);
    return presetName;
}

void PresetSelection::clearNameIfUserPreset (const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    // Test and clear share one lock, so a selection made in between cannot lose its name.
    if (currentProgram < 0 && presetName == name)
        presetName.clear();
}

PresetSelection::Snapshot PresetSelection::get() const
{
    const juce::ScopedLock sl (lock);
    return { currentProgram, presetName };
}
