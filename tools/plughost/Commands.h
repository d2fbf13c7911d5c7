#pragma once

#include <juce_core/juce_core.h>

// Each command takes the arguments after its name and returns the process exit code.
int runInfo (const juce::StringArray& args);
int runRender (const juce::StringArray& args);
int runState (const juce::StringArray& args);
int runBench (const juce::StringArray& args);
int runSnapshot (const juce::StringArray& args);
int runPrograms (const juce::StringArray& args);

// Options shared by the commands: "--name value" pairs and repeated "--set id=value".
struct Options
{
    juce::StringArray positional;
    juce::StringPairArray values;
    juce::StringArray sets, notes, ccs;
    bool flag (const juce::String& name) const { return values.containsKey (name); }
    juce::String get (const juce::String& name, const juce::String& fallback = {}) const
    {
        return values.containsKey (name) ? values[name] : fallback;
    }
};

Options parseOptions (const juce::StringArray& args, const juce::StringArray& flagsWithoutValue = {});

namespace juce { class AudioPluginInstance; }

// Loads the state file named by "--state F", if any: a chunk as 'plughost state save' writes it
// or an XML document of the module's state. False, with the reason on stderr, if it can't be read.
bool applyStateOption (juce::AudioPluginInstance& plugin, const Options& o);
