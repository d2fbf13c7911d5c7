#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace tolvane::platform
{
class StateProperties;

// (parameter ID, plain value) pairs in the order they are to be applied.
using ParameterValueList = std::vector<std::pair<juce::String, float>>;

// Sets a plain value (snapped to the range) inside one change gesture, so a host records it
// as one edit. Message thread.
void setPlainValueNotifyingHost (juce::RangedAudioParameter& parameter, float plainValue);

// The parameter's value in its own units, snapped to its range.
float plainValueOf (const juce::RangedAudioParameter& parameter);

// Reads the (id, value) attributes of every child named childTag, in document order; a later
// entry for an ID replaces an earlier one in place. A missing value reads 0; a value that is
// not a finite number counts as no entry, so the parameter keeps what it has.
ParameterValueList readParameterValues (const juce::XmlElement& root, const juce::String& childTag,
                                        const juce::String& idAttribute = "id",
                                        const juce::String& valueAttribute = "value");

// Before a stored state replaces the tree: a PARAM value that is not a finite number is
// replaced by the parameter's current value, so no NaN or infinity reaches a parameter.
void keepReadableValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters);
// Before a stored state replaces the tree: a parameter the state does not name gets an entry
// with its current value, so the replace keeps it instead of resetting it to its default.
void keepAbsentValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters);

// Replaces the parameter tree by a stored one and then sets every parameter the stored tree
// holds a readable value for to exactly the normalised value that value gives (the tree replace
// alone skips a value whose meaning equals the current one, so a switch a host left at a raw
// 0.27 would stay there). Others keep what the replace gives them. Call it where replaceState
// would be called.
void replaceStateExactly (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& state);
// The second half of replaceStateExactly, after the tree was replaced by state.
void setStoredValuesExactly (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& state);

// Host state as the parameter tree in JUCE's binary XML form. Restoring replaces the tree only
// when the root is the tree's own type (after keepReadableValues); anything else is refused and
// changes nothing. Message thread or the host's state thread.
void writeParameterState (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination);
bool readParameterState (juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes);
// The same for a tree whose properties the message thread reads through a StateProperties.
void writeParameterState (StateProperties& properties, juce::MemoryBlock& destination);
bool readParameterState (StateProperties& properties, juce::AudioProcessorValueTreeState& parameters,
                         const void* data, int sizeInBytes);
} // namespace tolvane::platform
