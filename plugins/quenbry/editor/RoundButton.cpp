/*
 * Draws and handles two small clickable controls, a round icon button and the chip that switches
 * tips on and off. Each paint first makes its window's look current and then takes colours from
 * that palette, so the order matters. Both act on the release of the mouse through one shared
 * test. The button's icon name picks its drawing and is also the key under which its explanation
 * is found.
 */
#include "plugins/quenbry/editor/RoundButton.h"

#include "plugins/quenbry/editor/Tips.h"

#include <cmath>

namespace qnby::ui
{
namespace
{
// JUCE sends the release to the component that got the press, even when the pointer has left it
// since. The bounds test therefore lets a user slide off to cancel.
bool releasedInside (const juce::Component& c, const juce::MouseEvent& event)
{
    return ! event.mods.isPopupMenu() && c.getLocalBounds().contains (event.getPosition());
}

// The icons, drawn in a 16 x 16 box.
juce::Path iconPath (const juce::String& icon)
{
    juce::Path path;
    if (icon == "undo" || icon == "redo")
    {
        // Redo is undo mirrored about x = 8: the arrow tip at 3.5 lands on 12.5.
        const auto x = [mirrored = icon == "redo"] (float v) { return mirrored ? 16.0f - v : v; };
        path.startNewSubPath (x (6.5f), 3.5f);
        path.lineTo (x (3.5f), 6.5f);
        path.lineTo (x (6.5f), 9.5f);
        path.startNewSubPath (x (3.5f), 6.5f);
        path.lineTo (x (10.0f), 6.5f);
        path.cubicTo (x (14.0f), 6.5f, x (14.0f), 13.0f, x (10.0f), 13.0f);
        path.lineTo (x (7.0f), 13.0f);
    }
    else if (icon == "settings")
    {
        constexpr auto twoPi = juce::MathConstants<float>::twoPi;
        // Sixteen flat steps around the centre, clockwise from the top, alternate between radius
        // 7.6 and 5.6 and so form eight teeth. Each step adds both of its ends at one radius, so
        // the flanks between steps run straight in and out.
        for (int k = 0; k < 16; ++k)
        {
            const auto radius = k % 2 == 0 ? 7.6f : 5.6f;
            const juce::Point<float> a (8.0f + radius * std::sin (twoPi * (float) k / 16.0f), 8.0f - radius * std::cos (twoPi * (float) k / 16.0f));
            const juce::Point<float> b (8.0f + radius * std::sin (twoPi * (float) (k + 1) / 16.0f),
                                        8.0f - radius * std::cos (twoPi * (float) (k + 1) / 16.0f));
            if (k == 0)
                path.startNewSubPath (a);
            else
                path.lineTo (a);
            path.lineTo (b);
        }
        path.closeSubPath();
        path.addEllipse (8.0f - 2.4f, 8.0f - 2.4f, 4.8f, 4.8f);
    }
    else if (icon == "close")
    {
        path.startNewSubPath (10.0f, 4.0f);
        path.lineTo (6.0f, 8.0f);
        path.lineTo (10.0f, 12.0f);
    }
    else
    {
        path.startNewSubPath (6.0f, 4.0f);
        path.lineTo (10.0f, 8.0f);
        path.lineTo (6.0f, 12.0f);
    }
    return path;
}
} // namespace

RoundButton::RoundButton (const juce::String& iconName, std::function<void (const juce::MouseEvent&)> click)
    : onClick (std::move (click)), icon (iconName)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    tips::attachTip (*this, icon);
}

void RoundButton::setIcon (const juce::String& name)
{
    icon = name;
    tips::attachTip (*this, icon);
    repaint();
}

void RoundButton::paint (juce::Graphics& g)
{
    theme::useLookOf (this);
    const auto& p = theme::palette (theme::currentLook.load());
    const auto a = currentAlpha();
    const auto w = (float) getWidth(), h = (float) getHeight();

    // The exact comparison works because currentAlpha returns one of two literals, 0.35 or 1.
    const auto ring = isMouseOver() && a == 1.0f ? p[4] : p[2];
    g.setColour (ring.withMultipliedAlpha (a));
    // With a stroke 1 wide, the inset of 0.75 keeps the outer edge inside the bounds, where it is
    // not clipped.
    g.drawEllipse (0.75f, 0.75f, w - 1.5f, h - 1.5f, 1.0f);

    g.setColour (p[4].withAlpha ((juce::uint8) juce::roundToInt (255.0f * a)));
    // This has to come before iconPath, which knows no "help" and would return the chevron.
    if (icon == "help")
    {
        g.setFont (fonts->withHeight (4, 20.0f));
        g.drawText ("?", juce::Rectangle<float> (0.0f, 1.0f, w, h), juce::Justification::centred, false);
        return;
    }

    const auto isCog = icon == "settings";
    const auto scale = isCog ? 1.0f : 0.8125f;
    auto path = iconPath (icon);
    // The box centre moves to the origin first, so that scaling keeps the icon centred. A scale of
    // 0.8125 turns 16 units into 13; the stroke is applied afterwards and keeps its width.
    path.applyTransform (juce::AffineTransform::translation (-8.0f, -8.0f).scaled (scale).translated (w / 2.0f, h / 2.0f));
    g.strokePath (path, juce::PathStrokeType (isCog ? 1.3f : 1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void RoundButton::mouseUp (const juce::MouseEvent& event)
{
    if (releasedInside (*this, event) && onClick)
        onClick (event);
}

TipsChip::TipsChip()
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    tips::attachTip (*this, "tips");
}

void TipsChip::paint (juce::Graphics& g)
{
    theme::useLookOf (this);
    const auto& p = theme::palette (theme::currentLook.load());
    const auto on = tips::areTipsEnabled();
    g.setColour (on ? p[4].withAlpha ((juce::uint8) 178) : p[2]);
    // The inset is half the stroke width, which puts the line's outer edge exactly on the bounds.
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.65f), 5.0f, 1.3f);
    g.setColour (on ? p[4] : p[6]);
    g.setFont ((*fonts)[7]);
    g.drawText ("tips", getLocalBounds(), juce::Justification::centred, false);
}

void TipsChip::mouseUp (const juce::MouseEvent& event)
{
    if (! releasedInside (*this, event))
        return;
    tips::setTipsEnabled (! tips::areTipsEnabled());
    repaint();
}
} // namespace qnby::ui
