#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace dravik::ui
{
// A vertical fader with its label (one or two lines) at the foot. The cap colour rides on the
// slider as the property "cap", where the look-and-feel finds it. Message thread.
class Fader : public juce::Component
{
public:
    static constexpr const char* capProperty = "cap";

    Fader (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& labelText,
           juce::Colour capColour);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Slider slider;
    juce::String label;
    // Declared after the slider, so it goes first.
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Fader)
};
} // namespace dravik::ui
