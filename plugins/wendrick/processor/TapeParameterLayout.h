#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Building blocks of the tape plug-ins' parameter layouts. Message thread (construction).
juce::String makeParameterId (char prefix, const juce::String& name);

juce::NormalisableRange<float> makeSkewedRange (float start, float end, float centre, float interval);

juce::AudioParameterFloatAttributes makePercentAttributes();
juce::AudioParameterFloatAttributes makeDecibelAttributes();
juce::AudioParameterFloatAttributes makeMillisecondAttributes();
juce::AudioParameterFloatAttributes makeRateAttributes();
juce::AudioParameterFloatAttributes makeFrequencyAttributes();
juce::AudioParameterFloatAttributes makePanAttributes();

// "Sine", "Triangle", "Random"
const juce::StringArray& getShapeChoices();

// The thirteen parameters of one tape deck, display names behind displayPrefix ("L ", "A ").
void addDeckParameters (juce::AudioProcessorParameterGroup& group, char prefix, const juce::String& displayPrefix,
                        float defaultDelayMs, float defaultRateHz, float defaultPan);

// A float parameter with version hint 1; an interval of 0 makes it continuous.
std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id, const juce::String& name,
                                                                juce::NormalisableRange<float> range, float defaultValue,
                                                                const juce::AudioParameterFloatAttributes& attributes = {});
std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const juce::String& id, const juce::String& name,
                                                                  const juce::StringArray& choices, int defaultIndex);
std::unique_ptr<juce::AudioParameterBool> makeSwitchParameter (const juce::String& id, const juce::String& name);

std::unique_ptr<juce::AudioProcessorParameterGroup> makeParameterGroup (const juce::String& id, const juce::String& name);
