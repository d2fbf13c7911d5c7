#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
// A rotary control bound to one parameter, with its label above and its value text below.
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& label,
          juce::Colour accent, bool centreZero = false, bool oscZones = false);
    ~Knob() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The value a double-click or an Alt-click returns to.
    double getResetValue() const { return slider.getDoubleClickReturnValue(); }

    juce::Slider slider;
    juce::RangedAudioParameter* parameter = nullptr;
    juce::String label;
    int knobSize = 88;

private:
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
};
} // namespace ui
