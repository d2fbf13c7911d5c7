#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A captioned rotary slider bound to one parameter by its ID; unbound when the ID names no parameter.
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& label,
          juce::Colour fillColour);
    ~Knob() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Slider slider;

    bool isBound() const noexcept { return attachment != nullptr; }

private:
    juce::String label;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
};
