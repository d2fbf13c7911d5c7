#pragma once

#include "plugins/gattery/editor/Riso.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace gtry::ui
{
// A rotary parameter knob printed with a halftone halo. Without a parameter of its ID it still
// draws but is bound to nothing. Message thread.
class Knob : public juce::Slider
{
public:
    Knob (const theme::Riso& theme, juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
          const juce::String& label, juce::Colour colour);
    ~Knob() override;

    const juce::String& getParameterId() const { return parameterId; }
    const juce::String& getLabel() const { return label; }
    bool isAttached() const { return attachment != nullptr; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    const theme::Riso& theme;
    const juce::String parameterId, label;
    const juce::Colour colour;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace gtry::ui
