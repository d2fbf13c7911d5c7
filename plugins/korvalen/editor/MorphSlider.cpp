/*
 * Moves one morph value between A (0) and B (1) by a fader drag, by a timed glide to a key's end,
 * or by auto, where the shown position comes from a callback instead of the parameter. Drag and
 * glide each hold one host gesture open across many value changes, so a glide is closed before a
 * drag or auto takes over. One timer serves both the glide steps and the blinking auto key, and
 * its rate follows the current mode. Parameter changes reach the view through the async update,
 * which also ends a glide when auto has come on.
 */
#include "MorphSlider.h"

#include <array>
#include <cmath>

namespace krvn::ui
{
using namespace theme;

namespace
{
// The id must exist in the tree, because the result is dereferenced to give the initialiser list a
// reference.
juce::RangedAudioParameter& parameterOf (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    auto* parameter = tree.getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

// The drawn fader and the area that reacts to the mouse differ: faderZone reaches 6 px further out
// on both sides.
const juce::Rectangle<float> faderArea { 28.0f, 59.0f, 56.0f, 234.0f };
const juce::Rectangle<float> faderZone { 22.0f, 59.0f, 68.0f, 234.0f };
const juce::Rectangle<int> syncBounds { 106, 171, 48, 22 };
// B's key is the upper one, matching the fader, whose top is 1.
constexpr float keyAY = 253.0f, keyBY = 59.0f;

constexpr float snapToEnds (float value)
{
    return value < 0.03f ? 0.0f : value > 0.97f ? 1.0f : value;
}
} // namespace

MorphSlider::MorphSlider (const Riso* risoToUse, juce::AudioProcessorValueTreeState& tree)
    : barsKnob (risoToUse, tree, "morphBars", "Glide", false),
      secondsKnob (risoToUse, tree, "morphSeconds", "Glide", false),
      syncSwitch (risoToUse, parameterOf (tree, "morphSync"), { "bar", "sec" }),
      shapeSwitch (risoToUse, parameterOf (tree, "morphShape"), { "@swing", "@ramp" }),
      riso (risoToUse),
      morph (parameterOf (tree, "morph")),
      morphSync (parameterOf (tree, "morphSync")),
      morphAuto (parameterOf (tree, "morphAuto"))
{
    barsKnob.diameter = 34;
    secondsKnob.diameter = 34;
    syncSwitch.segmented = true;
    shapeSwitch.segmented = true;
    shapeSwitch.setTitle ("Auto: swing or ramp");
    // Read through a callback, so a change of auto only needs a repaint of the switch to fade or
    // restore it.
    shapeSwitch.weight = [this] { return autoOn() ? 1.0f : 0.3f; };

    addAndMakeVisible (barsKnob);
    addAndMakeVisible (secondsKnob);
    addAndMakeVisible (syncSwitch);
    addAndMakeVisible (shapeSwitch);
    // The two knobs share one place and exactly one is visible. Below 0.5 means bars, the same
    // test fullGlideSeconds uses to pick the knob it reads.
    barsKnob.setVisible (morphSync.getValue() < 0.5f);
    secondsKnob.setVisible (morphSync.getValue() >= 0.5f);

    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setTitle ("Morph A to B");

    morph.addListener (this);
    morphSync.addListener (this);
    morphAuto.addListener (this);
    updateTimer();
}

MorphSlider::~MorphSlider()
{
    stopTimer();

    // A window closed mid-glide or mid-drag must not leave the host's gesture (or the editor's
    // undo step) open.
    if (gliding)
        cancelGlide();

    if (draggingFader)
    {
        draggingFader = false;
        morph.endChangeGesture();
    }

    // Needed a second time: cancelGlide calls updateTimer, which starts the timer again at 33 ms
    // when auto is on.
    stopTimer();
    morph.removeListener (this);
    morphSync.removeListener (this);
    morphAuto.removeListener (this);
    // Comes after the listeners are removed, so no later parameter callback can queue another
    // update.
    cancelPendingUpdate();
}

// Milliseconds; a set clock replaces the system time here and in blinkNow.
double MorphSlider::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

juce::uint32 MorphSlider::blinkNow() const
{
    return clock ? (juce::uint32) clock() : juce::Time::getMillisecondCounter();
}

int MorphSlider::partAt (juce::Point<float> p) const
{
    if (p.x >= 106.0f && p.x < 154.0f && p.y >= keyAY && p.y < keyAY + 38.0f)
        return keyA;

    if (p.x >= 106.0f && p.x < 154.0f && p.y >= keyBY && p.y < keyBY + 38.0f)
        return keyB;

    // The auto key hangs 4 px below the sync switch and has its height: the switch spans y 171 to
    // 193, so the key spans 197 to 219. Paint draws it at fixed coordinates, so both must move
    // together.
    const auto sync = syncSwitch.getBounds().toFloat();
    if (p.x >= sync.getX() && p.x < sync.getRight() && p.y >= sync.getBottom() + 4.0f
        && p.y < sync.getBottom() + 4.0f + sync.getHeight())
        return autoKey;

    if (faderZone.contains (p))
        return fader;

    return none;
}

float MorphSlider::displayMorph() const
{
    if (autoOn() && getAutoPosition)
        return juce::jlimit (0.0f, 1.0f, getAutoPosition());

    return morph.getValue();
}

// Time for the whole way from A to B, never under 0.05 s. Knob position 3 picks 2 bars, which at
// the fallback of 2 s per bar gives 4 s.
double MorphSlider::fullGlideSeconds() const
{
    if (morphSync.getValue() < 0.5f)
    {
        static constexpr std::array<double, 7> bars { 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0 };
        const auto index = juce::jlimit (0, 6, juce::roundToInt (barsKnob.getValue()));
        const auto secondsPerBar = getSecondsPerBar ? getSecondsPerBar() : 2.0;
        return juce::jmax (0.05, bars[(size_t) index] * secondsPerBar);
    }

    return juce::jmax (0.05, secondsKnob.getValue());
}

// A timer already running at the right rate is left alone, since startTimer would restart its
// countdown and delay the next tick.
void MorphSlider::updateTimer()
{
    const auto rate = gliding ? 16 : autoOn() ? 33 : 0;

    if (rate == 0)
        stopTimer();
    else if (! isTimerRunning() || getTimerInterval() != rate)
        startTimer (rate);
}

void MorphSlider::startGlide (float target)
{
    // A second press on the key being glided to jumps straight to the end.
    if (gliding && juce::approximatelyEqual (glideTarget, target))
    {
        finishGlide();
        return;
    }

    const auto current = morph.getValue();

    if (std::abs (current - target) < 0.0001f)
    {
        if (gliding)
            finishGlide();
        reportSettled();
        return;
    }

    // A glide redirected halfway keeps the gesture it already opened, so begin and end stay
    // paired. The glide callback waits for the first tick.
    if (! gliding)
    {
        morph.beginChangeGesture();
        glideNotYetMoving = true;
    }

    glideStart = current;
    glideTarget = target;
    glideElapsed = 0.0;
    // Speed stays the same for partial ways: with 4 s for the full range, going from 0.25 to B
    // takes 3 s.
    glideDuration = fullGlideSeconds() * std::abs (target - current);
    lastTime = now();
    gliding = true;
    startTimer (16);
    repaint();
}

void MorphSlider::timerCallback()
{
    const auto time = now();
    // After a stall of 2 s the glide advances by only 0.25 s instead of leaping ahead; a clock
    // that runs backwards counts as no time.
    const auto dt = juce::jlimit (0.0, 0.25, (time - lastTime) / 1000.0);

    if (gliding)
    {
        if (glideNotYetMoving)
        {
            glideNotYetMoving = false;
            if (onGlideGesture)
                onGlideGesture (true);
        }

        glideElapsed += dt;
        const auto u = (float) juce::jlimit (0.0, 1.0, glideElapsed / juce::jmax (glideDuration, 0.001));

        if (u >= 1.0f)
        {
            finishGlide();
        }
        else
        {
            // Eases in and out: on a glide from 0 to 1, a quarter of the time gives 0.156 and half
            // gives 0.5.
            morph.setValueNotifyingHost (glideStart + (glideTarget - glideStart) * u * u * (3.0f - 2.0f * u));
            repaint();
        }
    }

    lastTime = time;

    if (autoOn())
    {
        blinkOn = (blinkNow() / 450) % 2 == 0;
        repaint();
    }
}

void MorphSlider::finishGlide()
{
    if (! gliding)
        return;

    // Cleared before the host and the callbacks are called, so a nested finish or cancel returns
    // at once and the gesture ends only once. updateTimer also depends on it.
    gliding = false;
    updateTimer();

    // A glide finished before its first tick still announces its start, so the callback gets true
    // and false in pairs.
    if (glideNotYetMoving)
    {
        glideNotYetMoving = false;
        if (onGlideGesture)
            onGlideGesture (true);
    }

    morph.setValueNotifyingHost (glideTarget);
    morph.endChangeGesture();
    reportSettled();

    if (onGlideGesture)
        onGlideGesture (false);
}

// Leaves the morph where it is and reports no settled side, unlike finishGlide.
void MorphSlider::cancelGlide()
{
    if (! gliding)
        return;

    gliding = false;
    updateTimer();
    morph.endChangeGesture();

    // The end is announced only if a tick has announced the start.
    if (! glideNotYetMoving && onGlideGesture)
        onGlideGesture (false);

    glideNotYetMoving = false;
    repaint();
}

void MorphSlider::reportSettled()
{
    // The midpoint counts as B.
    if (onSettled)
        onSettled (morph.getValue() >= 0.5f ? 1 : 0);

    repaint();
}

void MorphSlider::setMorphInOwnGesture (float value)
{
    morph.beginChangeGesture();
    morph.setValueNotifyingHost (value);
    morph.endChangeGesture();
}

void MorphSlider::setAuto (bool on)
{
    // Called before the parameter changes, so the callback still finds the old auto state.
    if (onAutoChanging)
        onAutoChanging();

    morphAuto.beginChangeGesture();
    morphAuto.setValueNotifyingHost (on ? 1.0f : 0.0f);
    morphAuto.endChangeGesture();
}

void MorphSlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || ! faderZone.contains (e.position))
        return;

    // Closes the glide's gesture before the drag opens its own on the same parameter.
    cancelGlide();

    if (autoOn())
    {
        setAuto (false);
        updateTimer();
    }

    draggingFader = true;
    morph.beginChangeGesture();
    // The fader jumps to the pressed point without waiting for a movement.
    mouseDrag (e);
}

void MorphSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! draggingFader)
        return;

    // y 81 gives 1, 176 gives 0.5 and 271 gives 0. The outer 22 px at both ends of the zone are
    // clamped, so the ends are easy to reach.
    morph.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, 1.0f - (e.position.y - 81.0f) / 190.0f));
    repaint();
}

void MorphSlider::mouseUp (const juce::MouseEvent& e)
{
    const auto part = partAt (e.position);

    if (e.mods.isPopupMenu())
    {
        if (part == autoKey)
        {
            if (onAutoMenu)
                onAutoMenu();
        }
        else if (onKeysMenu && part >= 0)
        {
            onKeysMenu();
        }
        return;
    }

    if (draggingFader)
    {
        draggingFader = false;
        const auto value = morph.getValue();
        // The snap is written while the drag's gesture is still open, so the host sees it as part
        // of the same move.
        if (! juce::approximatelyEqual (snapToEnds (value), value))
            morph.setValueNotifyingHost (snapToEnds (value));
        morph.endChangeGesture();
        reportSettled();
        return;
    }

    if (part == keyA || part == keyB)
    {
        const auto side = part == keyA ? 0 : 1;

        if (autoOn())
        {
            // In auto the keys hold a side instead of gliding; pressing the held side's key again
            // releases it.
            if (getAutoHoldSide && getAutoHoldSide() == side)
            {
                if (onAutoRelease)
                    onAutoRelease();
            }
            else
            {
                if (onAutoHoldSide)
                    onAutoHoldSide (side);
                // The side is passed directly because reportSettled would read the morph
                // parameter, which this branch does not set.
                if (onSettled)
                    onSettled (side);
            }
            repaint();
        }
        else
        {
            startGlide ((float) side);
            repaint();
        }
        return;
    }

    if (part == autoKey)
    {
        // In state 2, drawn as waiting, a click starts auto rather than switching it off.
        if (autoOn() && getAutoState && getAutoState() == 2)
        {
            if (onAutoStart)
                onAutoStart();
            repaint();
            return;
        }

        const auto switchingOn = ! autoOn();

        // Switching off stores the shown position first, while displayMorph still reads the auto
        // position, so the fader stays put apart from the snap at the ends.
        if (switchingOn)
            cancelGlide();
        else
            setMorphInOwnGesture (snapToEnds (displayMorph()));

        setAuto (switchingOn);

        if (! switchingOn)
            reportSettled();

        updateTimer();
        repaint();
    }
}

void MorphSlider::mouseMove (const juce::MouseEvent& e)
{
    const auto part = partAt (e.position);
    if (part != hoverPart)
    {
        hoverPart = part;
        repaint();
    }
}

void MorphSlider::mouseExit (const juce::MouseEvent&)
{
    if (hoverPart != none)
    {
        hoverPart = none;
        repaint();
    }
}

void MorphSlider::handleAsyncUpdate()
{
    barsKnob.setVisible (morphSync.getValue() < 0.5f);
    secondsKnob.setVisible (morphSync.getValue() >= 0.5f);

    // Auto can also be switched on from outside, for instance by the host, while a glide holds its
    // gesture open.
    if (autoOn() && gliding)
        cancelGlide();

    updateTimer();
    shapeSwitch.repaint();
    repaint();
}

void MorphSlider::resized()
{
    const juce::Rectangle<int> knobBounds (100, 102, 60, 34 + 31);
    barsKnob.setBounds (knobBounds);
    secondsKnob.setBounds (knobBounds);
    syncSwitch.setBounds (syncBounds);
    shapeSwitch.setBounds (syncBounds.translated (0, 52));
}

void MorphSlider::paint (juce::Graphics& g)
{
    const auto edited = getEditedSlot ? getEditedSlot() : 0;
    const auto shown = displayMorph();

    drawReadout (g, riso, 0.0f, 0.0f, 112.0f, "MORPH", juce::String (juce::roundToInt (shown * 100.0f)) + " %");
    drawFader (g, riso, faderArea, shown, false, { "A", "", "B" }, true, draggingFader || hoverPart == fader);

    for (const auto side : { 0, 1 })
    {
        const auto y = side == 0 ? keyAY : keyBY;
        const auto pressed = edited == side;
        drawKey (g, { 106.0f, y, 48.0f, 38.0f }, pressed, hoverPart == (side == 0 ? keyA : keyB), 5.0f);

        // Rings the key the glide is heading for, which can differ from the pressed-looking key of
        // the edited slot.
        if (gliding && (glideTarget > 0.5f ? 1 : 0) == side)
        {
            g.setColour (colour (ink));
            g.drawRoundedRectangle (104.0f, y - 2.0f, 52.0f, 40.5f, 7.0f, 1.5f);
        }

        g.setColour (colour (pressed ? paper : ink));
        g.setFont (font (riso->medium, 19.0f));
        g.drawText (side == 0 ? "A" : "B", juce::Rectangle<float> (106.0f, y, 48.0f, 38.0f).translated (0.0f, pressed ? 0.5f : -0.5f),
                    juce::Justification::centred, false);
    }

    const auto waiting = autoOn() && getAutoState && getAutoState() == 2;
    // Steady while auto runs, blinking in 450 ms halves while it waits.
    const auto lit = autoOn() && (! waiting || blinkOn);
    const juce::Rectangle<float> key (106.5f, 197.5f, 47.0f, 19.5f);

    g.setColour (withAlpha (ink, 0x33));
    g.fillRoundedRectangle (key.translated (0.0f, 1.5f), 5.0f);
    g.setColour (colour (lit ? ink : paper));
    g.fillRoundedRectangle (key, 5.0f);

    if (hoverPart == autoKey && ! lit)
    {
        g.setColour (withAlpha (ink, 0x12));
        g.fillRoundedRectangle (key, 5.0f);
    }

    if (! waiting || lit)
    {
        g.setColour (colour (rule));
        g.drawRoundedRectangle (key, 5.0f, 1.0f);
    }
    else
    {
        g.setColour (colour (ink));
        // The 0.25 px inset keeps the thicker line's outer edge where the 1 px outline has it, 0.5
        // px outside the key.
        g.drawRoundedRectangle (key.reduced (0.25f), 5.0f, 1.5f);
    }

    g.setColour (colour (lit ? paper : ink));
    g.setFont (font (riso->medium, 10.5f));
    g.drawText ("auto", juce::Rectangle<float> (106.0f, 197.0f, 48.0f, 22.0f), juce::Justification::centred, false);
}
} // namespace krvn::ui
