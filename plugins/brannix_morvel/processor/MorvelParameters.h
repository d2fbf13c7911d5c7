#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace morvel
{

constexpr int numSlotParameters = 24;

// "s1v1" .. "s6v4" for slot 0..5 and knob 0..3.
juce::String slotValueParamId (int slot, int knob);

// "roll", "mutate" and the 24 slot values in slot-major order. textForSlotValue gives the value
// text of a slot parameter (any thread).
juce::AudioProcessorValueTreeState::ParameterLayout
    createParameterLayout (std::function<juce::String (int slot, int knob, float value)> textForSlotValue);

} // namespace morvel
