/*
 * Draws the editor's live displays from readings the audio engine publishes, and turns the lens
 * into a button that works the kick parameter. Timer ticks read the engine, move the shown values
 * by the time passed and ask for a repaint, in several displays only when the picture would
 * differ. LevelMeter does not read the engine itself: it takes its levels from a Meter, which
 * empties the engine's peak slots as it reads them. Readings that are not finite count as 0 or as
 * silence.
 */
#include "plugins/korvalen/editor/Meters.h"

#include "plugins/korvalen/engine/morph/ChainOrder.h"
#include "plugins/korvalen/processor/KorvalenProcessor.h"

#include <cmath>

namespace krvn::ui
{
namespace
{
using Readout = krvn::dsp::EngineReadout;

// Smoothed values are built on their own last value, so a single NaN let through would stay in
// them for good.
float readableOrZero (float value) noexcept { return std::isfinite (value) ? value : 0.0f; }

// A value that became or stopped being NaN must be drawn again.
bool nanChanged (float a, float b) noexcept { return std::isnan (a) != std::isnan (b); }

} // namespace

// takesClicks applies to the component and its children alike. Keyboard focus is refused, so
// clicking a display does not take it away from elsewhere.
LiveDisplay::LiveDisplay (const juce::String& title, bool takesClicks)
{
    setInterceptsMouseClicks (takesClicks, takesClicks);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setTitle (title);
}

LiveDisplay::~LiveDisplay() { stopTimer(); }

// Ticks run only while the component is set visible, roughly 30 times a second. A display that is
// never made visible does not update.
void LiveDisplay::visibilityChanged()
{
    if (isVisible())
        startTimer (33);
    else
        stopTimer();
}

//==============================================================================
Meter::Meter (KorvalenProcessor& p, int pair)
    : processor (p), firstPeak (pair == 0 ? 0 : 2)
{
    // Starts at once and does not wait for visibility, so the peak slots are emptied from the
    // beginning. Pair 0 reads slots 0 and 1, any other pair slots 2 and 3.
    startTimer (33);
}

Meter::~Meter() { stopTimer(); }

void Meter::update (float dt)
{
    for (int i = 0; i < 2; ++i)
    {
        // Takes the peak and leaves 0 behind, so each reading covers only the time since the last
        // one. A second reader of the same pair would take peaks away from this one.
        const float p = processor.engine.readout.peaks[(size_t) (firstPeak + i)].exchange (0.0f, std::memory_order_relaxed);
        // A peak of 1.0 is 0 dB and 0.5 is about -6 dB. Zero, negative and non-finite peaks skip
        // the logarithm and count as -66.
        const float level = std::isfinite (p) && p > 0.0f ? std::max (20.0f * std::log10 (p), -66.0f) : -66.0f;
        float shown = levels[i];
        // Rises at once and falls by 24 dB a second, but not below the present level. In 33 ms
        // that is a fall of about 0.8 dB.
        if (level >= shown)
            shown = level;
        else
            shown = std::max (shown - 24.0f * dt, level);
        // The floor of -66 lies below this range, so in silence the stored level comes to rest at
        // exactly -60.
        levels[i] = juce::jlimit (-60.0f, 6.0f, shown);
    }
}

void Meter::timerCallback() { update (LiveDisplay::tickSeconds); }

//==============================================================================
LevelMeter::LevelMeter (const theme::Riso* r, Meter& m, const juce::String& text)
    : LiveDisplay (text, false), riso (r), meter (m), label (text)
{
}

LevelMeter::~LevelMeter() = default;

// Peak hold for each channel: it follows a rise at once, waits a second, then falls by 20 dB a
// second until it meets the level again.
void LevelMeter::updateHold (float dt)
{
    for (int i = 0; i < 2; ++i)
    {
        const float level = meter.getLevel (i);
        // Equal counts as a new peak, so a steady level keeps renewing the wait and the second
        // starts only once the level drops.
        if (level >= holdLevels[i])
        {
            holdLevels[i] = level;
            holdTimers[i] = 1.0f;
        }
        else if (holdTimers[i] > 0.0f)
        {
            holdTimers[i] -= dt;
        }
        else
        {
            holdLevels[i] = std::max (holdLevels[i] - 20.0f * dt, level);
        }
    }
}

juce::String LevelMeter::formatReadout (float d)
{
    // At -54 dB and below, an en dash stands in for the number.
    if (d <= -54.0f)
        return juce::String::charToString ((juce::juce_wchar) 0x2013);
    const auto digits = juce::String (std::abs (d), 1);
    // The minus sign starts where one decimal no longer rounds to zero: -0.04 reads "0.0" without
    // a sign. Levels above 0 dB get no plus.
    return d < -0.05f ? minusSign + digits : digits;
}

void LevelMeter::timerCallback()
{
    updateHold (tickSeconds);
    repaint();
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    theme::drawWell (g, getLocalBounds().toFloat(), 6.0f);

    g.setColour (theme::colour (theme::sage));
    g.setFont (theme::font (riso->semi, 9.5f, 0.13f));
    theme::drawTrackedText (g, label, box (0, 7, w, 12), juce::Justification::centred);

    // One number serves both channels: the higher of the two holds, in orange from -3 dB up.
    const float d = std::max (holdLevels[0], holdLevels[1]);
    g.setColour (theme::colour (d >= -3.0f ? theme::orange : theme::cream));
    g.setFont (theme::font (riso->medium, 13.0f));
    g.drawText (formatReadout (d), box (0, 21, w, 16), juce::Justification::centred, false);

    // Maps 0 dB to y 44 and -48 dB to 22 pixels above the bottom edge. At a height of 200 the
    // scale is 134 pixels long and -24 dB lands at 111. Values beyond either end stay at that end.
    const auto yOf = [h] (float v) { return 44.0f + (1.0f - juce::jlimit (0.0f, 1.0f, (v + 48.0f) / 48.0f)) * (h - 66.0f); };

    struct Zone
    {
        float low, high;
        juce::uint32 colour;
    };
    const Zone zones[] = { { -48.0f, -12.0f, theme::cream }, { -12.0f, -6.0f, theme::amber }, { -6.0f, 0.0f, theme::orange } };

    for (int channel = 0; channel < 2; ++channel)
    {
        const float x = channel == 0 ? 8.0f : w - 16.0f;
        const auto bar = box (x, 44, 8, h - 66);
        // Undoes the rounded clip at the end of each pass. Otherwise the second bar would be
        // clipped to the first one's shape and vanish.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (bar, 2.5f);
        g.reduceClipRegion (clip);
        g.setColour (theme::colour (theme::wellGrid));
        g.fillRect (bar);

        const float level = meter.getLevel (channel);
        for (const auto& zone : zones)
        {
            // Each zone is filled up to the level or its own top, whichever is lower. At -9 dB
            // cream fills -48 to -12, amber goes on to -9, and orange is skipped because its low
            // end is above the level.
            const float top = std::min (zone.high, level);
            if (zone.low < top)
            {
                g.setColour (theme::colour (zone.colour));
                g.fillRect (box (x, yOf (top), 8, yOf (zone.low) - yOf (top)));
            }
        }

        const float hold = holdLevels[channel];
        if (hold > -48.0f)
        {
            // Same boundaries as the zones, with a boundary value belonging to the lower one:
            // exactly -6 dB is amber.
            g.setColour (theme::colour (hold > -6.0f ? theme::orange : (hold > -12.0f ? theme::amber : theme::cream)));
            g.fillRect (box (x, yOf (std::min (hold, 0.0f)) - 1.0f, 8, 2));
        }
    }

    g.setColour (theme::colour (theme::sage));
    g.setFont (theme::font (riso->book, 9.0f));
    for (const int v : { 0, -6, -12, -24, -36, -48 })
    {
        // Rounded to a whole pixel plus a half, so the tick drawn from y - 0.5 covers one full
        // pixel row and stays sharp.
        const float y = (float) juce::roundToInt (yOf ((float) v)) + 0.5f;
        g.fillRect (box (18, y - 0.5f, 2.5f, 1));
        g.fillRect (box (w - 20.5f, y - 0.5f, 2.5f, 1));
        // The 6 centres the 12 pixel text box on its tick. The end labels move 3.5 pixels inwards,
        // so 0 sits below its tick and -48 above.
        const float t = v == 0 ? y + 3.5f - 6.0f : (v == -48 ? y - 3.5f - 6.0f : y - 6.0f);
        const auto text = v == 0 ? juce::String ("0") : minusSign + juce::String (-v);
        g.drawText (text, box (0, t, w, 12), juce::Justification::centred, false);
    }

    g.setFont (theme::font (riso->semi, 9.0f));
    g.drawText ("L", box (4, h - 17, 16, 12), juce::Justification::centred, false);
    g.drawText ("R", box (w - 20, h - 17, 16, 12), juce::Justification::centred, false);
    g.setColour (theme::colour (theme::pewter));
    g.setFont (theme::font (riso->book, 9.0f));
    g.drawText ("dBFS", box (w / 2 - 16, h - 17, 32, 12), juce::Justification::centred, false);
}

//==============================================================================
HeatMeter::HeatMeter (const theme::Riso* r, KorvalenProcessor& p)
    : LiveDisplay ("Heat", false), riso (r), processor (p)
{
}

HeatMeter::~HeatMeter() = default;

void HeatMeter::update (float dt)
{
    raw = readableOrZero (Readout::load (processor.engine.readout.shake));
    // Closes a share of the gap that depends on dt, with a time constant of 0.09 s: a tick of 33
    // ms covers about 31 percent of it.
    smoothed += (raw - smoothed) * (1.0f - std::exp (-dt / 0.09f));
    // The approach would otherwise never quite arrive, so the last small step is made at once.
    if (std::abs (raw - smoothed) <= 0.0005f)
        smoothed = raw;

    // Compares with what was last painted, not with the last tick, so slow drift adds up until it
    // shows. The other tests catch a change in the two printed decimals and a crossing of 0.7,
    // which changes the colour: 0.698 and 0.702 both print as 0.70.
    const bool needsPaint = std::abs (smoothed - paintedSmoothed) > 0.0015f
                            || juce::roundToInt (100.0f * raw) != juce::roundToInt (100.0f * paintedRaw)
                            || nanChanged (smoothed, paintedSmoothed) || nanChanged (raw, paintedRaw)
                            || ((raw >= 0.7f) != (paintedRaw >= 0.7f));
    if (needsPaint)
    {
        paintedSmoothed = smoothed;
        paintedRaw = raw;
        repaint();
    }
}

void HeatMeter::timerCallback() { update (tickSeconds); }

void HeatMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Point<float> centre (w / 2.0f, h - 17.0f);
    const float radius = std::min (h - 44.0f, 60.0f);
    // Spreads 0 to 1 over 56 degrees either side of upright, so 0.5 points straight up. The limits
    // let the needle run slightly past both end marks.
    const auto angleOf = [] (float v) { return 1.9547689f * juce::jlimit (-0.02f, 1.02f, v) - 0.97738445f; };
    // Angles count clockwise from upright, hence sine for x and minus cosine for y, which grows
    // downwards.
    const auto pointAt = [centre] (float angle, float r) { return juce::Point<float> (centre.x + r * std::sin (angle), centre.y - r * std::cos (angle)); };

    g.setColour (theme::colour (theme::slab));
    g.fillRoundedRectangle (box (0, 0, w, h), 13.0f);
    const auto face = box (8, 8, std::max (w - 16.0f, 0.0f), std::max (h - 16.0f, 0.0f));
    g.setColour (theme::colour (theme::paperWarm));
    g.fillRoundedRectangle (face, 6.0f);

    const auto arc = [&] (float from, float to, float r, float thickness, juce::Colour colour) {
        juce::Path path;
        path.addCentredArc (centre.x, centre.y, r, r, 0.0f, angleOf (from), angleOf (to), true);
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    };
    arc (0.35f, 0.7f, radius - 2.0f, 4.0f, juce::Colour (0xffc2892a));
    arc (0.7f, 1.0f, radius - 2.0f, 4.0f, theme::colour (theme::red));
    arc (0.0f, 1.0f, radius - 6.0f, 1.0f, theme::colour (theme::ink));

    const auto tick = [&] (float v, bool major, juce::uint32 colour) {
        const float a = angleOf (v);
        g.setColour (theme::colour (colour));
        g.drawLine ({ pointAt (a, major ? radius : radius - 3.5f), pointAt (a, radius - 6.0f) }, major ? 1.4f : 1.0f);
    };
    for (int i = 0; i <= 10; ++i)
        tick ((float) i / 10.0f, i == 0 || i == 7 || i == 10, i > 7 ? theme::red : theme::ink);
    // 0.35 falls between the tenths drawn above, so the start of the first coloured band needs a
    // tick of its own.
    tick (0.35f, true, theme::ink);

    g.setFont (theme::font (riso->medium, 9.0f));
    const std::pair<float, const char*> marks[] = { { 0.0f, "0" }, { 0.35f, ".35" }, { 0.7f, ".7" }, { 1.0f, "1" } };
    for (const auto& [v, text] : marks)
    {
        const auto at = pointAt (angleOf (v), radius + 9.0f);
        g.setColour (theme::colour (v >= 0.7f ? theme::red : theme::graphite));
        g.drawText (text, box (at.x - 12.0f, at.y - 6.0f, 24, 12), juce::Justification::centred, false);
    }

    g.setColour (theme::colour (theme::graphite));
    g.setFont (theme::font (riso->semi, 9.5f, 0.12f));
    g.drawText ("HEAT", box (16, h - 28, 50, 13), juce::Justification::centredLeft, false);

    // The number and its colour follow the raw reading while the needle follows the smoothed one,
    // so on a sudden change the number gets there first.
    g.setColour (theme::colour (raw >= 0.7f ? theme::red : theme::ink));
    g.setFont (theme::font (riso->medium, 13.0f));
    g.drawText (juce::String (raw < 0.004f ? 0.0f : raw, 2), box (w - 66, h - 30, 50, 16), juce::Justification::centredRight, false);

    juce::Graphics::ScopedSaveState saved (g);
    juce::Path faceClip;
    faceClip.addRoundedRectangle (box (8, 8, w - 16, h - 16), 6.0f);
    // The needle's hub reaches 7 pixels below the component and 15 below the face; the clip cuts
    // it off at the face's rounded edge.
    g.reduceClipRegion (faceClip);
    g.setColour (theme::colour (theme::ink));
    g.drawLine ({ centre, pointAt (angleOf (smoothed), radius - 1.0f) }, 1.5f);
    g.setColour (theme::colour (theme::slab));
    g.fillEllipse (box (w / 2 - 15, h - 23, 30, 30));
}

//==============================================================================
InfoLine::InfoLine (const theme::Riso* r, KorvalenProcessor& p)
    : LiveDisplay ("What is going on", false), riso (r), processor (p)
{
}

InfoLine::~InfoLine() = default;

void InfoLine::setStatus (const juce::String& text, bool active)
{
    // Setting the same status again costs nothing, so it can be called on every refresh.
    if (text == status && active == statusActive)
        return;
    status = text;
    statusActive = active;
    repaint();
}

void InfoLine::update()
{
    const auto& readout = processor.engine.readout;
    const int soloed = processor.solo.load (std::memory_order_relaxed);
    bool on;
    // A solo value of 0 or more names the one module heard, so squash is on only if it is that
    // one. The morphed weights are not looked at then.
    if (soloed >= 0)
    {
        on = soloed == krvn::squashModule;
    }
    else
    {
        float weights[8] {};
        processor.getMorphedSettings (weights);
        float w = weights[krvn::squashModule];
        // Being knocked out turns the weight round: a module fully on becomes 0 and reads as off,
        // and one that was off becomes 1 and reads as on.
        if (Readout::load (readout.knockedOut[krvn::squashModule]))
            w = 1.0f - w;
        on = w > 0.02f;
    }
    // Scales the module's reading to the decibels shown: 0.5 gives 9.0.
    const float newReduction = readableOrZero (Readout::load (readout.moduleDisplay[krvn::squashModule])) * 18.0f;

    // The stored values change only together with a repaint, so they are what is on screen, and
    // small steps add up until they pass the threshold.
    if (on == squashOn && std::abs (newReduction - reduction) <= 0.04f)
        return;
    squashOn = on;
    reduction = newReduction;
    repaint();
}

void InfoLine::timerCallback() { update(); }

void InfoLine::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    theme::drawWell (g, getLocalBounds().toFloat(), 6.0f);

    g.setColour (statusActive ? theme::colour (theme::orange) : juce::Colour (0xff56615a));
    g.fillEllipse (box (12, h / 2 - 3.5f, 7, 7));

    g.setColour (theme::colour (theme::cream));
    g.setFont (theme::font (riso->book, 12.5f, 0.02f));
    // The text area ends 8 pixels short of the divider, and a longer status is cut with an
    // ellipsis.
    g.drawText (status, box (28, 0, w - 180, h - 1), juce::Justification::centredLeft, true);

    g.setColour (theme::colour (theme::wellEdge));
    g.fillRect (box (w - 144, 1, 1, h - 2));

    g.setColour (theme::colour (theme::sage));
    g.setFont (theme::font (riso->medium, 9.5f, 0.12f));
    g.drawText ("SQUASH", box (w - 131, 0, 60, h - 1), juce::Justification::centredLeft, false);

    g.setFont (theme::font (riso->medium, 12.5f));
    g.setColour (theme::colour (squashOn ? theme::cream : theme::pewter));
    const auto text = squashOn ? minusSign + juce::String (reduction, 1) + " dB" : juce::String ("off");
    g.drawText (text, box (w - 80, 0, 68, h - 1), juce::Justification::centredRight, false);
}

//==============================================================================
Lens::Lens (const theme::Riso* r, KorvalenProcessor& p)
    : LiveDisplay ("Shake", true), riso (r), processor (p), kick (p.parameters.getParameter ("kick"))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

Lens::~Lens()
{
    // If the lens goes away while held, the press is ended here. Without that the kick would stay
    // at 1 and the host would be left with an open gesture.
    stopTimer();
    if (pressed)
        release();
}

void Lens::release()
{
    pressed = false;
    if (kick != nullptr)
    {
        // The value returns to 0 before the gesture ends, so press and release reach the host as
        // one gesture.
        kick->setValueNotifyingHost (0.0f);
        kick->endChangeGesture();
    }
}

void Lens::update (float dt)
{
    const auto& readout = processor.engine.readout;
    intensity = readableOrZero (Readout::load (readout.accidentIntensity));
    const float shake = readableOrZero (Readout::load (readout.shake));
    // A slower smoothing than the heat needle's, with a time constant of 0.25 s: a 33 ms tick
    // closes about 12 percent of the gap.
    smoothedShake += (shake - smoothedShake) * (1.0f - std::exp (-4.0f * dt));
    // Ends the long tail of the fade, so the lens comes to rest and stops repainting.
    if (smoothedShake < 0.002f)
        smoothedShake = 0.0f;

    if (std::abs (intensity - paintedIntensity) > 0.004f || std::abs (smoothedShake - paintedShake) > 0.002f
        || nanChanged (intensity, paintedIntensity) || nanChanged (smoothedShake, paintedShake))
    {
        paintedIntensity = intensity;
        paintedShake = smoothedShake;
        repaint();
    }
}

void Lens::mouseDown (const juce::MouseEvent& event)
{
    // A right press only opens the menu. pressed stays false, so the mouse-up that follows does
    // nothing to the kick.
    if (event.mods.isRightButtonDown())
    {
        if (onMenu)
            onMenu();
        return;
    }
    // A second press while one is held must not begin the gesture again, since release() ends it
    // only once.
    if (pressed)
        return;
    pressed = true;
    if (kick != nullptr)
    {
        kick->beginChangeGesture();
        kick->setValueNotifyingHost (1.0f);
    }
    repaint();
}

void Lens::mouseUp (const juce::MouseEvent&)
{
    if (! pressed)
        return;
    release();
    repaint();
}

void Lens::timerCallback() { update (tickSeconds); }

// Only a circle around the face takes the mouse, with 2 pixels to spare; the corners do not. At
// 100 by 104 it is centred on 50, 50 with a radius of 47. The sizes repeat those in paint() and
// must change with them.
bool Lens::hitTest (int x, int y)
{
    const float d = (float) std::max (getWidth() - 10, 0);
    const float e = (float) std::max (std::max (getHeight() - 10, 0) - 4, 0);
    const juce::Point<float> centre (5.0f + d / 2.0f, 5.0f + e / 2.0f);
    return centre.getDistanceFrom ({ (float) x, (float) y }) <= d / 2.0f + 2.0f;
}

void Lens::paint (juce::Graphics& g)
{
    const bool lit = pressed || intensity > 0.05f;
    const float d = (float) std::max (getWidth() - 10, 0);
    const float e = (float) std::max (std::max (getHeight() - 10, 0) - 4, 0);
    // Pressed, the face moves down 3 pixels while its shadow stays at 9, so it looks pushed in.
    const float top = pressed ? 8.0f : 5.0f;

    g.setColour (theme::withAlpha (theme::ink, 0x38));
    g.fillEllipse (box (5, 9, d, e));

    juce::Colour faceColour;
    if (lit)
    {
        g.setColour (theme::withAlpha (theme::red, 0x2e));
        g.fillEllipse (box (1, top - 4, d + 8, e + 8));
        faceColour = juce::Colour (0xfff3c6a2);
    }
    else
    {
        faceColour = theme::colour (theme::paper).interpolatedWith (juce::Colour (0xfff2d2ae), juce::jlimit (0.0f, 1.0f, smoothedShake));
        if (isMouseOver())
        {
            // Moves each channel a fifth of the way to white under the mouse: 200 becomes 211.
            const auto lift = [] (juce::uint8 c) { return (juce::uint8) juce::roundToInt (255.0f - (255.0f - (float) c) * 0.8f); };
            faceColour = juce::Colour (lift (faceColour.getRed()), lift (faceColour.getGreen()), lift (faceColour.getBlue()), faceColour.getAlpha());
        }
    }

    g.setColour (faceColour);
    g.fillEllipse (box (5, top, d, e));
    if (lit)
    {
        g.setColour (theme::colour (theme::red));
        g.drawEllipse (box (5.5f, top + 0.5f, d - 1, e - 1), 2.0f);
    }
    else
    {
        g.setColour (theme::colour (theme::rule));
        g.drawEllipse (box (5.5f, top + 0.5f, d - 1, e - 1), 1.0f);
    }

    juce::Colour slotColour = theme::colour (theme::orange);
    if (! lit)
    {
        slotColour = juce::Colour (0xffb9c0b3);
        // The slot warms faster than the face: the factor of 1.3 brings it to its full tint at a
        // shake of about 0.77.
        if (smoothedShake > 0.02f)
            slotColour = slotColour.interpolatedWith (juce::Colour (0xffd98a3a), std::min (1.3f * smoothedShake, 1.0f));
    }
    g.setColour (slotColour);
    g.fillRoundedRectangle (box (5 + d / 2 - 12, top + 0.19f * e, 24, 6), 3.0f);

    g.setColour (theme::colour (theme::ink));
    g.setFont (theme::font (riso->medium, 15.5f, 0.13f));
    theme::drawTrackedText (g, "SHAKE", box (5, top + e / 2 - 10, d, 26), juce::Justification::centred);
}
} // namespace krvn::ui
