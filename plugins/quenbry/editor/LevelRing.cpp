/*
 * Draws two level meters as half rings and lets the gain handles on them be dragged. updateLevels
 * pulls peaks from the processor, applies the fall and the peak hold, and stores the decibels that
 * paint turns into angles. Gains are not kept here: painting and hit testing read them from the
 * parameters, so a change made elsewhere shows at the next repaint. A press on a handle opens a
 * change gesture, drags write inside it and the release closes it; dragHandle marks that span.
 */
#include "plugins/quenbry/editor/LevelRing.h"

#include "plugins/quenbry/editor/QuenbryEditor.h"
#include "plugins/quenbry/editor/Tips.h"
#include "plugins/quenbry/processor/QuenbryProcessor.h"
#include "shared/platform/ParameterValues.h"

#include <cmath>
#include <utility>

namespace qnby::ui
{
namespace
{
using theme::pi;
constexpr float bottomDb = -48.0f;
constexpr int segmentsPerHalf = 90;
const juce::Colour yellow (0xFFD6A21E), orange (0xFFDC6F1F), red (0xFFA83428);

const char* const gainIds[] = { "inputGain", "outputGain" };
const char* const gainTitles[] = { "INPUT", "OUTPUT" };

// Maps -48 dB to 0 and 0 dB to 1, so -12 dB gives 0.75. Levels outside stay at the ends of the
// ring.
float levelFraction (float db) { return juce::jlimit (0.0f, 1.0f, (db - bottomDb) / -bottomDb); }
// The gain range takes only the middle of each half, which keeps the handles clear of the top and
// bottom where the halves meet: -24 dB gives 0.15, 0 dB about 0.617 and 12 dB 0.85.
float gainFraction (float db) { return (db + 24.0f) * 0.7f / 36.0f + 0.15f; }

// Takes a level in dB. Neighbouring bands meet in the same colour, so there is no jump: -15 dB is
// halfway from the soft ink to yellow, and full red is reached at 0 dB.
juce::Colour segmentColour (float t, juce::Colour ink)
{
    const auto soft = ink.withAlpha ((juce::uint8) 204);
    if (t < -18.0f) return soft;
    if (t < -12.0f) return soft.interpolatedWith (yellow, (t + 18.0f) / 6.0f);
    if (t < -6.0f) return yellow.interpolatedWith (orange, (t + 12.0f) / 6.0f);
    if (t < -3.0f) return orange;
    return orange.interpolatedWith (red, juce::jmin ((t + 3.0f) / 3.0f, 1.0f));
}
} // namespace

LevelRing::LevelRing (QuenbryProcessor& p) : processor (p)
{
    for (size_t side = 0; side < 2; ++side)
        gainParameters[side] = processor.parameters.getParameter (gainIds[side]);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

juce::Point<float> LevelRing::pointAt (float angle, float radius) const
{
    // Angle 0 points straight up and grows clockwise; the cosine is negated because y grows
    // downwards.
    return centre() + juce::Point<float> (std::sin (angle), -std::cos (angle)) * radius;
}

// Both halves start at the bottom and end at the top. Fraction 0.5 gives 1.5 pi on the input side,
// which is the far left, and 0.5 pi on the output side, the far right.
float LevelRing::sideAngle (int side, float fraction) { return side == 0 ? pi + fraction * pi : pi - fraction * pi; }

float LevelRing::gainDb (int side) const
{
    const auto* parameter = gainParameters[(size_t) side];
    return parameter != nullptr ? tolvane::platform::plainValueOf (*parameter) : 0.0f;
}

juce::Point<float> LevelRing::handlePosition (int side) const
{
    return pointAt (sideAngle (side, gainFraction (gainDb (side))), handleRadius);
}

int LevelRing::handleAt (juce::Point<float> position) const
{
    for (int side = 0; side < 2; ++side)
        if (gainParameters[(size_t) side] != nullptr && position.getDistanceFrom (handlePosition (side)) <= handleReach)
            return side;
    return -1;
}

void LevelRing::updateLevels()
{
    const auto now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    // The first call has no earlier time to measure from, so nothing falls. Later steps are capped
    // at 0.2 s, so after a stall the meter drops by at most 4 dB at once.
    const auto dt = lastUpdateTime == 0.0 ? 0.0f : (float) juce::jlimit (0.0, (double) longestStep, now - lastUpdateTime);
    lastUpdateTime = now;

    std::atomic<float>* peaks[] = { &processor.inputPeak, &processor.outputPeak };
    for (size_t side = 0; side < 2; ++side)
    {
        // Reading and clearing in one atomic step keeps a peak that the audio side stores in
        // between from being lost. It also means that a second reader would take peaks away from
        // this meter.
        const auto peak = peaks[side]->exchange (0.0f);
        // A peak that is no finite number shows as silence rather than poisoning the meter.
        const auto peakDb = peak > 0.0f && std::isfinite (peak) ? juce::jmax (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
        // Rises at once and falls at 20 dB per second. Since peakDb is at least -100, the level
        // has a floor there too.
        levelDb[side] = juce::jmax (levelDb[side] - fallDbPerSecond * dt, peakDb);

        // A level that reaches the tick carries it along and restarts the one-second hold. Once
        // that has run out the tick falls at the meter's speed, but not below the level.
        if (levelDb[side] >= peakHoldDb[side])
        {
            peakHoldDb[side] = levelDb[side];
            holdSeconds[side] = holdTime;
        }
        else if (holdSeconds[side] > 0.0f)
        {
            holdSeconds[side] -= dt;
        }
        else
        {
            peakHoldDb[side] = juce::jmax (peakHoldDb[side] - fallDbPerSecond * dt, levelDb[side]);
        }
    }
    repaint();
}

void LevelRing::paint (juce::Graphics& g)
{
    theme::useLookOf (this);
    const auto& p = theme::palette (theme::currentLook.load());
    const auto c = centre();
    const juce::PathStrokeType stroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    const auto arc = [&] (int side, float from, float to)
    {
        juce::Path path;
        const auto a0 = sideAngle (side, from), a1 = sideAngle (side, to);
        path.addCentredArc (c.x, c.y, ringRadius, ringRadius, 0.0f, a0, a1, true);
        return path;
    };

    for (int side = 0; side < 2; ++side)
    {
        g.setColour (p[8]);
        g.strokePath (arc (side, 0.0f, 1.0f), stroke);

        if (levelDb[(size_t) side] > bottomDb)
        {
            const auto x = levelFraction (levelDb[(size_t) side]);
            // A stroke has one colour, so the gradient is built from short arcs. At -12 dB x is
            // 0.75: pieces 0 to 67 are drawn, and the last is cut at 0.75 instead of running on to
            // 68/90.
            for (int m = 0; (float) m / (float) segmentsPerHalf < x; ++m)
            {
                const auto start = (float) m / (float) segmentsPerHalf;
                const auto end = juce::jmin (start + 1.0f / (float) segmentsPerHalf, x);
                // Turns the middle of the piece back into dB, the inverse of levelFraction.
                const auto t = (start + end) / 2.0f * -bottomDb + bottomDb;
                // Opaque over the track, so the overlap at each joint does not darken into a bead.
                g.setColour (p[8].overlaidWith (segmentColour (t, p[4])));
                g.strokePath (arc (side, start, end + 0.002f), stroke);
            }
        }

        if (peakHoldDb[(size_t) side] > bottomDb)
        {
            const auto angle = sideAngle (side, levelFraction (peakHoldDb[(size_t) side]));
            // The position stops at the top of the ring, so red is what tells a peak above 0 dB
            // from one exactly at it.
            g.setColour (peakHoldDb[(size_t) side] > 0.0f ? red : p[4]);
            g.drawLine ({ pointAt (angle, 230.0f), pointAt (angle, 242.0f) }, 2.0f);
        }
    }

    for (int side = 0; side < 2; ++side)
    {
        if (gainParameters[(size_t) side] == nullptr)
            continue;
        const auto angle = sideAngle (side, gainFraction (gainDb (side)));
        const auto active = hoverHandle == side || dragHandle == side;
        // Runs at right angles to the radius, so the triangle keeps its 12-pixel base and points
        // inwards wherever the handle sits.
        const auto across = juce::Point<float> (std::cos (angle), std::sin (angle)) * 6.0f;
        juce::Path triangle;
        triangle.addTriangle (pointAt (angle, 240.0f), pointAt (angle, 250.0f) + across, pointAt (angle, 250.0f) - across);
        g.setColour (p[4].withAlpha ((juce::uint8) (active ? 255 : 217)));
        g.fillPath (triangle);

        // The height follows the handle, 12 pixels above its centre, while the text stays at the
        // component's edge.
        const auto baseline = (int) std::round (c.y - handleRadius * std::cos (angle) - 12.0f);
        g.setColour (p[5]);
        g.setFont ((*fonts)[5]);
        if (side == 0)
            g.drawSingleLineText ("IN", 4, baseline);
        else
            g.drawSingleLineText ("OUT", getWidth() - 4, baseline, juce::Justification::right);

        if (active)
        {
            // Centred on the handle's angle but at radius 192, which puts the bubble inside the
            // ring.
            const juce::Rectangle<float> bubble (c.x + 192.0f * std::sin (angle) - 37.0f, c.y - 192.0f * std::cos (angle) - 15.0f,
                                                 74.0f, 30.0f);
            g.setColour (p[7]);
            g.fillRoundedRectangle (bubble, 6.0f);
            g.setColour (p[2]);
            g.drawRoundedRectangle (bubble, 6.0f, 1.0f);
            const auto x = (int) (bubble.getX() + 9.0f), y = (int) bubble.getY();
            g.setColour (p[5]);
            g.setFont ((*fonts)[5]);
            g.drawSingleLineText (gainTitles[side], x, y + 12);
            g.setColour (p[4]);
            g.setFont ((*fonts)[6]);
            g.drawSingleLineText (gainParameters[(size_t) side]->getCurrentValueAsText(), x, y + 25);
        }
    }

    juce::Path now;
    now.addTriangle (c.x - 6.0f, c.y - 248.0f, c.x + 6.0f, c.y - 248.0f, c.x, c.y - 239.0f);
    g.setColour (p[4]);
    g.fillPath (now);
    g.setFont ((*fonts)[7]);
    g.drawSingleLineText ("now", (int) (c.x + 12.0f), (int) (c.y - 240.0f));
}

// During a drag every point counts as a hit, even though the pointer may be far from the handle.
bool LevelRing::hitTest (int x, int y) { return dragHandle >= 0 || handleAt ({ (float) x, (float) y }) >= 0; }

void LevelRing::setHover (int handle)
{
    if (handle == hoverHandle)
        return;
    hoverHandle = handle;
    tips::attachTip (*this, handle == 0 ? "inputGain" : "outputGain");
    setMouseCursor (handle >= 0 ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void LevelRing::mouseMove (const juce::MouseEvent& event) { setHover (handleAt (event.position)); }

void LevelRing::mouseExit (const juce::MouseEvent&)
{
    // The handle being dragged stays highlighted when the pointer leaves; mouseUp works out the
    // hover afresh.
    if (dragHandle < 0)
        setHover (-1);
}

void LevelRing::mouseDown (const juce::MouseEvent& event)
{
    // Clears a mark left by an earlier release, which would otherwise swallow a later double
    // click.
    resetByRelease = false;
    const auto handle = handleAt (event.position);
    if (handle < 0)
        return;

    if (event.mods.isPopupMenu())
    {
        for (auto* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
        {
            if (auto* editor = dynamic_cast<QuenbryEditor*> (c))
            {
                editor->showLearnMenu (gainIds[handle], gainTitles[handle]);
                break;
            }
        }
        return;
    }

    dragHandle = handle;
    dragStartDb = gainDb (handle);
    // Needs its matching end in mouseUp. The menu branch returns before this point, so it leaves
    // no gesture open.
    gainParameters[(size_t) handle]->beginChangeGesture();
}

void LevelRing::mouseDrag (const juce::MouseEvent& event)
{
    if (dragHandle < 0)
        return;
    const auto step = event.mods.isShiftDown() ? 0.03f : 0.15f;
    const auto down = (float) juce::roundToInt (event.position.y - event.mouseDownPosition.y);
    // Worked out from the gain at the press, not from the last event, so rounding does not build
    // up. Dragging up 40 pixels from 0 dB gives +6 dB, or +1.2 dB with shift held.
    setGainInGesture (dragHandle, juce::jlimit (minGainDb, maxGainDb, dragStartDb - down * step));
    repaint();
}

void LevelRing::setGainInGesture (int side, float db)
{
    auto& parameter = *gainParameters[(size_t) side];
    const auto& range = parameter.getNormalisableRange();
    // Snapping works in dB, so it comes before the conversion to the 0 to 1 value that the host
    // receives.
    parameter.setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (db)));
}

void LevelRing::mouseUp (const juce::MouseEvent& event)
{
    if (dragHandle >= 0)
    {
        // JUCE sends the double click after this release, when the press's gesture and the
        // window's undo step are closed: the reset is made here, inside both, and the double
        // click that follows has nothing left to do.
        if (event.getNumberOfClicks() >= 2 && handleAt (event.position) == dragHandle)
        {
            setGainInGesture (dragHandle, 0.0f);
            resetByRelease = true;
        }
        gainParameters[(size_t) dragHandle]->endChangeGesture();
    }
    dragHandle = -1;
    // The gain may have changed under a still pointer, so the handle under it is looked up again.
    setHover (handleAt (event.position));
    repaint();
}

void LevelRing::mouseDoubleClick (const juce::MouseEvent& event)
{
    // Uses up the mark, so just one double click is ignored. Without the mark, the reset is made
    // here.
    if (std::exchange (resetByRelease, false))
        return;
    if (const auto handle = handleAt (event.position); handle >= 0)
        tolvane::platform::setPlainValueNotifyingHost (*gainParameters[(size_t) handle], 0.0f);
}
} // namespace qnby::ui
