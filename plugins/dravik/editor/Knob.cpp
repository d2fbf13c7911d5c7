/*
 * Combines a rotary slider, bound to its parameter by bindSlider, with a caption and value text
 * that the knob paints itself. Slider changes trigger a repaint, which fetches the text afresh
 * from the parameter.
 */
#include "plugins/dravik/editor/Knob.h"

#include "plugins/dravik/editor/DravikLook.h"
#include "plugins/dravik/editor/SliderBinding.h"

namespace dravik::ui
{
Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& labelText)
    : label (labelText), parameter (state.getParameter (parameterId))
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // From 225 to 495 degrees clockwise from the top: a sweep of 270 degrees with its middle, 360,
    // straight up. The last argument stops a drag at the ends.
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    addAndMakeVisible (slider);

    attachment = bindSlider (slider, parameter, state.undoManager);
    slider.onValueChange = [this] { repaint(); };
}

void Knob::resized()
{
    // At a height of 80 the slider covers 16 to 64, between the caption ending at 14 and the value
    // starting at 65.
    slider.setBounds (0, 16, getWidth(), juce::jmax (0, getHeight() - 32));
}

void Knob::paint (juce::Graphics& g)
{
    const int labelBox = juce::jmin (getHeight(), labelHeight);

    g.setColour (textColour);
    g.setFont (makeFont (11.0f, true, 0.06f));
    g.drawFittedText (label, 0, 0, getWidth(), labelBox, juce::Justification::centred, 1, 0.7f);

    // bindSlider gives no attachment for a null parameter, so this also guards the parameter
    // access below.
    if (attachment == nullptr)
        return;

    const int valueBox = juce::jmin (getHeight() - labelBox, 15);
    g.setColour (accentColour);
    g.setFont (makeFont (12.0f, true, 0.0f));
    g.drawFittedText (parameter->getCurrentValueAsText(), 0, getHeight() - valueBox, getWidth(), valueBox,
                      juce::Justification::centred, 1, 0.7f);
}
} // namespace dravik::ui
