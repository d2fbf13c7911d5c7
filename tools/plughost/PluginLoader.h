#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads a .vst3 bundle as a DAW does: scan the module, instantiate its first class.
struct LoadedPlugin
{
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

LoadedPlugin loadPlugin (const juce::String& bundlePath, double sampleRate, int blockSize, juce::String& error);

// The state chunk the module itself writes (the VST3 component state), without the host's wrapping.
juce::MemoryBlock getComponentState (juce::AudioPluginInstance& plugin);
void setComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk);

// Reads a state as 'plughost state save' writes it, or an XML document of the module's state.
bool stateChunkFromFile (const juce::File& file, juce::MemoryBlock& chunk);

// The XML document of a chunk in JUCE's binary form ("VC2!" + size + text), or null.
std::unique_ptr<juce::XmlElement> xmlFromChunk (const juce::MemoryBlock& chunk);

// Finds a parameter by its name, its numeric VST3 ID, or the string ID the module declared
// (a VST3 host only sees that ID's hash).
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& key);
juce::String vst3IdForParameterId (const juce::String& parameterId);
