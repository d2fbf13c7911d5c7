/*
 * Ties a rotary slider to a parameter and paints the label and value text itself, as the slider's
 * own text box is off. The attachment carries changes both ways, and each change of the slider
 * repaints the whole component to refresh the text.
 */
#include "plugins/cresswin/editor/Knob.h"

#include "plugins/cresswin/editor/CresswinLook.h"

namespace ui
{
Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& labelText,
            juce::Colour accent, bool centreZero, bool oscZones)
    : parameter (state.getParameter (parameterID)), label (labelText)
{
    jassert (parameter != nullptr);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Angles run clockwise from the top: 225 to 495 degrees is a 270 degree sweep from lower left
    // to lower right.
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    slider.setMouseDragSensitivity (220);
    slider.setColour (juce::Slider::rotarySliderFillColourId, accent);
    slider.getProperties().set ("centreZero", centreZero);
    slider.getProperties().set ("oscZones", oscZones);

    attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, state.undoManager);

    const auto& range = parameter->getNormalisableRange();
    const auto resetValue = centreZero
                                ? 0.0
                                : (double) range.snapToLegalValue (
                                    range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue())));
    // Has to come after the attachment is made, as that sets a double-click value of its own from
    // the parameter's default.
    slider.setDoubleClickReturnValue (true, resetValue, juce::ModifierKeys::altModifier);

    slider.onValueChange = [this] { repaint(); };
    addAndMakeVisible (slider);
}

// The attachment unregisters from the slider as it goes, so the slider must still exist.
Knob::~Knob() { attachment.reset(); }

// Centres the knob between strips of up to 20 px for the texts. At 124 x 136 with a size of 78 it
// sits at x = 23, y = 20 + 9 = 29.
void Knob::resized()
{
    const auto h = getHeight();
    const auto t = juce::jmin (h, 20);
    const auto b = juce::jmin (h - t, 20);
    const auto k = knobSize;
    slider.setBounds ((getWidth() - k) / 2, t + (h - t - b - k) / 2, k, k);
}

void Knob::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.setColour (colour (colours::ink));
    g.setFont (makeFont (11.5f, true, 0.17f));
    g.drawText (label.toUpperCase(), 0, 0, w, juce::jmin (h, 18), juce::Justification::centred, true);

    // The value gets only what the label leaves: at a height of 30, the label takes 18 and the
    // value 12.
    const auto v = juce::jmin (h - juce::jmin (h, 18), 18);
    g.setFont (makeFont (12.5f, false));
    g.drawText (parameter->getCurrentValueAsText(), 0, h - v, w, v, juce::Justification::centred, true);
}
} // namespace ui
