#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace tolvane::testing
{
// A preset file written part way (a full disk, a crash, a copy broken off) must never load. For
// every length from 0 up to the last byte of the document in `saved` (white space after it is no
// part of it), the file is cut to that length where it lies, `load` is asked to load it and must
// refuse, and `sound` (a description of everything the product would change: parameter values,
// preset name) must stay as it was. Then the whole file loads and changes the sound, so a loader
// that never loads anything cannot pass. The current sound must differ from the saved one.
void expectEveryCutOfThePresetIsRefused (const juce::File& saved, const std::function<bool (const juce::File&)>& load,
                                         const std::function<juce::String()>& sound);

// Every parameter's value as the host reads it, with the current program: what a sound is made of.
juce::String parameterValuesOf (juce::AudioProcessor& processor);
} // namespace tolvane::testing
