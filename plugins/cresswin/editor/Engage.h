#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
// An ON/OFF switch bound to a parameter; a click toggles it.
class Engage : public juce::Component
{
public:
    Engage (juce::RangedAudioParameter& parameter, juce::Colour accent);

    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::Colour accent;
    bool engaged = false;

private:
    juce::ParameterAttachment attachment;
};
} // namespace ui
