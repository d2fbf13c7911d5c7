#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace tolvane::testing
{
// What a product says, where it says it, when a preset cannot be loaded: `shown` reads the text
// its window shows after a load (empty when it shows none) and puts the window back as it was
// (closes the message); `text` is what it must read.
struct LoadFailureSaid
{
    std::function<juce::String()> shown;
    juce::String text;
};

// A preset file written part way (a full disk, a crash, a copy broken off) must never load. For
// every length from 0 up to the last byte of the document in `saved` (white space after it is no
// part of it), the file is cut to that length where it lies, `load` is asked to load it and must
// refuse, and `sound` (a description of everything the product would change: parameter values,
// preset name) must stay as it was. Then the whole file loads and changes the sound, so a loader
// that never loads anything cannot pass. The current sound must differ from the saved one.
// With `said`, `load` goes the way the user does (a menu choice, a step, through the window):
// after every cut the window must say exactly `said.text`, and after the whole file nothing.
void expectEveryCutOfThePresetIsRefused (const juce::File& saved, const std::function<bool (const juce::File&)>& load,
                                         const std::function<juce::String()>& sound, const LoadFailureSaid& said = {});

// Every parameter's value as the host reads it, with the current program: what a sound is made of.
juce::String parameterValuesOf (juce::AudioProcessor& processor);
} // namespace tolvane::testing
