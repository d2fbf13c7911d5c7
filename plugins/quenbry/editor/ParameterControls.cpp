/*
 * Draws three clickable controls and binds each to one plug-in parameter through a
 * juce::ParameterAttachment. A left press opens an undo step and hands the new value to the
 * attachment; the attachment's callback then stores the drawn state and repaints, so a press and a
 * host's automation show up by the same path. A right press opens the learn menu and leaves the
 * value alone. Each paint calls useLookOf before it reads the palette of the current look.
 */
#include "plugins/quenbry/editor/ParameterControls.h"

#include "plugins/quenbry/editor/LearnMenu.h"
#include "plugins/quenbry/editor/Tips.h"
#include "plugins/quenbry/editor/UndoStep.h"

namespace qnby::ui
{
namespace
{
juce::RangedAudioParameter& parameterOf (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    auto* parameter = state.getParameter (id);
    jassert (parameter != nullptr); // the editor names only parameters of the layout
    return *parameter;
}

// Both focus calls are needed: the first keeps the control from taking the keyboard, the second
// keeps a click from passing the focus on to a parent.
void prepareControl (juce::Component& c, const juce::String& parameterId)
{
    c.setWantsKeyboardFocus (false);
    c.setMouseClickGrabsKeyboardFocus (false);
    c.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    tips::attachTip (c, parameterId);
}
} // namespace

ParamButton::ParamButton (juce::AudioProcessorValueTreeState& state, const juce::String& id, const juce::String& text,
                          bool isMomentary)
    : parameterId (id), label (text), momentary (isMomentary),
      attachment (parameterOf (state, id), [this] (float value) { on = value > 0.5f; repaint(); })
{
    prepareControl (*this, parameterId);
    // Runs the callback once with the current value; without it the button would look off until
    // the parameter next changed. The attachment is declared last, so it is destroyed before the
    // members its callback writes.
    attachment.sendInitialUpdate();
}

void ParamButton::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
    {
        openLearnMenu (*this, parameterId, label);
        return;
    }

    beginUndoStep (*this);
    // Tells mouseUp that a left press came first. A right press returns above without setting it,
    // so its release sends nothing.
    pressed = true;
    if (momentary)
    {
        // This gesture stays open until mouseUp ends it, so the host sees the 1 and the 0 as one
        // touch.
        attachment.beginGesture();
        attachment.setValueAsPartOfGesture (1.0f);
    }
    else
    {
        attachment.setValueAsCompleteGesture (on ? 0.0f : 1.0f);
    }
}

void ParamButton::mouseUp (const juce::MouseEvent&)
{
    if (! pressed)
        return;
    pressed = false;
    if (momentary)
    {
        attachment.setValueAsPartOfGesture (0.0f);
        attachment.endGesture();
    }
}

void ParamButton::paint (juce::Graphics& g)
{
    theme::useLookOf (this);
    const auto& p = theme::palette (theme::currentLook.load());
    // Half the 1.3 px frame: a stroke is centred on its path, so this inset keeps its outer edge
    // within the bounds.
    const auto area = getLocalBounds().toFloat().reduced (0.65f);

    if (on)
    {
        g.setColour (p[4]);
        g.fillRoundedRectangle (area, 5.0f);
    }
    else
    {
        g.setColour (p[2]);
        g.drawRoundedRectangle (area, 5.0f, 1.3f);
    }
    g.setColour (on ? p[1] : p[4]);
    g.setFont ((*fonts)[7]);
    g.drawText (label, getLocalBounds(), juce::Justification::centred, false);
}

ParamChip::ParamChip (juce::AudioProcessorValueTreeState& state, const juce::String& id, const juce::String& text,
                      juce::uint32 colour)
    : parameterId (id), label (text), chipColour (colour),
      attachment (parameterOf (state, id), [this] (float value) { on = value > 0.5f; repaint(); })
{
    prepareControl (*this, parameterId);
    attachment.sendInitialUpdate();
}

void ParamChip::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
    {
        openLearnMenu (*this, parameterId, label);
        return;
    }
    beginUndoStep (*this);
    attachment.setValueAsCompleteGesture (on ? 0.0f : 1.0f);
}

void ParamChip::paint (juce::Graphics& g)
{
    theme::useLookOf (this);
    const auto& p = theme::palette (theme::currentLook.load());
    const auto area = getLocalBounds().toFloat().reduced (0.5f);

    if (on)
    {
        g.setColour (chipColour.withAlpha ((juce::uint8) 0x29));
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (chipColour);
    }
    else
    {
        g.setColour (p[2]);
    }
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
    g.setColour (on ? p[4] : p[5]);
    g.setFont ((*fonts)[7]);
    g.drawText (label, getLocalBounds(), juce::Justification::centred, false);
}

ChoiceSwitch::ChoiceSwitch (juce::AudioProcessorValueTreeState& state, const juce::String& id, const juce::String& text,
                            const juce::StringArray& optionTexts)
    : parameterId (id), label (text), options (optionTexts),
      attachment (parameterOf (state, id),
                  [this] (float value)
                  {
                      // The value is the option's index. With three options 1.9 rounds to 2 and 5
                      // is cut to 2; the inner jmax keeps the upper limit at 0 for an empty list.
                      selected = juce::jlimit (0, juce::jmax (options.size() - 1, 0), juce::roundToInt (value));
                      repaint();
                  })
{
    jassert (! options.isEmpty());
    prepareControl (*this, parameterId);
    attachment.sendInitialUpdate();
}

ChoiceSwitch::ChoiceSwitch (juce::AudioProcessorValueTreeState& state, const juce::String& id, const juce::String& text,
                            const juce::String& first, const juce::String& second)
    : ChoiceSwitch (state, id, text, juce::StringArray { first, second })
{
}

// Multiplies before it divides, so the integer division picks the segment: with width 300 and
// three options, x = 199 gives 597 / 300 = 1 and x = 200 gives 2. A drag past the right edge is
// clamped to the last option, and a width of 0 counts as 1 to avoid a division by zero.
int ChoiceSwitch::indexAt (int x, int width, int numOptions)
{
    const auto w = width < 2 ? 1 : width;
    return juce::jlimit (0, juce::jmax (numOptions - 1, 0), numOptions * x / w);
}

// Under a label the frame's outer edge runs from y = 17 to y = 43, whatever the height, so a
// labelled switch needs at least 43 px.
juce::Rectangle<float> ChoiceSwitch::segmentArea() const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    return label.isNotEmpty() ? juce::Rectangle<float> (0.65f, 17.65f, w - 1.3f, 24.7f)
                              : juce::Rectangle<float> (0.65f, 0.65f, w - 1.3f, h - 1.3f);
}

void ChoiceSwitch::paint (juce::Graphics& g)
{
    theme::useLookOf (this);
    const auto& p = theme::palette (theme::currentLook.load());

    if (label.isNotEmpty())
    {
        g.setColour (p[5]);
        g.setFont ((*fonts)[5]);
        g.drawSingleLineText (label, 0, 9);
    }

    const auto area = segmentArea();
    const auto n = juce::jmax (options.size(), 1);
    const auto segmentWidth = area.getWidth() / (float) n;
    g.setFont ((*fonts)[7]);

    for (int i = 0; i < options.size(); ++i)
    {
        const auto segment = area.withX (area.getX() + segmentWidth * (float) i).withWidth (segmentWidth);
        if (i == selected)
        {
            g.setColour (p[4]);
            g.fillRoundedRectangle (segment, 5.0f);
        }
        g.setColour (i == selected ? p[1] : p[4]);
        g.drawText (options[i], segment, juce::Justification::centred, false);
    }

    g.setColour (p[2]);
    g.drawRoundedRectangle (area, 5.0f, 1.3f);
}

// Only x is looked at, so a press on the label above also selects. A switch without a label gets
// its menu title from its options, such as "free / sync".
void ChoiceSwitch::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
    {
        openLearnMenu (*this, parameterId, label.isNotEmpty() ? label : options.joinIntoString (" / "));
        return;
    }
    beginUndoStep (*this);
    attachment.setValueAsCompleteGesture ((float) indexAt (event.x, getWidth(), options.size()));
}
} // namespace qnby::ui
