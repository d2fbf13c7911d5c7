/*
 * Gives the editor's sliders, buttons, combo boxes and menus their colours, fonts and shapes,
 * through overrides that JUCE calls while laying out and painting components. The constructor
 * fills the colour table that JUCE's stock drawing looks up by ID, while the draw methods here
 * take the palette constants directly. A fader's cap colour travels on the slider itself, so one
 * shared look can paint differently coloured faders. No method keeps anything between calls; the
 * fader drawing relies on the travel margin that getSliderThumbRadius reserves.
 */
#include "plugins/dravik/editor/DravikLookAndFeel.h"

#include "plugins/dravik/editor/DravikLook.h"
#include "plugins/dravik/editor/Fader.h"
#include "plugins/dravik/editor/Surface.h"

namespace dravik::ui
{
namespace
{
const juce::Colour menuBackground { 0xff1a1a1a };
const juce::Colour hoveredButton { 0xff222222 };
const juce::Colour knobTop { 0xff3a3a3a };
const juce::Colour knobBottom { 0xff0c0c0c };

// Reads the cap colour that Fader stored on the slider; a linear slider without the property gets
// the cream cap.
juce::Colour capColourOf (juce::Slider& slider)
{
    const auto& stored = slider.getProperties()[Fader::capProperty];
    if (stored.isVoid())
        return creamCapColour;
    // The way back from Fader's 64-bit number: opaque white is stored as 4294967295, which a
    // signed 32-bit integer could not hold, and narrowing to uint32 restores 0xffffffff.
    return juce::Colour ((juce::uint32) (juce::int64) stored);
}

// Scales red, green and blue alike and keeps the alpha, so a factor of 20/27 takes a channel of
// 216 to 160 without making the colour more transparent.
juce::Colour scaledBrightness (juce::Colour c, float factor)
{
    return juce::Colour::fromFloatRGBA (c.getFloatRed() * factor, c.getFloatGreen() * factor,
                                        c.getFloatBlue() * factor, c.getFloatAlpha());
}
} // namespace

LookAndFeel::LookAndFeel()
{
    // drawComboBox and drawButtonBackground do not read these IDs for their fills, outlines or
    // arrow, so a change to those parts has to be made there as well.
    setColour (juce::ComboBox::backgroundColourId, wellColour);
    setColour (juce::ComboBox::textColourId, textColour);
    setColour (juce::ComboBox::outlineColourId, deepAccentColour);
    setColour (juce::ComboBox::arrowColourId, accentColour);

    setColour (juce::PopupMenu::backgroundColourId, menuBackground);
    setColour (juce::PopupMenu::textColourId, textColour);
    setColour (juce::PopupMenu::headerTextColourId, accentColour);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, deepAccentColour);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);

    setColour (juce::TextButton::buttonColourId, wellColour);
    setColour (juce::TextButton::textColourOffId, textColour);
    setColour (juce::TextButton::textColourOnId, accentColour);

    // Alpha 0xf0 is 240 of 255, so the value bubble lets a little of the board show through.
    setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (0xf0101010));
    setColour (juce::BubbleComponent::outlineColourId, accentColour);
    setColour (juce::TooltipWindow::textColourId, textColour);

    setColour (juce::AlertWindow::backgroundColourId, menuBackground);
    setColour (juce::AlertWindow::textColourId, textColour);
    setColour (juce::AlertWindow::outlineColourId, accentColour);

    setColour (juce::TextEditor::backgroundColourId, wellColour);
    setColour (juce::TextEditor::textColourId, textColour);
    setColour (juce::TextEditor::outlineColourId, deepAccentColour);
    setColour (juce::TextEditor::focusedOutlineColourId, accentColour);

    setColour (juce::Label::textColourId, textColour);
}

// The button height is ignored, so buttons of different heights share one font.
juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return makeFont (13.0f, true, 0.05f);
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (15.0f, true, 0.0f);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return makeFont (15.0f, false, 0.0f);
}

juce::Font LookAndFeel::getAlertWindowTitleFont()
{
    return makeFont (16.0f, true, 0.05f);
}

juce::Font LookAndFeel::getAlertWindowMessageFont()
{
    return makeFont (14.0f, false, 0.0f);
}

// Being pressed wins over being hovered for the fill, but the outline follows the hover flag
// alone. The colour JUCE passes in is ignored, so setting a button's own background colour has no
// effect here.
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The one-unit outline is centred on its path, so half a unit of inset keeps it whole: on a
    // button 80 wide the path runs from 0.5 to 79.5 and the stroke covers 0 to 80.
    const auto area = button.getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (shouldDrawButtonAsDown ? deepAccentColour : shouldDrawButtonAsHighlighted ? hoveredButton : wellColour);
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (shouldDrawButtonAsHighlighted ? accentColour : deepAccentColour);
    g.drawRoundedRectangle (area, 3.0f, 1.0f);
}

// Ignores the pressed flag and the button rectangle; the arrow is placed from the box's right edge
// instead.
void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto area = juce::Rectangle<float> ((float) width, (float) height).reduced (0.5f);
    g.setColour (wellColour);
    g.fillRoundedRectangle (area, 3.0f);
    // Passing true also counts focus held by a child, such as the text editor inside an editable
    // box.
    g.setColour (box.hasKeyboardFocus (true) ? accentColour : deepAccentColour);
    g.drawRoundedRectangle (area, 3.0f, 1.0f);

    const auto w = (float) width;
    const auto middle = (float) height * 0.5f;
    juce::Path arrow;
    // A downward triangle, 8 wide and 5 high. In a box of 120 by 24 its corners are (100, 10),
    // (108, 10) and (104, 15).
    arrow.addTriangle (w - 20.0f, middle - 2.0f, w - 12.0f, middle - 2.0f, w - 16.0f, middle + 3.0f);
    g.setColour (accentColour);
    g.fillPath (arrow);
}

juce::Component* LookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    return Surface::findMenuParent (options);
}

// Draws dots, shadow, disc and pointer in that order, each over the last. The position is a
// proportion from 0 to 1, not a pixel as in drawLinearSlider.
void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                    float startAngle, float endAngle, juce::Slider&)
{
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (4.0f);
    const float radius = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
    const auto centre = area.getCentre();

    // Angles run clockwise from straight up, as JUCE's rotary parameters do.
    const auto pointOnCircle = [centre] (float r, float angle)
    { return centre + juce::Point<float> (r * std::sin (angle), -r * std::cos (angle)); };

    // Eleven dots mark ten equal steps with both ends included; dots 0, 5 and 10 are stronger.
    // With Knob's angles, dot 5 falls at 2 pi, straight up.
    for (int i = 0; i <= 10; ++i)
    {
        const float angle = startAngle + (float) i * (endAngle - startAngle) / 10.0f;
        const bool major = i % 5 == 0;
        g.setColour (mutedTextColour.withMultipliedAlpha (major ? 0.9f : 0.5f));
        const auto dot = pointOnCircle (radius - 1.0f, angle);
        g.fillEllipse (juce::Rectangle<float> (2.4f, 2.4f).withCentre (dot));
    }

    // The dots reach inwards to radius - 2.2, so a disc ending at radius - 6 leaves a clear ring
    // between them.
    const float body = radius - 6.0f;
    const auto disc = juce::Rectangle<float> (body * 2.0f, body * 2.0f).withCentre (centre);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillEllipse (disc.translated (0.0f, 2.0f));
    g.setGradientFill (juce::ColourGradient::vertical (knobTop, knobBottom, disc));
    g.fillEllipse (disc);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
    g.drawEllipse (disc, 1.0f);

    const float pointerLength = body * 0.55f;
    juce::Path pointer;
    // Built around the origin pointing straight up. For a body of 20 it spans y = -18 to -7,
    // starting 2 inside the rim.
    pointer.addRoundedRectangle (-1.5f, -(body - 2.0f), 3.0f, pointerLength, 1.5f);
    // The rotation must come before the move to the centre, or the pointer would swing around the
    // component's corner.
    pointer.applyTransform (juce::AffineTransform::rotation (startAngle + position * (endAngle - startAngle))
                                .translated (centre));
    g.setColour (accentColour);
    g.fillPath (pointer);
}

// Laid out for vertical faders only: sliderPos is used as the cap's y coordinate, and the style
// and the minimum and maximum positions are ignored.
void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float,
                                    float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const float cx = (float) x + (float) width * 0.5f;

    for (int i = 0; i <= 10; ++i)
    {
        // Counts from the bottom up. With y = 11 and a height of 100, tick 0 lies at 111, tick 5
        // at 61 and tick 10 at 11, the same span the cap's centre travels.
        const float tickY = (float) y + (float) height - (float) (i * height) / 10.0f;
        const bool major = i % 5 == 0;
        const float length = major ? 7.0f : 4.0f;
        g.setColour (major ? mutedTextColour : mutedTextColour.withAlpha ((juce::uint8) 0x80));
        // The cap reaches 16 to each side of cx, so ticks starting at 18 stay clear of it.
        g.fillRect (cx - 18.0f - length, tickY, length, 1.0f);
        g.fillRect (cx + 18.0f, tickY, length, 1.0f);
    }

    // Runs 6 past the travel at both ends, so the groove still shows its rounded ends within the
    // 11 units of margin.
    const juce::Rectangle<float> slot (cx - 3.0f, (float) y - 6.0f, 6.0f, (float) height + 12.0f);
    g.setColour (wellColour);
    g.fillRoundedRectangle (slot, 3.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
    g.drawRoundedRectangle (slot, 3.0f, 1.0f);

    const auto cap = juce::Rectangle<float> (32.0f, 20.0f).withCentre ({ cx, sliderPos });
    const auto c = capColourOf (slider);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    g.fillRoundedRectangle (cap.translated (0.0f, 2.5f), 2.5f);
    // Lightens the top and darkens the foot of whatever cap colour is set: a channel of 216
    // becomes about 221 above and 160 below.
    g.setGradientFill (juce::ColourGradient::vertical (c.interpolatedWith (juce::Colours::white, 3.0f / 23.0f),
                                                       scaledBrightness (c, 20.0f / 27.0f), cap));
    g.fillRoundedRectangle (cap, 2.5f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xcc));
    // The 26 is the cap's width of 32 less 3 at each side; it has to change along with the cap.
    g.fillRect (cap.getX() + 3.0f, cap.getCentreY() - 1.0f, 26.0f, 2.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
    g.fillRect (cap.getX() + 2.0f, cap.getY() + 1.0f, cap.getWidth() - 4.0f, 1.0f);
}

// JUCE shortens a linear slider's travel by this radius at both ends. The cap is 20 high, so 11
// leaves its half height of 10 plus one unit inside the component. Rotary sliders need none, as
// drawRotarySlider insets itself.
int LookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    switch (slider.getSliderStyle())
    {
        case juce::Slider::Rotary:
        case juce::Slider::RotaryHorizontalDrag:
        case juce::Slider::RotaryVerticalDrag:
        case juce::Slider::RotaryHorizontalVerticalDrag:
            return 0;
        default:
            return 11;
    }
}
} // namespace dravik::ui
