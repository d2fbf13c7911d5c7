/*
 * Builds a labelled vertical slider and ties it to a parameter through bindSlider. The popup
 * bubble shows the value, since the text box is off, and the tooltip takes the parameter's name.
 * An unknown parameter ID leaves the slider visible but unattached and without a tooltip.
 */
#include "plugins/dravik/editor/Fader.h"

#include "plugins/dravik/editor/DravikLook.h"
#include "plugins/dravik/editor/SliderBinding.h"

namespace dravik::ui
{
namespace
{
constexpr int bubbleHoverTimeoutMs = 2000;
constexpr int tooltipLength = 64;
} // namespace

Fader::Fader (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& labelText,
              juce::Colour capColour)
    : label (labelText)
{
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setPopupDisplayEnabled (true, true, nullptr, bubbleHoverTimeoutMs);
    // As a 64-bit number, so an opaque colour stays positive.
    slider.getProperties().set (capProperty, (juce::int64) capColour.getARGB());
    addAndMakeVisible (slider);

    auto* parameter = state.getParameter (parameterId);
    attachment = bindSlider (slider, parameter, state.undoManager);
    if (parameter != nullptr)
        slider.setTooltip (parameter->getName (tooltipLength));
}

void Fader::resized()
{
    // At a height of 200 the slider covers 6 to 166 and the label 170 to 200. Below 40 the
    // slider's height stops at zero instead of turning negative.
    slider.setBounds (0, 6, getWidth(), juce::jmax (0, getHeight() - 40));
}

void Fader::paint (juce::Graphics& g)
{
    const int labelBox = juce::jmin (getHeight(), 30);

    g.setColour (textColour);
    g.setFont (makeFont (11.0f, true, 0.03f));
    g.drawFittedText (label, 0, getHeight() - labelBox, getWidth(), labelBox, juce::Justification::centredTop, 2, 0.75f);
}
} // namespace dravik::ui
