/*
 * A knob of three concentric zones that edits and shows movement, depth and rate. The outer zone
 * writes its parameter directly, while the two inner ones write trims, offsets from the position
 * that the motion reader reports as the base. Positions from 0 to 1 are the common currency of
 * dragging, wheel and drawing. Attachment callbacks repaint after parameter changes, and refresh
 * catches changes in the motion values. Writes through setZoneValue belong between beginGesture
 * and endGesture, which the mouse handlers supply.
 */
#include "shared/decks/TripleKnob.h"

#include "shared/decks/Palette.h"
#include "shared/decks/UiFont.h"

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

float angleOf (float position)
{
    // Position 0 lies at 216 degrees clockwise from the top and the sweep is 288 degrees, which
    // leaves a 72 degree gap at the bottom. Position 0.5 gives 2 pi, straight up.
    return 1.2f * pi + 1.6f * pi * juce::jlimit (0.0f, 1.0f, position);
}

juce::Point<float> pointAt (juce::Point<float> centre, float radius, float angle)
{
    // Measured clockwise from the top, as in addCentredArc, so ticks and dots fall on the ends of
    // the arcs.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

juce::NormalisableRange<float> rangeWithCentre (float end, float centre)
{
    juce::NormalisableRange<float> range (0.0f, end, 0.001f);
    // The skew is chosen so that centre maps to position 0.5, as (centre / end) to the power of
    // skew is then one half. For 3 of 20 it is about 0.365. centre must lie strictly between 0 and
    // end, or the logarithms give no usable skew.
    range.skew = std::log (0.5f) / std::log (centre / end);
    return range;
}

float positionIn (const juce::NormalisableRange<float>& range, float value)
{
    // Snapping also limits the value to the range, so a depth of 25 ms shows as 20 ms, position 1.
    return range.convertTo0to1 (range.snapToLegalValue (value));
}

float plainValue (const juce::RangedAudioParameter* parameter)
{
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
}

// The trims a double-click on the movement layer returns to zero; those a layout lacks are skipped.
const char* const movementTrims[] = { "wow_trim",    "flutter_trim", "r_delay_trim",  "r_rate_trim",
                                      "r_depth_trim", "r_wow_trim",  "r_flutter_trim" };
} // namespace

juce::NormalisableRange<float> TripleKnob::depthRange()
{
    // 3 ms sits at the top of the ring, leaving half of the travel for the small depths below it.
    return rangeWithCentre (20.0f, 3.0f);
}

juce::NormalisableRange<float> TripleKnob::rateRange()
{
    return rangeWithCentre (3.0f, 0.6f);
}

juce::String TripleKnob::formatLeftRight (float a, float b, int decimals)
{
    return juce::String (a, decimals) + juce::String::fromUTF8 (" \xc2\xb7 ") + juce::String (b, decimals);
}

juce::String TripleKnob::depthLegendText (const MotionValues& motion, bool singleDeck)
{
    if (singleDeck)
        return juce::String (motion.leftDepthMs, motion.leftDepthMs < 10.0f ? 2 : 1) + " ms";

    // The larger depth sets the decimals for both, so the pair reads alike: 9.5 and 12.3 ms both
    // get one decimal, 9.5 and 3 ms both get two.
    const auto decimals = juce::jmax (motion.leftDepthMs, motion.rightDepthMs) < 10.0f ? 2 : 1;
    return formatLeftRight (motion.leftDepthMs, motion.rightDepthMs, decimals) + " ms";
}

juce::String TripleKnob::rateLegendText (const MotionValues& motion, bool singleDeck)
{
    if (singleDeck)
        return juce::String (motion.leftRateHz, 2) + " Hz";

    return formatLeftRight (motion.leftRateHz, motion.rightRateHz, 2) + " Hz";
}

TripleKnob::TripleKnob (juce::AudioProcessorValueTreeState& stateToEdit, std::function<MotionValues()> motionReader,
                        bool showsSingleDeck)
    : state (stateToEdit),
      readMotion (std::move (motionReader)),
      singleDeck (showsSingleDeck),
      movementParameter (state.getParameter ("movement")),
      rateTrimParameter (state.getParameter ("rate_trim")),
      depthTrimParameter (state.getParameter ("depth_trim"))
{
    const auto makeAttachment = [this] (juce::RangedAudioParameter* parameter) -> std::unique_ptr<juce::ParameterAttachment>
    {
        // getParameter returns null for an ID the state lacks. The attachment then stays null and
        // its zone ignores dragging, wheel and double-click.
        if (parameter == nullptr)
            return nullptr;

        // No value is stored, because paint reads the parameters afresh; that is also why no
        // initial update is needed.
        return std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float) { repaint(); }, nullptr);
    };

    movementAttachment = makeAttachment (movementParameter);
    rateTrimAttachment = makeAttachment (rateTrimParameter);
    depthTrimAttachment = makeAttachment (depthTrimParameter);
}

TripleKnob::~TripleKnob()
{
    // The callbacks capture this, so they are ended before the component's members are destroyed.
    depthTrimAttachment.reset();
    rateTrimAttachment.reset();
    movementAttachment.reset();
}

juce::Rectangle<float> TripleKnob::getKnobArea() const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The heading takes up to 18 px, and the knob is the largest square centred in what remains
    // above the legend. At 120 by 200, 132 px of height remain, so the square is 120 wide and
    // starts at y = 24. In a very low component it shrinks to 0.
    const auto t = juce::jmin (h, 18.0f);
    // The bottom 50 px belong to the legend.
    const auto b = (h - t) - juce::jmin (h - t, 50.0f);
    const auto s = juce::jmin (b, w);
    return { (w - s) / 2.0f, t + (b - s) / 2.0f, s, s };
}

TripleKnob::Zone TripleKnob::getZoneAt (juce::Point<float> position) const
{
    const auto area = getKnobArea();
    const auto r = area.getWidth() / 2.0f;

    // A knob of no size has no zones, and returning here avoids dividing by zero below.
    if (r <= 0.0f)
        return none;

    // Distance is measured in knob radii, so the limits hold at any size. With r = 60, a point 50
    // px from the centre is at 0.83 and means movement, 30 px is at 0.5 and means depth, 20 px is
    // at 0.33 and means rate. All three coloured arcs lie in the movement zone.
    const auto d = position.getDistanceFrom (area.getCentre()) / r;

    if (d > 1.02f)
        return none;
    if (d > 0.56f)
        return movement;
    if (d > 0.36f)
        return depth;
    return rate;
}

float TripleKnob::getZoneValue (Zone zone) const
{
    switch (zone)
    {
        case movement:
            return movementParameter != nullptr ? movementParameter->getValue() : 0.0f;
        case depth:
            // Depth and rate report where the ring stands now, trim included, and take the left
            // deck's value even when two decks are shown.
            return positionIn (depthRange(), readMotion().leftDepthMs);
        case rate:
            return positionIn (rateRange(), readMotion().leftRateHz);
        case none:
            break;
    }

    return 0.0f;
}

juce::ParameterAttachment* TripleKnob::getAttachmentForZone (Zone zone) const
{
    switch (zone)
    {
        case movement: return movementAttachment.get();
        case depth: return depthTrimAttachment.get();
        case rate: return rateTrimAttachment.get();
        case none: break;
    }

    return nullptr;
}

void TripleKnob::setZoneValue (Zone zone, float value)
{
    auto* attachment = getAttachmentForZone (zone);

    if (attachment == nullptr)
        return;

    // Limited before use, so a drag far past either end stops the ring there.
    const auto p = juce::jlimit (0.0f, 1.0f, value);

    if (zone == movement)
    {
        // The attachment expects a plain value, not a normalised one. The parameter is not null
        // here, as its attachment exists only when it does.
        const auto& range = movementParameter->getNormalisableRange();
        attachment->setValueAsPartOfGesture (range.snapToLegalValue (range.convertFrom0to1 (p)));
        return;
    }

    // A trim is the offset, in ring positions, between where the ring should point and where the untrimmed
    // macro would put it.
    const auto motion = readMotion();
    // With an untrimmed depth of 3 ms the base is 0.5; dragging the ring to 0.7 therefore stores a
    // trim of 0.2, and dragging it back to 0.5 stores 0. The base values have to be used here:
    // measuring from the trimmed depth would count the old trim into the new one.
    const auto base = zone == depth ? positionIn (depthRange(), motion.baseDepthMs) : positionIn (rateRange(), motion.baseRateHz);
    attachment->setValueAsPartOfGesture (juce::jlimit (-1.0f, 1.0f, p - base));
}

void TripleKnob::mouseMove (const juce::MouseEvent& event)
{
    const auto zone = getZoneAt (event.position);

    // Repaints on a change of zone alone, not on every pixel the mouse moves.
    if (zone != hoverZone)
    {
        hoverZone = zone;
        repaint();
    }
}

void TripleKnob::mouseExit (const juce::MouseEvent&)
{
    if (hoverZone != none)
    {
        hoverZone = none;
        repaint();
    }
}

void TripleKnob::mouseDown (const juce::MouseEvent& event)
{
    // The zone is fixed at the press, so the drag goes on editing the same ring when the pointer
    // leaves it.
    dragZone = getZoneAt (event.position);

    if (dragZone == none)
        return;

    if (auto* attachment = getAttachmentForZone (dragZone))
        attachment->beginGesture();

    // Later drag steps are measured from this value and not from the previous step, so rounding
    // does not add up.
    dragStartValue = getZoneValue (dragZone);
}

void TripleKnob::mouseDrag (const juce::MouseEvent& event)
{
    if (dragZone == none)
        return;

    const auto dx = (float) juce::roundToInt (event.position.x - event.mouseDownPosition.x);
    const auto dy = (float) juce::roundToInt (event.position.y - event.mouseDownPosition.y);
    const auto span = event.mods.isShiftDown() ? 1000.0f : 220.0f;
    // Up and right raise the value, and sideways movement counts half. 110 px up adds 0.5, 110 px
    // right adds 0.25; with Shift held, 110 px up adds 0.11.
    setZoneValue (dragZone, dragStartValue + (0.5f * dx - dy) / span);
}

void TripleKnob::mouseUp (const juce::MouseEvent&)
{
    // Closes the gesture opened in mouseDown; dragZone still has to name the same zone here, so it
    // is cleared afterwards.
    if (dragZone != none)
        if (auto* attachment = getAttachmentForZone (dragZone))
            attachment->endGesture();

    dragZone = none;
}

void TripleKnob::mouseDoubleClick (const juce::MouseEvent& event)
{
    // JUCE calls this after the second mouseUp, so the gesture from the press has ended and the
    // complete gestures below do not nest in it.
    switch (getZoneAt (event.position))
    {
        case depth:
            if (depthTrimAttachment != nullptr)
                depthTrimAttachment->setValueAsCompleteGesture (0.0f);
            break;

        case rate:
            if (rateTrimAttachment != nullptr)
                rateTrimAttachment->setValueAsCompleteGesture (0.0f);
            break;

        case movement:
        {
            if (movementAttachment != nullptr)
            {
                const auto& range = movementParameter->getNormalisableRange();
                // getDefaultValue is normalised while the attachment takes a plain value, hence
                // the conversion.
                const auto defaultValue = range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, movementParameter->getDefaultValue()));
                movementAttachment->setValueAsCompleteGesture (range.snapToLegalValue (defaultValue));
            }

            // depth_trim and rate_trim are not in this list, so the two inner rings keep their
            // trims when movement is reset.
            for (const auto* id : movementTrims)
            {
                if (auto* trim = state.getParameter (id))
                {
                    trim->beginChangeGesture();
                    // These trims have no attachment here, so the gesture is written out by hand.
                    // The host takes normalised values, and the plain zero has to be converted
                    // because 0 normalised would be the low end of the range.
                    trim->setValueNotifyingHost (trim->convertTo0to1 (0.0f));
                    trim->endChangeGesture();
                }
            }
            break;
        }

        case none:
            break;
    }
}

void TripleKnob::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const auto zone = getZoneAt (event.position);
    auto* attachment = getAttachmentForZone (zone);

    // Also covers a pointer outside the knob, since the zone none has no attachment.
    if (attachment == nullptr)
        return;

    attachment->beginGesture();
    // A deltaY of 0.25 moves the ring by 0.02. The sign is turned for a reversed wheel, so the
    // same physical turn acts the same way under either system setting. Each wheel event is a
    // gesture of its own.
    setZoneValue (zone, getZoneValue (zone) + (wheel.isReversed ? -0.08f : 0.08f) * wheel.deltaY);
    attachment->endGesture();
}

juce::String TripleKnob::makeKey() const
{
    // Rounding decides what counts as a change: 3.0001 and 3.0004 ms both read 3.000 and cause no
    // repaint. The depth and rate trims can be left out, because their attachments repaint by
    // themselves.
    const auto motion = readMotion();
    juce::StringArray parts;
    parts.add (juce::String (movementParameter != nullptr ? movementParameter->getValue() : 0.0f, 4));

    for (auto value : { motion.leftDepthMs, motion.leftRateHz, motion.baseDepthMs, motion.baseRateHz, motion.rightDepthMs,
                        motion.rightRateHz })
        parts.add (juce::String (value, 3));

    return parts.joinIntoString ("|");
}

void TripleKnob::refresh()
{
    // The motion reader gives no notice of changes, so new values appear only when this is called;
    // comparing keys keeps repeated calls cheap while nothing moves.
    auto key = makeKey();

    if (key != lastKey)
    {
        lastKey = std::move (key);
        repaint();
    }
}

void TripleKnob::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto area = getKnobArea();
    const auto r = area.getWidth() / 2.0f;
    const auto centre = area.getCentre();

    const auto motion = readMotion();
    const auto movementPosition = movementParameter != nullptr ? movementParameter->getValue() : 0.0f;
    const auto depthPosition = positionIn (depthRange(), motion.leftDepthMs);
    const auto baseDepthPosition = positionIn (depthRange(), motion.baseDepthMs);
    const auto ratePosition = positionIn (rateRange(), motion.leftRateHz);
    const auto baseRatePosition = positionIn (rateRange(), motion.baseRateHz);
    // The small threshold keeps a trim that is zero but for rounding from showing the dot and the
    // star.
    const bool depthTrimmed = std::abs (plainValue (depthTrimParameter)) > 0.001f;
    const bool rateTrimmed = std::abs (plainValue (rateTrimParameter)) > 0.001f;

    const auto drawArc = [&] (float radius, float from, float to, juce::Colour colour, float thickness)
    {
        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, angleOf (from), angleOf (to), true);
        g.setColour (colour);
        g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };

    const auto drawTick = [&] (float inner, float outer, float position, juce::Colour colour, float thickness)
    {
        const auto angle = angleOf (position);
        g.setColour (colour);
        g.drawLine ({ pointAt (centre, inner, angle), pointAt (centre, outer, angle) }, thickness);
    };

    const auto drawDot = [&] (float radius, float position, juce::Colour colour)
    {
        const auto point = pointAt (centre, radius, angleOf (position));
        g.setColour (colour);
        g.drawEllipse (point.x - 3.0f, point.y - 3.0f, 6.0f, 6.0f, 1.3f);
    };

    g.setColour (palette::ink);
    g.setFont (uiFont (11.0f, true));
    g.drawText ("MOTION", juce::Rectangle<float> (0.0f, 0.0f, w, juce::jmin (h, 16.0f)), juce::Justification::centred, false);

    // Pale full-length tracks come first, then the coloured arcs over them up to the current
    // positions.
    drawArc (0.96f * r, 0.0f, 1.0f, palette::olive.withAlpha (0.15f), 2.2f);
    drawArc (0.88f * r, 0.0f, 1.0f, palette::teal.withAlpha (0.15f), 2.2f);
    drawArc (0.80f * r, 0.0f, 1.0f, palette::copper.withAlpha (0.15f), 2.2f);

    drawArc (0.96f * r, 0.0f, movementPosition, palette::olive, 2.6f);
    drawArc (0.88f * r, 0.0f, depthPosition, palette::teal, 2.6f);
    drawArc (0.80f * r, 0.0f, ratePosition, palette::copper, 2.6f);

    // The dot marks where the ring would stand without its trim, so the distance from it to the
    // arc's end is the trim itself.
    if (depthTrimmed)
        drawDot (0.88f * r, baseDepthPosition, palette::teal.darker (0.3f));
    if (rateTrimmed)
        drawDot (0.80f * r, baseRatePosition, palette::copper.darker (0.3f));

    // Radii of the three caps, drawn from the largest to the smallest so that each covers the
    // middle of the one before. They lie just inside the limits in getZoneAt, so a change here
    // should be matched there.
    const auto k = 0.72f * r;
    const auto o = 0.52f * r;
    const auto q = 0.33f * r;

    g.setColour (palette::shadow.withAlpha (0.28f));
    g.fillEllipse (centre.x + 1.5f - k, centre.y + 3.0f - k, 2.0f * k, 2.0f * k);
    g.setColour (juce::Colour (0xff15120f));
    g.fillEllipse (centre.x - k, centre.y - k, 2.0f * k, 2.0f * k);

    g.setColour (juce::Colour (0xff3a332c));
    for (int i = 0; i < 32; ++i)
    {
        // The 32 grip lines start from the movement angle, so the whole rim appears to turn with
        // the value.
        const auto angle = angleOf (movementPosition) + (float) i * 2.0f * pi / 32.0f;
        g.drawLine ({ pointAt (centre, 0.80f * k, angle), pointAt (centre, 0.98f * k, angle) }, 1.0f);
    }
    drawTick (o + 2.0f, k - 1.5f, movementPosition, palette::olive.brighter (0.5f), 3.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3b332c), centre.x - 0.5f * o, centre.y - 0.7f * o,
                                             juce::Colour (0xff1a1613), centre.x + 0.6f * o, centre.y + 0.8f * o, true));
    g.fillEllipse (centre.x - o, centre.y - o, 2.0f * o, 2.0f * o);
    g.setColour (palette::shadow.withAlpha (0.5f));
    g.drawEllipse (centre.x - o, centre.y - o, 2.0f * o, 2.0f * o, 1.2f);
    drawTick (q + 2.0f, o - 2.0f, depthPosition, palette::teal.brighter (0.6f), 2.6f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff554a40), centre.x - 0.5f * q, centre.y - 0.7f * q,
                                             juce::Colour (0xff120f0d), centre.x + 0.6f * q, centre.y + 0.8f * q, true));
    g.fillEllipse (centre.x - q, centre.y - q, 2.0f * q, 2.0f * q);
    drawTick (0.15f * q, 0.9f * q, ratePosition, palette::paper, 2.4f);

    const auto highlighted = getHighlightedZone();

    if (highlighted != none)
    {
        const auto radius = (highlighted == movement ? k : highlighted == depth ? o : q) + 1.0f;
        const auto colour = highlighted == movement ? palette::olive : highlighted == depth ? palette::teal : palette::copper;
        g.setColour (colour.withAlpha (0.8f));
        g.drawEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius, 1.6f);
    }

    // Three rows of 16 px make the 48 px used here, which fit in the 50 px that getKnobArea leaves
    // free.
    auto rows = juce::Rectangle<float> (8.0f, h - juce::jmin (h, 48.0f), juce::jmax (0.0f, w - 16.0f), juce::jmin (h, 48.0f));

    const auto drawLegendRow = [&] (juce::Colour colour, const juce::String& caption, const juce::String& value, bool marked)
    {
        // Each call cuts its row off the shared rectangle, so the order of the calls is the order
        // on screen.
        const auto row = rows.removeFromTop (juce::jmin (rows.getHeight(), 16.0f));
        g.setColour (colour);
        g.fillEllipse (row.getX(), row.getCentreY() - 3.5f, 7.0f, 7.0f);
        g.setColour (palette::ink);
        g.setFont (uiFont (11.0f, true));
        g.drawText (caption, row.withLeft (row.getX() + 12.0f), juce::Justification::centredLeft, false);
        g.setFont (uiFont (12.0f, false));
        g.drawText (marked ? value + " *" : value, row, juce::Justification::centredRight, false);
    };

    drawLegendRow (palette::olive, "MOVEMENT", juce::String (juce::roundToInt (plainValue (movementParameter))) + " %", false);
    drawLegendRow (palette::teal, singleDeck ? "DEPTH" : "DEPTH L/R", depthLegendText (motion, singleDeck), depthTrimmed);
    drawLegendRow (palette::copper, singleDeck ? "RATE" : "RATE L/R", rateLegendText (motion, singleDeck), rateTrimmed);
}
