/*
 * Two small text buttons that are bound to no parameter: they call the functions handed to them
 * and store no on/off state of their own. MiniToggle asks isOn at each paint and acts on the
 * press, while FrameButton waits for the release, so a user can slide off it to cancel.
 */
#include "plugins/quenbry/editor/PlainButtons.h"

namespace qnby::ui
{
namespace
{
void preparePlainButton (juce::Component& c)
{
    c.setWantsKeyboardFocus (false);
    c.setMouseClickGrabsKeyboardFocus (false);
    c.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}
} // namespace

MiniToggle::MiniToggle (const juce::String& t, std::function<bool()> on, std::function<void()> click)
    : text (t), isOn (std::move (on)), onClick (std::move (click))
{
    preparePlainButton (*this);
}

void MiniToggle::mouseDown (const juce::MouseEvent& event)
{
    // A right click belongs to the window's settings menu.
    if (event.mods.isPopupMenu())
        return;
    onClick();
    // The toggle gets no notice when the answer of isOn changes, so it repaints itself after its
    // own click.
    repaint();
}

void MiniToggle::paint (juce::Graphics& g)
{
    theme::useLookOf (this);
    const auto& p = theme::palette (theme::currentLook.load());
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    const auto on = isOn();

    if (on)
    {
        g.setColour (p[4]);
        g.fillRoundedRectangle (area, 3.0f);
    }
    else
    {
        g.setColour (p[4].withAlpha ((juce::uint8) 0x73));
        g.drawRoundedRectangle (area, 3.0f, 1.0f);
    }
    g.setColour (on ? p[1] : p[4]);
    g.setFont ((*fonts)[5]);
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}

FrameButton::FrameButton (const juce::String& t, std::function<void()> click) : text (t), onClick (std::move (click))
{
    preparePlainButton (*this);
}

void FrameButton::mouseUp (const juce::MouseEvent& event)
{
    // JUCE sends the release here even when the pointer has left the button, hence the bounds
    // test: at a width of 28, x from 0 to 27 counts and 28 does not.
    if (! event.mods.isPopupMenu() && event.x >= 0 && event.x < getWidth() && event.y >= 0 && event.y < getHeight() && onClick)
        onClick();
}

void FrameButton::paint (juce::Graphics& g)
{
    theme::useLookOf (this);
    const auto& p = theme::palette (theme::currentLook.load());
    const auto area = getLocalBounds().toFloat().reduced (0.65f);
    g.setColour (p[2]);
    g.drawRoundedRectangle (area, 5.0f, 1.3f);
    g.setColour (p[4]);

    if (text == "<" || text == ">")
    {
        const auto c = area.getCentre();
        // The sign of d mirrors the arrow: for "<" the tip lies 2.5 px left of the centre and both
        // ends lie 2.5 px right of it.
        const auto d = text == "<" ? -2.5f : 2.5f;
        juce::Path chevron;
        chevron.startNewSubPath (c.x - d, c.y - 5.0f);
        chevron.lineTo (c.x + d, c.y);
        chevron.lineTo (c.x - d, c.y + 5.0f);
        g.strokePath (chevron, juce::PathStrokeType (1.3f));
        return;
    }
    g.setFont ((*fonts)[7]);
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}
} // namespace qnby::ui
