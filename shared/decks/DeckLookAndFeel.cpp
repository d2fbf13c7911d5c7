/*
 * Supplies colours, fonts and drawing for JUCE's sliders, toggle buttons, combo boxes and menus.
 * The constructor fills the colour table; the drawing methods combine palette constants with
 * colours looked up on the widget itself, which is how a deck's accent reaches its own buttons and
 * knobs. They paint from back to front, so the order of the fills decides what stays visible.
 * Nothing is remembered between calls: each drawing follows from the arguments and the widget's
 * current state.
 */
#include "shared/decks/DeckLookAndFeel.h"

#include "shared/decks/Palette.h"
#include "shared/decks/Surface.h"
#include "shared/decks/UiFont.h"

#include <cmath>

namespace
{
// Angles follow JUCE's rotary convention: 0 points up and values grow clockwise, hence sine for x
// and a subtracted cosine for y. Radius 10 at a quarter turn gives (cx + 10, cy).
juce::Point<float> pointAt (float cx, float cy, float radius, float angle)
{
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}
} // namespace

DeckLookAndFeel::DeckLookAndFeel()
{
    // About 30 % opaque (76 of 255), so selected text shows through. The cast picks the 0 to 255
    // overload of withAlpha; a plain int would be ambiguous with the float one.
    const auto selection = palette::copper.withAlpha ((juce::uint8) 0x4c);

    // These are defaults: a colour set on a single component takes precedence over the
    // look-and-feel's.
    setColour (juce::Slider::textBoxTextColourId, palette::ink);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxHighlightColourId, selection);
    setColour (juce::Label::textColourId, palette::ink);
    setColour (juce::Label::textWhenEditingColourId, palette::ink);
    setColour (juce::TextEditor::textColourId, palette::ink);
    setColour (juce::TextEditor::backgroundColourId, palette::paper);
    setColour (juce::TextEditor::highlightColourId, selection);
    setColour (juce::CaretComponent::caretColourId, palette::ink);
    setColour (juce::ComboBox::textColourId, palette::paper);
    setColour (juce::ComboBox::arrowColourId, palette::paper);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff26231f));
    setColour (juce::PopupMenu::textColourId, palette::paper);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, palette::copper);
    setColour (juce::PopupMenu::highlightedTextColourId, palette::paper);
}

void DeckLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    // Leaves one pixel free on each side for the outline. The clamp keeps a button narrower than
    // two pixels from getting a negative size.
    const auto bw = (float) juce::jmax (button.getWidth() - 2, 0);
    const auto bh = (float) juce::jmax (button.getHeight() - 2, 0);
    const auto accent = button.findColour (juce::ToggleButton::tickColourId);
    const bool on = button.getToggleState();
    const juce::Rectangle<float> body (1.0f, 1.0f, bw, bh);

    g.setColour (on ? juce::Colour (0xff26231f) : juce::Colour (0xffd6cbb0));
    g.fillRoundedRectangle (body, 5.0f);
    g.setColour (palette::ink.withAlpha ((juce::uint8) (highlighted ? 204 : 128)));
    g.drawRoundedRectangle (body, 5.0f, 1.0f);

    // Top edge of the 8-pixel lamp, centred in the body: a button 30 high has bh 28 and its middle
    // at 15, so the lamp starts at 11.
    const auto y0 = bh * 0.5f + 1.0f - 4.0f;
    auto dot = palette::muted.withAlpha ((juce::uint8) 0x80);

    if (on)
    {
        g.setColour (accent.brighter (0.4f).withAlpha ((juce::uint8) 0x59));
        // The glow is 14 pixels wide around the same centre as the lamp, x = 15, and has to be
        // painted before it.
        g.fillEllipse (8.0f, y0 - 3.0f, 14.0f, 14.0f);
        dot = accent.brighter (0.5f);
    }

    g.setColour (dot);
    g.fillEllipse (11.0f, y0, 8.0f, 8.0f);

    g.setColour (on ? palette::paper : palette::ink);
    g.setFont (uiFont (13.0f, true));
    // Text runs from x = 25, clear of the lamp, to the right edge of the body: a 90-pixel button
    // leaves 64. Longer text ends in an ellipsis.
    g.drawText (button.getButtonText(), juce::Rectangle<float> (25.0f, 1.0f, juce::jmax (bw + 1.0f - 25.0f, 0.0f), bh),
                juce::Justification::centredLeft, true);
}

juce::Font DeckLookAndFeel::getPopupMenuFont()
{
    return uiFont (14.0f, false);
}

// In JUCE a menu with a parent component opens inside it, and one without opens in a desktop
// window of its own. Surface makes that choice.
juce::Component* DeckLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    return Surface::findMenuParent (options);
}

void DeckLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // The half-pixel inset puts the one-pixel outline on pixel centres, so it is not smeared over
    // two rows.
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0));
    g.setColour (juce::Colour (0xff3a352f));
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (box.hasKeyboardFocus (false) ? palette::copper : juce::Colour (0xff5a5148));
    g.drawRoundedRectangle (r, 5.0f, 1.0f);

    // The arrow is placed from the right edge, not from the button rectangle JUCE passes in: at
    // width 100 it spans x 77 to 87.
    const auto c = (float) width - 18.0f;
    const auto m = (float) height * 0.5f;
    juce::Path arrow;
    arrow.addTriangle (c - 5.0f, m - 2.5f, c + 5.0f, m - 2.5f, c, m + 3.5f);
    g.setColour (palette::paper);
    g.fillPath (arrow);
}

juce::Font DeckLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return uiFont (14.0f, false);
}

void DeckLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                        float startAngle, float endAngle, juce::Slider& slider)
{
    const auto accent = slider.findColour (juce::Slider::rotarySliderFillColourId);
    // Every ring below is a fraction of this radius, so the knob scales as a whole. An area of 80
    // by 60 gives 28.
    const auto radius = (float) juce::jmin (width, height) * 0.5f - 2.0f;
    const auto cx = (float) x + (float) width * 0.5f;
    const auto cy = (float) y + (float) height * 0.5f;
    const auto angle = startAngle + position * (endAngle - startAngle);

    g.setColour (palette::muted);
    // Eleven ticks, since both ends count. Numbers 0, 5 and 10 are longer and thicker and mark the
    // start, middle and end of the travel.
    for (int i = 0; i <= 10; ++i)
    {
        const auto tickAngle = startAngle + ((float) i / 10.0f) * (endAngle - startAngle);
        const bool major = i % 5 == 0;
        g.drawLine ({ pointAt (cx, cy, (major ? 0.80f : 0.86f) * radius, tickAngle), pointAt (cx, cy, 0.97f * radius, tickAngle) },
                    major ? 1.4f : 1.0f);
    }

    juce::Path arc;
    // The arc always grows from the start angle, even for a control whose neutral position is in
    // the middle.
    arc.addCentredArc (cx, cy, 0.9f * radius, 0.9f * radius, 0.0f, startAngle, angle, true);
    g.setColour (accent);
    g.strokePath (arc, juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Radius of the knob body. The shadow has the same size but sits lower right and is painted
    // first, so only a crescent of it shows.
    const auto k = 0.7f * radius;
    g.setColour (palette::shadow.withAlpha ((juce::uint8) 0x47));
    g.fillEllipse (cx + 1.5f - k, cy + 3.0f - k, 2.0f * k, 2.0f * k);
    g.setColour (juce::Colour (0xff15120f));
    g.fillEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k);

    g.setColour (juce::Colour (0xff3a332c));
    for (int j = 0; j < 24; ++j)
    {
        // Counting from the pointer angle makes the 24 grips, 15 degrees apart, turn with the
        // knob.
        const auto gripAngle = angle + (float) j * juce::MathConstants<float>::twoPi / 24.0f;
        g.drawLine ({ pointAt (cx, cy, 0.86f * k, gripAngle), pointAt (cx, cy, 0.99f * k, gripAngle) }, 1.0f);
    }

    const auto c = 0.8f * k;
    // A radial gradient with its bright centre up and to the left, which reads as light falling on
    // the cap from there.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4038), cx - 0.5f * c, cy - 0.7f * c, juce::Colour (0xff120f0d),
                                             cx + 0.6f * c, cy + 0.8f * c, true));
    g.fillEllipse (cx - c, cy - c, 2.0f * c, 2.0f * c);

    g.setColour (palette::paper);
    g.drawLine ({ pointAt (cx, cy, 0.25f * c, angle), pointAt (cx, cy, 0.92f * c, angle) }, 2.4f);

    if (slider.isMouseOverOrDragging())
    {
        // Sits just outside the body and inside the value arc: for radius 28 the body ends at
        // 19.6, the ring is at 21.1 and the arc is centred on 25.2.
        const auto ring = k + 1.5f;
        g.setColour (accent.withAlpha ((juce::uint8) 0x59));
        g.drawEllipse (cx - ring, cy - ring, 2.0f * ring, 2.0f * ring, 1.5f);
    }
}

juce::Label* DeckLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class builds the label and the slider takes ownership of it. The colours have to be
    // set afterwards, since the base class sets its own.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (uiFont (12.0f, false));
    label->setColour (juce::Label::textColourId, palette::ink);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    return label;
}
