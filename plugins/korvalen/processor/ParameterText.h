#pragma once

#include <juce_core/juce_core.h>

namespace krvn
{

// The display text of a plain parameter value, for parameters, knobs and readouts. Any thread.
juce::String formatParameterValue (const juce::String& id, float value);

// The choice names of a stepped parameter, in index order; empty for IDs that are not choices.
const juce::StringArray& getChoiceNames (const juce::String& id);

} // namespace krvn
