#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace dravik::ui
{
// A rotary control with its label above and the parameter's value text below. Message thread.
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& labelText);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Slider slider;
    juce::String label;
    juce::RangedAudioParameter* parameter = nullptr;
    // Declared after the slider, so it goes first.
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

private:
    // The caption's band at the top.
    static constexpr int labelHeight = 14;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace dravik::ui
