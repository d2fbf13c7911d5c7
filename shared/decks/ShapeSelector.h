#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Draws the waveform icon of a tape oscillator shape (0 Sine, 1 Triangle, 2 or more Random) into an area.
void drawShapeIcon (juce::Graphics& g, juce::Rectangle<float> area, int shape, juce::Colour colour);

// The three-way choice of the tape oscillator shape. With a linked parameter, one choice sets both tapes.
class ShapeSelector : public juce::Component, public juce::SettableTooltipClient
{
public:
    ShapeSelector (juce::RangedAudioParameter* parameter, juce::Colour accent, bool vertical,
                   juce::RangedAudioParameter* linkedParameter = nullptr);
    ~ShapeSelector() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    int getSelectedIndex() const noexcept { return selectedIndex; }
    // The cell of shape i in this component's coordinates.
    juce::Rectangle<float> getCell (int index) const;

private:
    juce::RangedAudioParameter* parameter;
    juce::RangedAudioParameter* linkedParameter;
    juce::Colour accent;
    bool vertical;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    std::unique_ptr<juce::ParameterAttachment> linkedAttachment;
    int selectedIndex = 0;
};
