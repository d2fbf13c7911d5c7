/*
 * Implements a rotary knob and a vertical fader for plugin parameters, along with the functions
 * that draw them. Both controls can show a ghost value supplied by a callback in place of the
 * stored one, while edits still go to the parameter. The knob leaves mouse handling to
 * juce::Slider; the fader turns pixels into a proportion, then into a legal plain value, inside a
 * gesture opened by the press and closed by the release. The drawing functions take a proportion
 * from 0 to 1 and keep no state.
 */
#include "Knob.h"

#include "plugins/korvalen/presets/SoundText.h"
#include "plugins/korvalen/processor/ParameterText.h"

#include <cmath>

namespace krvn::ui
{
using namespace theme;

namespace
{
// Angles are in radians, with 0 at the top and growing clockwise, because y grows downwards. A
// quarter turn at radius 10 lands 10 pixels to the right of the centre.
juce::Point<float> pointAt (juce::Point<float> centre, float angle, float radius)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

float defaultPlainValue (const juce::RangedAudioParameter& parameter)
{
    // The parameter reports its default as a proportion. It is converted to a plain value and
    // snapped, so a reset lands on a value the parameter can hold.
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue())));
}

} // namespace

juce::Colour lightened (juce::Colour c, float keep)
{
    const auto lift = [keep] (juce::uint8 channel) { return (juce::uint8) (255.0f - (255.0f - (float) channel) * keep); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}

Knob::Knob (const Riso* risoToUse, juce::AudioProcessorValueTreeState& tree, const juce::String& id,
            const juce::String& labelText, bool isBipolar)
    : riso (risoToUse), parameterId (id), label (labelText), bipolar (isBipolar)
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // A drag of 220 pixels covers the full range.
    setMouseDragSensitivity (220);
    // The slider's own text box is off because paint() writes the value itself.
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setPopupDisplayEnabled (false, false, nullptr);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setTitle (label);

    // An unknown id leaves the knob without an attachment, so it still draws but controls nothing.
    if (auto* parameter = tree.getParameter (id))
    {
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, *this, tree.undoManager);
        // Has to follow the attachment, which sets a double-click value of its own. Alt-click
        // resets as well.
        setDoubleClickReturnValue (true, defaultPlainValue (*parameter), juce::ModifierKeys::altModifier);
    }
}

Knob::~Knob() = default;

double Knob::getDisplayValue() const
{
    auto value = getValue();

    if (ghostValue)
        if (const auto ghost = ghostValue(); std::isfinite (ghost))
            value = ghost;

    // A ghost may lie outside the knob's range, so it is limited before being turned into an
    // angle.
    return juce::jlimit (getMinimum(), getMaximum(), value);
}

void Knob::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto d = (float) diameter;
    const auto value = getDisplayValue();
    const auto proportion = (float) valueToProportionOfLength (value);
    // Without a weight callback the knob counts as fully active.
    const auto activity = weight ? weight() : 1.0f;
    const auto marks = colour (activity > 0.02f ? ink : moss);

    g.setColour (marks);
    g.setFont (font (riso->semi, 10.5f, 0.1f));
    drawTrackedText (g, label.toUpperCase(), { 0.0f, 0.0f, w, 12.0f }, juce::Justification::centred);

    const auto active = isMouseOver() || isMouseButtonDown();
    drawKnob (g, { (w - d) / 2.0f, 14.0f, d, d }, proportion, bipolar, activity, active);

    g.setColour (marks);
    g.setFont (font (riso->book, diameter > 55 ? 12.5f : 11.5f));
    // Uses the same value as the pointer, so text and angle agree while a ghost is shown.
    g.drawText (formatParameterValue (parameterId, (float) value), juce::Rectangle<float> (0.0f, d + 15.0f, w, 16.0f),
                juce::Justification::centred, false);
}

void drawKnob (juce::Graphics& g, juce::Rectangle<float> area, float proportion, bool bipolar, float activity, bool active)
{
    const auto r = area.getWidth() / 2.0f;
    const auto centre = area.getCentre();
    const auto lit = activity > 0.02f;
    // Maps the proportion to 270 degrees of travel: 0 is -135 degrees, 0.5 points straight up and
    // 1 is +135.
    const auto value = juce::jlimit (0.0f, 1.0f, proportion) * 4.712389f - 2.3561945f;
    // The cap fades from grey to near black with activity, while ticks, arc and pointer switch
    // colour at the 0.02 threshold.
    const auto cap = juce::Colour (0xff9ba297).interpolatedWith (juce::Colour (0xff1c1f1d), juce::jlimit (0.0f, 1.0f, activity));

    g.setColour (colour (lit ? graphite : moss));
    for (int k = 0; k <= 10; ++k)
    {
        // Eleven ticks 27 degrees apart share the pointer's travel. Every fifth is longer, marking
        // both ends and the middle.
        const auto angle = juce::degreesToRadians ((float) k * 27.0f - 135.0f);
        const auto major = k % 5 == 0;
        g.drawLine ({ pointAt (centre, angle, r - (major ? 5.0f : 3.5f)), pointAt (centre, angle, r - 0.5f) },
                    major ? 1.3f : 1.0f);
    }

    // A bipolar knob draws its arc from the top, so the arc's side shows the sign. At the start
    // angle it would have no length and is left out.
    const auto start = bipolar ? 0.0f : -2.3561945f;
    if (std::abs (value - start) > 0.01f)
    {
        juce::Path arc;
        // Left of the centre the value is smaller than the start, so the two are sorted to run the
        // arc from the lower angle to the higher.
        arc.addCentredArc (centre.x, centre.y, r - 5.5f, r - 5.5f, 0.0f, juce::jmin (value, start), juce::jmax (value, start),
                           true);
        g.setColour (colour (lit ? ink : moss));
        g.strokePath (arc, roundStroke (2.0f));
    }

    const auto c = r - 9.0f;
    // The shadow lies 1.2 pixels lower and is drawn first, so the cap leaves only its lower edge
    // visible.
    g.setColour (withAlpha (ink, 0x33));
    g.fillEllipse (centre.x - c, centre.y + 1.2f - c, 2.0f * c, 2.0f * c);

    juce::Path nose;
    nose.startNewSubPath (pointAt (centre, value - 0.31f, c - 0.5f));
    nose.lineTo (pointAt (centre, value, c + 4.0f));
    nose.lineTo (pointAt (centre, value + 0.31f, c - 0.5f));
    nose.closeSubPath();

    // Hovering brightens only a lit knob, so a module that is off doesn't look active.
    const auto fill = active && lit ? lightened (cap, 0.89285713f) : cap;
    g.setColour (fill);
    g.fillPath (nose);
    // Stroking the nose in its fill colour rounds its corners, and the disc drawn next hides its
    // base.
    g.strokePath (nose, roundStroke (1.4f));
    g.fillEllipse (centre.x - c, centre.y - c, 2.0f * c, 2.0f * c);

    g.setColour (juce::Colour (lit ? 0xfff4f2ea : 0xffe2e6dd));
    g.drawLine ({ pointAt (centre, value, 0.3f * c), pointAt (centre, value, c + 2.2f) }, 1.9f);
}

// The attachment's callback only repaints, because paint() reads the value afresh. The null
// argument means these edits use no undo manager.
Fader::Fader (const Riso* risoToUse, juce::RangedAudioParameter& parameterToUse, const juce::String& captionText)
    : riso (risoToUse), parameter (parameterToUse), attachment (parameterToUse, [this] (float) { repaint(); }, nullptr),
      caption (captionText)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setTitle (caption);
    attachment.sendInitialUpdate();
}

juce::Rectangle<float> Fader::getFaderBounds() const
{
    return { ((float) getWidth() - 56.0f) / 2.0f, 59.0f, 56.0f, 234.0f };
}

juce::Rectangle<float> Fader::getMouseZone() const
{
    // Six pixels wider than the drawn fader on both sides, which makes it easier to hit; top and
    // bottom are the same.
    return { ((float) getWidth() - 56.0f) / 2.0f - 6.0f, 59.0f, 68.0f, 234.0f };
}

// Returns a plain value, not a proportion. The ghost is not limited here, so callers do that where
// they need it.
float Fader::shownValue() const
{
    if (ghostValue)
        if (const auto ghost = ghostValue(); std::isfinite (ghost))
            return ghost;

    return presets::getPlainValue (parameter);
}

// Call only between beginGesture() and endGesture(). Snapping happens on the plain value, so the
// fader moves in the parameter's steps.
void Fader::setProportionInGesture (float proportion)
{
    const auto& range = parameter.getNormalisableRange();
    attachment.setValueAsPartOfGesture (range.snapToLegalValue (range.convertFrom0to1 (proportion)));
}

void Fader::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || ! getMouseZone().contains (e.position))
        return;

    // Set together with the opening of the gesture, so that mouseUp() closes exactly the gestures
    // that were begun.
    dragging = true;
    attachment.beginGesture();

    const auto& range = parameter.getNormalisableRange();
    // Finds the thumb where it is drawn, ghost included, so the grab test matches what the user
    // sees.
    const auto shown = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (range.snapToLegalValue (shownValue())));
    const auto thumbY = travelTop + (1.0f - shown) * travel;
    dragStartY = e.position.y;

    if (std::abs (e.position.y - thumbY) <= grabDistance)
    {
        // Grabbing the thumb changes nothing yet. The drag starts from the stored value, even if a
        // ghost is on display.
        dragStartValue = parameter.getValue();
    }
    else
    {
        // A press away from the thumb jumps to that height at once and drags on from there.
        dragStartValue = juce::jlimit (0.0f, 1.0f, 1.0f - (e.position.y - travelTop) / travel);
        setProportionInGesture (dragStartValue);
    }

    repaint();
}

void Fader::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    const auto at = [] (float y) { return juce::jlimit (0.0f, 1.0f, 1.0f - (y - travelTop) / travel); };
    // Adds the distance travelled to the starting value, so a thumb grabbed off-centre doesn't
    // jump. Starting at 0.42, a move from 0.40 to 0.55 gives 0.57. Positions beyond the ends count
    // as the ends.
    setProportionInGesture (juce::jlimit (0.0f, 1.0f, at (e.position.y) - at (dragStartY) + dragStartValue));
}

void Fader::mouseUp (const juce::MouseEvent&)
{
    // A press outside the zone or for the popup menu began no gesture, so there is none to end.
    if (! dragging)
        return;

    dragging = false;
    attachment.endGesture();
    repaint();
}

void Fader::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (getMouseZone().contains (e.position))
        attachment.setValueAsCompleteGesture (defaultPlainValue (parameter));
}

void Fader::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Undoes the system's reversed scrolling, so the same wheel direction raises the value on any
    // setup.
    const auto delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    // A delta of 0.2 moves the fader by 0.05. It starts from the stored value, and each wheel
    // event is a complete gesture.
    const auto proportion = juce::jlimit (0.0f, 1.0f, parameter.getValue() + delta * 0.25f);
    attachment.setValueAsCompleteGesture (parameter.convertFrom0to1 (proportion));
}

void Fader::paint (juce::Graphics& g)
{
    const auto value = shownValue();
    const auto text = formatValue ? formatValue (value) : juce::String (value, 2);
    drawReadout (g, riso, 0.0f, 0.0f, (float) getWidth(), caption.toUpperCase(), text);

    const auto& range = parameter.getNormalisableRange();
    // The value is limited to the range before conversion, since a ghost may lie outside it. The
    // text above shows it unlimited.
    const auto proportion = range.convertTo0to1 (juce::jlimit (range.start, range.end, value));
    drawFader (g, riso, getFaderBounds(), proportion, hot, { "0", "50", "100" }, false, isMouseOver() || dragging);
}

void drawReadout (juce::Graphics& g, const Riso* riso, float x, float y, float width, const juce::String& captionText,
                  const juce::String& valueText)
{
    g.setColour (colour (ink));
    g.setFont (font (riso->semi, 13.0f, 0.17f));
    drawTrackedText (g, captionText, { x, y, width, 14.0f }, juce::Justification::centred);
    g.setFont (font (riso->medium, 28.0f));
    g.drawText (valueText, juce::Rectangle<float> (x, y + 15.0f, width, 32.0f), juce::Justification::centred, false);
}

void drawFader (juce::Graphics& g, const Riso* riso, juce::Rectangle<float> area, float proportion, bool hot,
                const juce::StringArray& labels, bool largeLabels, bool highlighted)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto cx = x + w / 2.0f;

    g.setColour (withAlpha (ink, 0x38));
    // The shadow is offset by 2 pixels and the body is 2 shorter, so both fit the area. The lower
    // limit keeps a tiny area from giving a negative height.
    g.fillRoundedRectangle (x, y + 2.0f, w, juce::jmax (h - 2.0f, 0.0f), 9.0f);
    g.setColour (colour (slab));
    g.fillRoundedRectangle (x, y, w, juce::jmax (h - 2.0f, 0.0f), 9.0f);

    juce::ColourGradient slot (juce::Colour (0xff1b1e1d), 0.0f, y + 6.0f, juce::Colour (0xff1b1e1d), 0.0f, y + h - 8.0f, false);
    slot.addColour (0.5, juce::Colour (0xff272b29));
    g.setGradientFill (slot);
    g.fillRoundedRectangle (x + 6.0f, y + 6.0f, w - 12.0f, h - 14.0f, 5.0f);

    g.setColour (juce::Colour (0xff090a0a));
    g.drawLine (cx, y + 16.0f, cx, y + h - 18.0f, 5.0f);
    g.fillEllipse (cx - 2.5f, y + 16.0f - 2.5f, 5.0f, 5.0f);
    g.fillEllipse (cx - 2.5f, y + h - 18.0f - 2.5f, 5.0f, 5.0f);

    // Maps 0 to 22 pixels above the bottom and 1 to 22 below the top. At the fader's height of 234
    // that is 190 pixels of travel, and travelTop and travel in the mouse code have to describe
    // the same run.
    const auto markY = [&] (float p) { return y + 22.0f + (1.0f - p) * (h - 44.0f); };

    for (int i = 0; i <= 20; ++i)
    {
        const auto my = markY ((float) i / 20.0f);
        const auto major = i % 5 == 0;
        // The cast selects the overload that takes alpha from 0 to 255; the float one expects 0 to
        // 1.
        g.setColour (colour (cream).withAlpha ((juce::uint8) (major ? 230 : 140)));
        g.drawLine (x + (major ? 10.0f : 12.5f), my, x + 19.0f, my, major ? 1.3f : 1.0f);
    }

    g.setColour (withAlpha (cream, 0xe6));
    g.setFont (largeLabels ? font (riso->semi, 11.0f) : font (riso->medium, 9.0f));
    // Labels run from bottom to top at 0, one half and 1. Empty ones are skipped and any beyond
    // the third are ignored.
    for (int j = 0; j < juce::jmin (labels.size(), 3); ++j)
        if (labels[j].isNotEmpty())
            g.drawText (labels[j], juce::Rectangle<float> (x, markY ((float) j / 2.0f) - 7.0f, w - 10.0f, 14.0f),
                        juce::Justification::centredRight, false);

    // The thumb's top is 11 pixels above its mark, so the line across it, drawn at ty + 11, points
    // exactly at the value.
    const auto ty = markY (juce::jlimit (0.0f, 1.0f, proportion)) - 11.0f;
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    g.fillRoundedRectangle (cx - 22.0f, ty + 2.5f, 44.0f, 22.0f, 4.5f);

    const auto face = juce::Colour (hot ? 0xffc9503d : 0xfff1ecdc);
    g.setColour (highlighted ? lightened (face, 0.9259259f) : face);
    g.fillRoundedRectangle (cx - 21.5f, ty + 0.5f, 43.0f, 21.0f, 4.5f);
    g.setColour (juce::Colour (hot ? 0xff9d3b2d : 0xffa9a595));
    g.drawRoundedRectangle (cx - 21.5f, ty + 0.5f, 43.0f, 21.0f, 4.5f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (hot ? 46 : 128)));
    g.fillRoundedRectangle (cx - 19.0f, ty + 2.5f, 38.0f, 4.0f, 2.0f);
    g.setColour (hot ? juce::Colour (0xfff4f2ea) : colour (ink));
    g.drawLine (cx - 16.0f, ty + 11.0f, cx + 16.0f, ty + 11.0f, 1.8f);
}
} // namespace krvn::ui
