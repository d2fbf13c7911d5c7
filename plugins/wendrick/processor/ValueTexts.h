#pragma once

#include <juce_core/juce_core.h>

// Value texts of the tape plug-ins' parameters. Pure; any thread.
juce::String percentToText (float value);
juce::String decibelsToText (float value);
juce::String millisecondsToText (float value);
juce::String rateToText (float value);
juce::String frequencyToText (float value);
juce::String panToText (float value);
