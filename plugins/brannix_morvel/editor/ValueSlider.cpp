/*
 * Draws one knob as a label strip above a track and turns pointer presses into callbacks. Values
 * come in through setState and go out through onChange, while a press also updates the local value
 * at once, so the thumb follows the pointer without waiting for a refresh. The dragging flag, set
 * only by a press on the track, ties mouseDown, mouseDrag and mouseUp together.
 */
#include "plugins/brannix_morvel/editor/ValueSlider.h"

#include "plugins/brannix_morvel/editor/MorvelButton.h"

#include <cmath>

namespace morvel::ui
{

ValueSlider::ValueSlider (UiContext& c) : context (c)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void ValueSlider::setState (const juce::String& newLabel, const juce::String& newText, float newValue, bool newLocked,
                            bool newInUse, juce::uint32 newColour)
{
    // Returning early when nothing differs lets a panel refresh call this often without a repaint
    // each time.
    if (newLabel == label && newText == valueText && newValue == value && newLocked == locked && newInUse == inUse
        && newColour == colour)
        return;
    label = newLabel;
    valueText = newText;
    value = newValue;
    locked = newLocked;
    inUse = newInUse;
    colour = newColour;
    repaint();
}

float ValueSlider::valueForX (float x) const
{
    // The inverse of the thumb position in paint: at width 112 the track runs from 6 to 106, so x
    // 56 gives 0.5. Positions past either end clamp to 0 or 1, and the minimum divisor of 1 avoids
    // dividing by zero at width 12.
    return juce::jlimit (0.0f, 1.0f, (x - 6.0f) / (float) std::max (getWidth() - 12, 1));
}

juce::Rectangle<float> ValueSlider::trackArea() const
{
    return { 6.0f, (float) getHeight() - 8.0f, (float) getWidth() - 12.0f, 3.0f };
}

void ValueSlider::mouseMove (const juce::MouseEvent& event)
{
    // Rows 0 to 12 are the label strip, the same split that mouseDown makes with y > 12.
    const bool top = event.y < 13;
    if (top == hoverTop)
        return;
    hoverTop = top;
    setMouseCursor (hoverTop && lockable && inUse ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void ValueSlider::mouseExit (const juce::MouseEvent&)
{
    if (! hoverTop)
        return;
    hoverTop = false;
    repaint();
}

void ValueSlider::mouseDown (const juce::MouseEvent& event)
{
    if (! inUse)
        return;
    if (event.y > 12)
    {
        dragging = true;
        // Runs before the first onChange, so a listener sees start, values, end, even for a press
        // without movement.
        if (onDragStart)
            onDragStart (event);
        value = valueForX ((float) event.x);
        if (onChange)
            onChange (value);
        repaint();
    }
    else if (lockable && onLockToggle)
    {
        onLockToggle();
    }
}

void ValueSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (! dragging)
        return;
    // Only x counts, so a drag carries on when the pointer leaves the track vertically.
    value = valueForX ((float) event.x);
    if (onChange)
        onChange (value);
    repaint();
}

void ValueSlider::mouseUp (const juce::MouseEvent& event)
{
    // Tests dragging and not inUse, so a started drag still gets its onDragEnd if the knob goes
    // out of use midway.
    if (! dragging)
        return;
    dragging = false;
    if (onDragEnd)
        onDragEnd (event);
    repaint();
}

void ValueSlider::paint (juce::Graphics& g)
{
    const auto& look = context.look();
    const float W = (float) getWidth(), H = (float) getHeight();
    const float t = std::min (H, 13.0f);
    float r = H - t;

    g.setFont (look.labelFont);
    g.setColour (locked ? look.accent : (hoverTop && lockable && inUse ? look.ink : look.inkDim));
    // A lockable knob gives up 12 pixels on the right, so the label does not run under the lock
    // icon.
    g.drawFittedText (label, juce::Rectangle<float> (0.0f, 0.0f, std::max (lockable ? W - 12.0f : W, 0.0f), t).toNearestInt(),
                      juce::Justification::centredLeft, 1, 0.7f);

    if (inUse && lockable && (locked || hoverTop))
    {
        const float u = std::min (W, 11.0f);
        drawIcon (g, locked ? 4 : 5, { W - u + (u - 10.0f) / 2.0f, (t - 10.0f) / 2.0f, 10.0f, 10.0f },
                  locked ? look.accent : look.inkFaint, 1.6f);
    }

    const float gap = std::min (r, 2.0f);
    r -= gap;
    g.setFont (look.valueFont);
    g.setColour (inUse ? look.ink : look.inkFaint);
    g.drawFittedText (valueText, juce::Rectangle<float> (0.0f, t + gap, W, std::min (r, 16.0f)).toNearestInt(),
                      juce::Justification::centredLeft, 1, 0.75f);

    g.setColour (look.track);
    g.fillRoundedRectangle (trackArea(), 1.5f);
    if (! inUse)
        return;

    const auto fill = locked ? look.accent : juce::Colour (colour);
    g.setColour (fill);
    g.fillRoundedRectangle ({ 6.0f, H - 8.0f, std::max ((W - 12.0f) * value, 0.0f), 3.0f }, 1.5f);

    // Half of the 3 pixel track below its top at H - 8, so the thumb sits centred on the line.
    const juce::Point<float> centre (6.0f + (W - 12.0f) * value, H - 6.5f);
    g.setColour (locked ? look.accent : look.well);
    g.fillEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre (centre));
    g.setColour (locked ? look.accent : (dragging ? fill : look.ink));
    g.drawEllipse (juce::Rectangle<float> (9.5f, 9.5f).withCentre (centre), 1.5f);
}

} // namespace morvel::ui
