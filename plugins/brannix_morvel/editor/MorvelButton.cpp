/*
 * Implements one button component whose look is chosen by an integer kind, together with free
 * functions that draw icons, build the effect type menu and format numbers. The setters store
 * text, state and colour and ask for a repaint only when something changed; paint then draws
 * everything from those fields and the current look. A click only calls onClick: the button never
 * switches its own on state, so its owner must do that through setOnAndColour. Icons are drawn on
 * a 16 by 16 grid and scaled to the space they are given.
 */
#include "plugins/brannix_morvel/editor/MorvelButton.h"

#include "shared/effects/EffectCatalogue.h"

#include <cmath>

namespace morvel::ui
{

namespace
{
juce::Colour dimmed (juce::Colour c, float a)
{
    return c.withMultipliedAlpha (a);
}

// Keeps padded sizes from going negative when a button is narrower than its padding: a framed
// button 12 wide gives 12 - 20 = -8, which becomes 0.
float nonNegative (float v)
{
    return std::max (v, 0.0f);
}
} // namespace

// Turning off the wish for focus is not enough, since JUCE may then offer the focus of a click to
// a parent. With click focus off as well, pressing the button leaves the keyboard focus where it
// was.
Button::Button (UiContext& c, int k, int i, const juce::String& t)
    : kind (k), icon (i), context (c), text (t)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

// The early return makes it cheap to set the same text repeatedly, as a periodic refresh may do.
void Button::setText (const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    repaint();
}

// The colour is ARGB, and an alpha byte of 0 means no custom colour, in which case paint uses the
// look's own colours. Setting the same pair again causes no repaint.
void Button::setOnAndColour (bool newOn, juce::uint32 newColour)
{
    if (on == newOn && colour == newColour)
        return;
    on = newOn;
    colour = newColour;
    repaint();
}

bool Button::hovering() const
{
    return isEnabled() && isMouseOver();
}

void Button::mouseUp (const juce::MouseEvent& event)
{
    if (! isEnabled())
        return;
    // Every parent must be enabled too; isEnabled covers them, a press dragged out does not click.
    const auto p = event.getPosition();
    // The far edges are exclusive: on a button 40 wide, x = 39 still clicks and x = 40 does not.
    if (p.x < 0 || p.y < 0 || p.x >= getWidth() || p.y >= getHeight())
        return;
    if (onClick)
        onClick();
}

void Button::paint (juce::Graphics& g)
{
    // The look is fetched on every paint and not stored, so a change of look takes effect with the
    // next repaint.
    const auto& look = context.look();
    const float W = (float) getWidth(), H = (float) getHeight();
    const bool hover = hovering();
    const float a = isEnabled() ? 1.0f : 0.35f;
    // Only the alpha byte is tested, so 0x00ff0000 counts as no colour although its red is set.
    const bool hasColour = (colour >> 24) != 0;
    const juce::Colour custom (colour);

    switch (kind)
    {
        case framed:
        {
            g.setColour (dimmed (hover ? look.ink : look.outline, a));
            // Insetting by half a pixel places the one pixel stroke wholly inside the component.
            // At a width of 100 the stroke is centred on 0.5 and 99.5, so neither side is clipped.
            g.drawRoundedRectangle (0.5f, 0.5f, nonNegative (W - 1.0f), nonNegative (H - 1.0f), 6.0f, 1.0f);
            const float inner = nonNegative (W - 20.0f);
            if (text.isNotEmpty())
            {
                // With text present, the icon sits at the right end and the text gets what is
                // left. At a width of 100, inner is 80 and s is 12, so the text spans 10 to 78 and
                // the icon 78 to 90.
                const float s = icon != 0 ? std::min (inner, 12.0f) : 0.0f;
                if (icon != 0)
                    drawIcon (g, icon, { inner + 10.0f - s, 0.0f, s, H }, dimmed (look.inkDim, a), 1.6f);
                g.setColour (dimmed (look.ink, a));
                g.setFont (look.buttonFont);
                if (icon != 0)
                    g.drawFittedText (text, juce::Rectangle<float> (10.0f, 0.0f, nonNegative (inner - s), H).toNearestInt(),
                                      juce::Justification::centredLeft, 1, 0.7f);
                else
                    g.drawFittedText (text, juce::Rectangle<float> (4.0f, 0.0f, nonNegative (W - 8.0f), H).toNearestInt(),
                                      juce::Justification::centred, 1, 0.7f);
            }
            else if (icon != 0)
            {
                drawIcon (g, icon, juce::Rectangle<float> (14.0f, 14.0f).withCentre ({ W * 0.5f, H * 0.5f }),
                          dimmed (hover ? look.ink : look.inkDim, a), 1.6f);
            }
            break;
        }
        case bareIcon:
        {
            // The on state wins over hover, so a lit icon keeps its colour under the mouse.
            const auto c = on ? (hasColour ? custom : look.accent) : (hover ? look.ink : look.inkFaint);
            drawIcon (g, icon, juce::Rectangle<float> (16.0f, 16.0f).withCentre ({ W * 0.5f, H * 0.5f }), dimmed (c, a), 1.5f);
            break;
        }
        case circle:
        {
            g.setColour (dimmed (hover ? look.ink : look.edge, a));
            g.drawEllipse (0.75f, 0.75f, nonNegative (W - 1.5f), nonNegative (H - 1.5f), 1.0f);
            // Icon 13 has no path in drawIcon, which ignores numbers above 12, so it is drawn as a
            // text character here. The font height is limited to 20 to fit the circle under looks
            // with a large title font.
            if (icon == 13)
            {
                g.setColour (dimmed (look.ink, a));
                g.setFont (look.titleFont.withHeight (std::min (look.titleFont.getHeight(), 20.0f)));
                g.drawText ("?", juce::Rectangle<float> (0.0f, 1.0f, W, H), juce::Justification::centred, false);
            }
            else
            {
                const float side = icon == 12 ? 16.0f : 13.0f;
                drawIcon (g, icon, juce::Rectangle<float> (side, side).withCentre ({ W * 0.5f, H * 0.5f }), dimmed (look.ink, a),
                          icon == 12 ? 1.3f : 1.6f);
            }
            break;
        }
        case segment:
        {
            if (on)
            {
                g.setColour (look.ink);
                g.fillRect (0.0f, 0.0f, W, H);
            }
            else if (hover)
            {
                g.setColour (look.ink.withAlpha ((juce::uint8) 20));
                g.fillRect (0.0f, 0.0f, W, H);
            }
            // When on, the background is filled with the ink colour, so the text switches to the
            // panel colour to stay readable. A custom colour shows only while the segment is off.
            g.setColour (on ? look.panel : (hasColour ? custom : look.ink));
            g.setFont (look.buttonFont);
            g.drawFittedText (text, juce::Rectangle<float> (3.0f, 0.0f, nonNegative (W - 6.0f), H).toNearestInt(),
                              juce::Justification::centred, 1, 0.65f);
            break;
        }
        case check:
        {
            // The box column is at most 14 wide and holds a 13 pixel square centred in it, so x is
            // 0.5 at normal widths. The label starts 8 pixels after the column, at 22.
            const float box = std::min (W, 14.0f);
            const float x = (box - 13.0f) / 2.0f, y = (H - 13.0f) / 2.0f;
            if (on)
            {
                g.setColour (look.accent);
                g.fillRoundedRectangle (x, y, 13.0f, 13.0f, 2.5f);
                drawIcon (g, 8, { x + 1.5f, y + 1.5f, 10.0f, 10.0f }, look.onAccent, 1.8f);
            }
            else
            {
                g.setColour (hover ? look.ink : look.inkDim);
                g.drawRoundedRectangle (x + 0.5f, y + 0.5f, 12.0f, 12.0f, 2.5f, 1.0f);
            }
            g.setColour (look.ink);
            g.setFont (look.buttonFont.withHeight (look.buttonFont.getHeight() + 1.0f));
            g.drawText (text, juce::Rectangle<float> (box + 8.0f, 0.0f, nonNegative (W - box - 8.0f), H),
                        juce::Justification::centredLeft, true);
            break;
        }
        case addRow:
        {
            g.setColour (look.outline);
            // Draws a dashed line along the bottom pixel row, 3 on and 3 off. The last dash is cut
            // at the right edge: at a width of 98 it runs from 96 to 98.
            for (float x = 0.0f; x < W; x += 6.0f)
                g.drawLine (x, H - 0.5f, std::min (x + 3.0f, W), H - 0.5f, 1.0f);
            const float inner = nonNegative (W - 16.0f);
            const float s = std::min (inner, 12.0f);
            const auto c = dimmed (hover ? look.ink : look.inkDim, a);
            drawIcon (g, icon, { 8.0f, 0.0f, s, H }, c, 1.6f);
            g.setColour (c);
            g.setFont (look.labelFont.withHeight (look.labelFont.getHeight() + 1.0f));
            // Leaves 10 pixels after the icon and 8 at the right edge. At a width of 200, inner is
            // 184 and s is 12, so the text starts at 30, is 162 wide and ends at 192.
            g.drawText (text, juce::Rectangle<float> (s + 18.0f, 0.0f, nonNegative (inner - s - 10.0f), H),
                        juce::Justification::centredLeft, true);
            break;
        }
        case smallToggle:
        {
            // Each branch must end by setting the text colour, because the drawText after them
            // uses whatever colour was set last.
            if (on)
            {
                g.setColour (hasColour ? custom : look.accent);
                g.fillRoundedRectangle (0.5f, 0.5f, nonNegative (W - 1.0f), nonNegative (H - 1.0f), 3.0f);
                g.setColour (look.panel);
            }
            else
            {
                g.setColour (dimmed (hover ? look.ink : look.outline, a));
                g.drawRoundedRectangle (0.5f, 0.5f, nonNegative (W - 1.0f), nonNegative (H - 1.0f), 3.0f, 1.0f);
                g.setColour (dimmed (hover ? look.ink : look.inkDim, a));
            }
            g.setFont (look.valueFont.withHeight (10.5f));
            g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, W, H), juce::Justification::centred, false);
            break;
        }
        default:
            break;
    }
}

// Builds the icon in 16 by 16 coordinates, with separate paths for outlined and filled parts, then
// maps both to the centre of bounds. Numbers outside 1 to 12 draw nothing.
void drawIcon (juce::Graphics& g, int icon, juce::Rectangle<float> bounds, juce::Colour colour, float strokeWidth)
{
    if (icon < 1 || icon > 12)
        return;

    juce::Path stroke, fill;
    auto line = [&stroke] (std::initializer_list<juce::Point<float>> points)
    {
        bool first = true;
        for (const auto& p : points)
        {
            if (first)
                stroke.startNewSubPath (p);
            else
                stroke.lineTo (p);
            first = false;
        }
    };

    switch (icon)
    {
        case 1: line ({ { 4, 4 }, { 12, 12 } }); line ({ { 12, 4 }, { 4, 12 } }); break;
        case 2:
        case 3:
            line ({ { 6.5f, 3.5f }, { 3.5f, 6.5f }, { 6.5f, 9.5f } });
            line ({ { 3.5f, 6.5f }, { 10.0f, 6.5f } });
            stroke.cubicTo (14.0f, 6.5f, 14.0f, 13.0f, 10.0f, 13.0f);
            stroke.lineTo (7.0f, 13.0f);
            // Icon 3 is icon 2 mirrored about the middle of the grid: x becomes 16 - x, so the
            // arrow tip moves from 3.5 to 12.5.
            if (icon == 3)
                stroke.applyTransform (juce::AffineTransform (-1.0f, 0.0f, 16.0f, 0.0f, 1.0f, 0.0f));
            break;
        case 4:
        case 5:
            // Icon 4 has a filled body and a closed shackle; icon 5 has an outlined body and a
            // shackle that stops short of the right side.
            if (icon == 4)
                fill.addRoundedRectangle (3.0f, 7.0f, 10.0f, 7.0f, 1.5f);
            else
                stroke.addRoundedRectangle (3.0f, 7.0f, 10.0f, 7.0f, 1.5f);
            stroke.startNewSubPath (5.5f, 7.0f);
            stroke.lineTo (5.5f, 5.0f);
            // JUCE's arc angles run clockwise from twelve o'clock, as the shackle is drawn.
            stroke.addCentredArc (8.0f, 5.0f, 2.5f, 2.5f, 0.0f, -juce::MathConstants<float>::halfPi,
                                  icon == 4 ? juce::MathConstants<float>::halfPi : 0.3f * juce::MathConstants<float>::pi, false);
            if (icon == 4)
                stroke.lineTo (10.5f, 7.0f);
            break;
        case 6: line ({ { 5.5f, 5.5f }, { 10.5f, 10.5f } }); line ({ { 10.5f, 5.5f }, { 5.5f, 10.5f } }); break;
        case 7: line ({ { 8.0f, 2.5f }, { 8.0f, 13.5f } }); line ({ { 2.5f, 8.0f }, { 13.5f, 8.0f } }); break;
        case 8: line ({ { 3.0f, 8.5f }, { 6.5f, 12.0f }, { 13.0f, 4.5f } }); break;
        case 9: line ({ { 4, 6 }, { 8, 10 }, { 12, 6 } }); break;
        case 10: line ({ { 10, 4 }, { 6, 8 }, { 10, 12 } }); break;
        case 11: line ({ { 6, 4 }, { 10, 8 }, { 6, 12 } }); break;
        case 12:
            // Sixteen points, 22.5 degrees apart, alternate between radius 7.6 and 5.6 and give an
            // outline with eight tips. Angles run clockwise from the top: i = 0 gives (8, 0.4) and
            // i = 4 gives (15.6, 8).
            for (int i = 0; i < 16; ++i)
            {
                const float r = i % 2 == 0 ? 7.6f : 5.6f;
                const float angle = (float) i * juce::MathConstants<float>::pi / 8.0f;
                const juce::Point<float> p (8.0f + std::sin (angle) * r, 8.0f - std::cos (angle) * r);
                if (i == 0)
                    stroke.startNewSubPath (p);
                else
                    stroke.lineTo (p);
            }
            stroke.closeSubPath();
            stroke.addEllipse (8.0f - 2.4f, 8.0f - 2.4f, 4.8f, 4.8f);
            break;
        default: break;
    }

    // The shorter side sets the scale, so icons keep their proportions in a tall or wide area. In
    // a 14 by 14 area u is 0.875, and the grid point (4, 4) lands 3.5 left of and above the
    // centre.
    const float u = std::min (bounds.getWidth(), bounds.getHeight()) / 16.0f;
    const auto toBounds = juce::AffineTransform::translation (-8.0f, -8.0f).scaled (u).translated (bounds.getCentre());
    g.setColour (colour);
    if (! fill.isEmpty())
        g.fillPath (fill, toBounds);
    // The path is transformed before it is stroked, so strokeWidth is not scaled with the icon and
    // lines keep the requested thickness at every icon size.
    stroke.applyTransform (toBounds);
    g.strokePath (stroke, juce::PathStrokeType (strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Lists the effect types under their category headings and ticks the current one. An empty allowed
// function enables every type; otherwise the types it rejects are shown disabled.
juce::PopupMenu makeEffectTypeMenu (juce::LookAndFeel* lookAndFeel, int currentType, const std::function<bool (int)>& allowed)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (lookAndFeel);
    for (int c = 0; c < brnx::numCategories(); ++c)
    {
        menu.addSectionHeader (brnx::categoryName (c));
        for (int i = 0; i < brnx::categorySize (c); ++i)
        {
            const int type = brnx::categoryType (c, i);
            // Ids are the type plus one because a JUCE menu returns 0 when dismissed, which type 0
            // would otherwise be confused with. Whoever handles the result must subtract one.
            menu.addItem (type + 1, brnx::effectDisplayName (type), allowed == nullptr || allowed (type), type == currentType);
        }
    }
    return menu;
}

// Shows two decimals below one second and one from there on: 0.25 gives "0.25 s" and 2.5 gives
// "2.5 s".
juce::String formatSeconds (float seconds)
{
    return juce::String (seconds, seconds < 1.0f ? 2 : 1) + " s";
}

juce::String formatSigned (float value)
{
    // The value is rounded before the sign is chosen, so -0.04 becomes a plain "0.0" and never a
    // signed zero. Otherwise 2 gives "+2.0", and negative values get the typographic minus sign,
    // not a hyphen.
    const auto magnitude = juce::String (std::abs (value), 1);
    if (magnitude == "0.0")
        return magnitude;
    return (value < 0.0f ? juce::String::fromUTF8 ("\xe2\x88\x92") : juce::String ("+")) + magnitude;
}

} // namespace morvel::ui
