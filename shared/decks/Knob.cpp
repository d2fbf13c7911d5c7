/*
 * Sets up a rotary slider, ties it to a parameter if the ID finds one, and paints the caption in
 * the strip that resized keeps free above the slider.
 */
#include "shared/decks/Knob.h"

#include "shared/decks/Palette.h"
#include "shared/decks/UiFont.h"

Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& caption,
            juce::Colour fillColour)
    : label (caption)
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 72, 18);
    slider.setColour (juce::Slider::rotarySliderFillColourId, fillColour);
    // The angles run clockwise from 12 o'clock, from 216 to 504 degrees: a sweep of 288 degrees
    // with its middle at the top.
    slider.setRotaryParameters (1.2f * juce::MathConstants<float>::pi, 2.8f * juce::MathConstants<float>::pi, true);
    slider.setMouseDragSensitivity (220);
    addAndMakeVisible (slider);

    if (auto* parameter = state.getParameter (parameterID))
    {
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, state.undoManager);
        // The parameter reports its default as 0 to 1, but the slider works in real units, so it
        // is converted and snapped to a legal step.
        const auto defaultValue = parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue()));
        slider.setDoubleClickReturnValue (true, parameter->getNormalisableRange().snapToLegalValue (defaultValue),
                                          juce::ModifierKeys::altModifier);
    }
}

Knob::~Knob()
{
    // The attachment refers to the slider and must go before it.
    attachment.reset();
}

void Knob::resized()
{
    const auto strip = label.isNotEmpty() ? 16 : 0;
    slider.setBounds (0, strip, getWidth(), juce::jmax (getHeight() - strip, 0));
}

void Knob::paint (juce::Graphics& g)
{
    g.setColour (palette::ink);
    g.setFont (uiFont (11.0f, true));
    g.drawText (label.toUpperCase(), juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), 16)),
                juce::Justification::centred, true);
}
