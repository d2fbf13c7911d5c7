#pragma once

#include <juce_core/juce_core.h>

// The current factory program (-1 for none) and the loaded sound's name. Hosts write these from
// program and state calls on threads of their choosing while the editor's timer reads them on
// the message thread, so both are copied under a lock: no torn string. Never the audio thread.
class PresetSelection
{
public:
    PresetSelection() = default;

    void set (int program, const juce::String& name);
    void setName (const juce::String& name);
    int getProgram() const;
    juce::String getName() const;

    struct Snapshot
    {
        int program;
        juce::String name;
    };
    // Both at once, so a program and a name from different calls never meet.
    Snapshot get() const;

    // Clears the name when the loaded sound is no factory program and is called name.
    void clearNameIfUserPreset (const juce::String& name);

private:
    mutable juce::CriticalSection lock;
    int currentProgram = 0;
    juce::String presetName;
};
