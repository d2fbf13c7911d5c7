/*
 * Paints the editor's small keys and ties the padlock to its parameter. Constructors pass through
 * makeKeyLike for shared focus, cursor and title settings, and most painting starts with drawKey
 * and then shifts the symbol by half a pixel up or down to show the press. Lock alone handles its
 * click here and keeps no switch state of its own: it reads the parameter when clicked and when
 * painted, so the parameter must outlive it.
 */
#include "Buttons.h"

namespace krvn::ui
{
using namespace theme;

void makeKeyLike (juce::Component& key, const juce::String& title)
{
    key.setWantsKeyboardFocus (false);
    // Refusing focus is not enough by itself, since a click could still pass it to a parent that
    // wants it.
    key.setMouseClickGrabsKeyboardFocus (false);
    key.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    key.setTitle (title);
}

Help::Help (const Riso* risoToUse) : juce::Button ("Manual"), riso (risoToUse)
{
    makeKeyLike (*this, "Manual");
}

void Help::paintButton (juce::Graphics& g, bool, bool down)
{
    drawKey (g, getLocalBounds().toFloat(), down, false, 5.0f);
    g.setColour (colour (down ? paper : ink));
    g.setFont (font (riso->medium, 13.0f));
    g.drawText ("?", getLocalBounds().toFloat().translated (0.0f, down ? 0.5f : -0.5f), juce::Justification::centred,
                false);
}

SmallButton::SmallButton (const Riso* risoToUse, const juce::String& label, bool upperCaseLabel)
    : juce::Button (label), upperCase (upperCaseLabel), riso (risoToUse)
{
    makeKeyLike (*this, label);
}

void SmallButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // A key that is toggled on looks the same as one held down.
    const auto lit = getToggleState() || down;
    drawKey (g, getLocalBounds().toFloat(), lit, highlighted, 5.0f);

    const auto textColour = colour (lit ? paper : ink);
    const auto offset = lit ? 0.5f : -0.5f;
    auto textArea = juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), (float) getHeight());

    // The lamp is optional and is read only while painting, so a changed level shows at the next
    // repaint and the function should return quickly.
    if (lamp)
    {
        const auto level = juce::jlimit (0.0f, 1.0f, lamp());
        const juce::Rectangle<float> dot (9.0f, (float) getHeight() / 2.0f + offset - 3.0f, 6.0f, 6.0f);
        g.setColour (textColour.withAlpha ((juce::uint8) 0x47));
        g.fillEllipse (dot);

        if (level > 0.0f)
        {
            // Red covers the dim dot in proportion to the level: 0.2 gives an alpha of 51.
            g.setColour (withAlpha (red, level >= 1.0f ? 255 : (juce::uint8) juce::roundToInt (level * 255.0f)));
            g.fillEllipse (dot);
        }

        // Starting the area at 10 moves the centred label 5 pixels right, away from the dot.
        textArea = { 10.0f, 0.0f, juce::jmax ((float) getWidth() - 10.0f, 0.0f), (float) getHeight() };
    }

    g.setColour (textColour);

    if (upperCase)
    {
        g.setFont (font (riso->medium, 11.0f, 0.08f));
        drawTrackedText (g, getButtonText().toUpperCase(), textArea.translated (0.0f, offset), juce::Justification::centred);
    }
    else
    {
        g.setFont (font (riso->medium, 11.0f, 0.02f));
        g.drawText (getButtonText(), textArea.translated (0.0f, offset), juce::Justification::centred, false);
    }
}

// Exactly "redo" selects the mirrored arrow and its title; other names give undo.
UndoButton::UndoButton (const juce::String& name) : juce::Button (name), kind (name)
{
    makeKeyLike (*this, name == "redo" ? "Redo" : "Undo");
}

juce::Path UndoButton::makeArrow (bool redo)
{
    juce::Path arrow;
    arrow.startNewSubPath (6.5f, 3.5f);
    arrow.lineTo (3.5f, 6.5f);
    arrow.lineTo (6.5f, 9.5f);
    arrow.startNewSubPath (3.5f, 6.5f);
    arrow.lineTo (10.0f, 6.5f);
    arrow.cubicTo (14.0f, 6.5f, 14.0f, 13.0f, 10.0f, 13.0f);
    arrow.lineTo (7.0f, 13.0f);

    // Flips x to 16 - x within the design box, so the tip at 3.5 moves to 12.5. The shift must
    // follow the scaling.
    if (redo)
        arrow.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (16.0f, 0.0f));

    return arrow;
}

void UndoButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto enabled = isEnabled();
    // A disabled key shows neither press nor highlight.
    const auto pressed = enabled && down;
    drawKey (g, getLocalBounds().toFloat(), pressed, enabled && highlighted, 5.0f);

    const auto offset = pressed ? 0.5f : -0.5f;
    auto arrow = makeArrow (kind == "redo");
    // At 0.875 the 16-unit box measures 14 pixels, so taking off 7 centres it.
    arrow.applyTransform (juce::AffineTransform::scale (0.875f).translated ((float) getWidth() / 2.0f - 7.0f,
                                                                            (float) getHeight() / 2.0f + offset - 7.0f));
    g.setColour (! enabled ? juce::Colour (disabledColour) : colour (pressed ? paper : ink));
    g.strokePath (arrow, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

Lock::Lock (juce::RangedAudioParameter& parameterToUse) : juce::Button ("Mix lock"), parameter (parameterToUse)
{
    makeKeyLike (*this, "Mix morphs");
    parameter.addListener (this);
}

Lock::~Lock()
{
    // The listener goes first: a parameter change arriving after the cancel could otherwise queue
    // a new update for an object being destroyed.
    parameter.removeListener (this);
    cancelPendingUpdate();
}

void Lock::clicked()
{
    // The gesture calls let the host treat the change as one user action, for instance when
    // recording automation.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.getValue() > 0.5f ? 0.0f : 1.0f);
    parameter.endChangeGesture();
    repaint();
}

void Lock::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto on = parameter.getValue() > 0.5f;
    const auto c = highlighted ? colour (ink) : withAlpha (ink, 0xd1);
    const auto cx = (float) getWidth() / 2.0f;
    const auto yb = (float) getHeight() - 9.0f;
    // Open lifts the shackle by 2.4. With yb at 20, its right leg then ends at 18.7, clear of the
    // body; closed, both legs reach 20.5 and are hidden under the body drawn afterwards.
    const auto ya = yb - 0.5f - (on ? 2.4f : 0.0f);
    constexpr auto radius = 2.9f;

    juce::Path shackle;
    shackle.startNewSubPath (cx - radius, on ? yb - 0.2f : yb + 0.5f);
    shackle.lineTo (cx - radius, ya);
    // Angles count clockwise from the top, so the arc runs over it from the left leg to the right
    // and continues the same line.
    shackle.addCentredArc (cx, ya, radius, radius, 0.0f, -juce::MathConstants<float>::halfPi,
                           juce::MathConstants<float>::halfPi);
    shackle.lineTo (cx + radius, on ? ya + 1.6f : yb + 0.5f);
    g.setColour (c);
    g.strokePath (shackle, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const juce::Rectangle<float> body (cx - 5.0f, yb, 10.0f, 7.5f);

    if (! on)
    {
        g.fillRoundedRectangle (body, 1.8f);
        g.setColour (colour (paper));
        g.fillEllipse (cx - 1.0f, yb + 2.75f, 2.0f, 2.0f);
    }
    else
    {
        g.setColour (colour (paper));
        g.fillRoundedRectangle (body, 1.8f);
        g.setColour (c);
        // Inset by half of the 1.2 stroke, so the outline's outer edge matches the closed body.
        g.drawRoundedRectangle (cx - 4.4f, yb + 0.6f, 8.8f, 6.3f, 1.6f, 1.2f);
    }
}
} // namespace krvn::ui
