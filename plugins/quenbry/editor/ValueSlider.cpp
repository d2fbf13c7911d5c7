/*
 * Binds a slider to a plugin parameter and draws its label, value and track. ValueSlider is also
 * the look of its inner slider: it paints the texts itself, and JUCE calls back into
 * drawLinearSlider for the track. LearnSlider sorts the presses, sending right clicks to the learn
 * menu and opening an undo step before any other press can change the value. With an unknown
 * parameter ID the control still appears, but without value text, menu or tip.
 */
#include "plugins/quenbry/editor/ValueSlider.h"

#include "plugins/quenbry/editor/LearnMenu.h"
#include "plugins/quenbry/editor/Tips.h"
#include "plugins/quenbry/editor/UndoStep.h"

namespace qnby::ui
{
LearnSlider::LearnSlider() = default;

void LearnSlider::mouseDown (const juce::MouseEvent& event)
{
    // Remembered for the whole gesture: JUCE's slider never sees this press, so the drag, release
    // and double click that follow must be kept from it as well.
    rightButton = event.mods.isPopupMenu();
    if (rightButton)
    {
        if (onLearnRequest)
            onLearnRequest();
        return;
    }
    // A press on the track moves the value at once.
    beginUndoStep (*this);
    juce::Slider::mouseDown (event);
}

void LearnSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (! rightButton)
        juce::Slider::mouseDrag (event);
}

void LearnSlider::mouseUp (const juce::MouseEvent& event)
{
    if (! rightButton)
        juce::Slider::mouseUp (event);
}

void LearnSlider::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (rightButton)
        return;
    // JUCE returns to the default after the release, when the press's step is closed.
    beginUndoStep (*this);
    juce::Slider::mouseDoubleClick (event);
    endUndoStep (*this);
}

ValueSlider::ValueSlider (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                          const juce::String& labelText, juce::uint32 accentColour)
    : parameter (state.getParameter (parameterId)), label (labelText), accent (accentColour)
{
    if (parameter != nullptr)
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider);

    for (auto* c : { static_cast<juce::Component*> (this), static_cast<juce::Component*> (&slider) })
    {
        c->setWantsKeyboardFocus (false);
        c->setMouseClickGrabsKeyboardFocus (false);
    }
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    if (parameter != nullptr)
    {
        const auto& range = parameter->getNormalisableRange();
        // The default is kept as 0 to 1 but the slider needs the plain value: in a linear range of
        // 0 to 10 with steps of 1, 0.52 becomes 5.2 and snaps to 5.
        const auto plainDefault = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue())));
        // Must follow the attachment, which sets a double-click value of its own.
        slider.setDoubleClickReturnValue (true, plainDefault);
    }

    slider.setLookAndFeel (this);
    // The value text is painted by this component, not by the slider, so it needs its own repaint.
    slider.onValueChange = [this] { repaint(); };
    slider.onLearnRequest = [this]
    {
        if (parameter != nullptr)
            openLearnMenu (*this, parameter->getParameterID(), label);
    };

    addAndMakeVisible (slider);
    if (parameter != nullptr)
        tips::attachTip (*this, parameter->getParameterID());
}

ValueSlider::~ValueSlider()
{
    // The slider points to this object as its look and the attachment refers to the slider, so
    // both ties are cut while everything is still alive.
    slider.setLookAndFeel (nullptr);
    attachment.reset();
}

void ValueSlider::setInlineLayout (bool shouldBeInline)
{
    inlineLayout = shouldBeInline;
    // The bounds haven't changed, so JUCE wouldn't call this by itself.
    resized();
    repaint();
}

void ValueSlider::resized()
{
    if (inlineLayout)
        slider.setBounds (inlineTrackX, (getHeight() - 22) / 2, getWidth() - inlineTrackX, 22);
    else
        slider.setBounds (0, 24, 142, 22);
}

void ValueSlider::paint (juce::Graphics& g)
{
    theme::useLookOf (this);
    const auto& p = theme::palette (theme::currentLook.load());
    const auto valueText = parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String();

    const auto labelX = inlineLayout ? 0 : 7;
    const auto labelBaseline = inlineLayout ? getHeight() / 2 + 4 : 9;
    const auto valueX = inlineLayout ? 36 : 7;
    const auto valueBaseline = inlineLayout ? getHeight() / 2 + 4 : 26;

    g.setColour (p[5]);
    g.setFont ((*fonts)[5]);
    g.drawSingleLineText (label, labelX, labelBaseline);
    g.setColour (p[4]);
    g.setFont ((*fonts)[6]);
    g.drawSingleLineText (valueText, valueX, valueBaseline);
}

juce::Colour ValueSlider::accentColour() const
{
    // An alpha byte of zero selects the look's ink, fetched at each draw so that it follows a
    // change of look. 0xFFC08A2B, for one, is used as it is.
    return accent < 0x01000000 ? theme::colour (4) : juce::Colour (accent);
}

void ValueSlider::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float,
                                    float, juce::Slider::SliderStyle, juce::Slider&)
{
    theme::useLookOf (this);
    const auto& p = theme::palette (theme::currentLook.load());
    const auto cy = (float) y + (float) height / 2.0f;
    const auto left = (float) x;

    g.setColour (p[8]);
    g.fillRoundedRectangle (left, cy - 1.5f, (float) width, 3.0f, 1.5f);
    g.setColour (accentColour());
    // A position left of the track's start gives a width of zero rather than a negative one.
    g.fillRoundedRectangle (juce::jmin (left, sliderPos), cy - 1.5f, juce::jmax (sliderPos - left, 0.0f), 3.0f, 1.5f);

    const auto thumb = juce::Rectangle<float> (13.0f, 13.0f).withCentre ({ sliderPos, cy });
    g.setColour (p[7]);
    g.fillEllipse (thumb);
    g.setColour (p[4]);
    g.drawEllipse (thumb, 1.4f);
}
} // namespace qnby::ui
