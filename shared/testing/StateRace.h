#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace tolvane::testing
{
// What a host thread's state loads did to what the message thread read meanwhile.
struct StateRaceOutcome
{
    int loads = 0;      // states the host thread restored
    int reads = 0;      // rounds of reading on the message thread
    int strayReads = 0; // values read that neither state holds
    juce::StringArray firstStrays;
};

// A host restoring `first` and `second` in turn on a thread of its own (with a state save now
// and then) for `seconds`, while the calling thread, which must be JUCE's message thread, reads
// what an editor shows with `read` and runs the messages posted meanwhile (an open editor's
// timers and updates). Each value read must be the one at the same index of `firstValues` or
// of `secondValues`: the values of the two states.
StateRaceOutcome raceStateLoads (juce::AudioProcessor& processor, const juce::MemoryBlock& first,
                                 const juce::MemoryBlock& second, const juce::StringArray& firstValues,
                                 const juce::StringArray& secondValues,
                                 const std::function<juce::StringArray()>& read, double seconds);

// The processor's host state as it is now.
juce::MemoryBlock stateOf (juce::AudioProcessor& processor);

// One product's race: how to reach each of the two sounds, what the editor then reads, and
// how to read it (and now and then draw the part of the window that shows it). `read` gets
// the open editor, or none when the editor is not opened: an editor that reads only what
// `read` calls itself need not be there, and opening one costs seconds under the sanitizer.
struct StateRaceCase
{
    std::function<void()> makeFirst, makeSecond;
    juce::StringArray firstValues, secondValues;
    std::function<juce::StringArray (juce::AudioProcessorEditor*)> read;
    bool openEditor = true;
};

// Brings up the GUI, saves the two sounds as host states, opens the processor's editor and
// races the two states' loads against `read` for a second and a half; the test fails on any
// value that is neither state's, and when the two threads hardly met.
void expectUntornReads (juce::AudioProcessor& processor, const StateRaceCase& race);
} // namespace tolvane::testing
