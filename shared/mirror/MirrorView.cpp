/*
 * Runs a round kaleidoscope that is also a button: a tap rolls, a hold mutates and a right click
 * opens a menu. A timer measures the time passed, hands it to advance and repaints; the step
 * functions here move the hold, level, ripples and rotation on by such a time step.
 * renderMirrorImage draws a single wedge into an image that is kept between frames, and paint
 * repeats it, turned and mirrored, around the disc. The look is chosen by writing a shared index,
 * which stepLook notices later. Until stepLook has run once, shownLook is -1 and nothing is
 * rendered or painted.
 */
#include "shared/mirror/MirrorView.h"

#include "shared/effects/RollPlanner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tolvane::mirror
{

namespace
{
// The border between tap and hold, used by both mouseUp and stepHold. They need the same value, or
// one press could both mutate and roll.
constexpr double tapSeconds = 0.28;
constexpr double mutateStepSeconds = 0.16;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

double clockSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}
} // namespace

// Takes the hue in turns, not degrees, and wraps it, so 1.25 and -0.75 both mean 0.25.
juce::Colour hsv (float hueTurns, float saturation, float brightness, float alpha)
{
    return juce::Colour::fromHSV (hueTurns - std::floor (hueTurns), saturation, brightness, 1.0f)
        .withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f)));
}

// The identity, a reflection in the x axis and a reflection in the line at angle w, the two edges
// of the wedge. A shape that crosses an edge thus meets its own reflection there and the pattern
// has no visible cut. With w at 90 degrees, c is -1 and s is 0, so the third maps (x, y) to (-x,
// y).
std::array<juce::AffineTransform, 3> mirrorTransforms (float w)
{
    const float c = std::cos (2.0f * w), s = std::sin (2.0f * w);
    return { juce::AffineTransform(), juce::AffineTransform (1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f),
             juce::AffineTransform (c, s, 0.0f, s, -c, 0.0f) };
}

PictureMood startMood (float direction)
{
    PictureMood mood;
    mood.spin = 0.06f * direction;
    return mood;
}

// Folds one effect into the mood; call it once per effect, starting from startMood. Spin is
// overwritten, so the last modulating effect decides it, while fade keeps the smallest value
// whatever the order. The array v must reach index 2 for mod and phaser.
void addToMood (PictureMood& mood, int type, const float* v, float direction)
{
    enum
    {
        // These numbers must match the type numbers the callers pass; types not named here leave
        // the mood as it is.
        drive = 0, crusher = 1, mod = 3, tremolo = 4, delay = 5, reverb = 6, phaser = 7, ringmod = 8,
        stutter = 10, fold = 13, reverse = 14, shimmer = 15
    };

    switch (type)
    {
        case drive: case crusher: case ringmod: case fold:
            ++mood.harshCount;
            break;
        case mod: case phaser:
            mood.spin = (v[2] * 0.22f + 0.03f) * direction;
            break;
        case tremolo:
            mood.spin = (v[0] * 0.22f + 0.03f) * direction;
            break;
        case delay: case stutter: case reverse:
            mood.fade = std::min (mood.fade, 0.026f);
            break;
        case reverb: case shimmer:
            // The first value shortens the fade step: 0 gives 0.032, 0.5 gives 0.022 and 1 gives
            // 0.012. Above 0.3 it therefore beats the 0.026 of the delay group.
            mood.fade = std::min (mood.fade, (1.0f - v[0]) * 0.02f + 0.012f);
            break;
        default:
            break;
    }
}

// The look and level atomics are held by reference and must outlive the view.
MirrorView::MirrorView (std::shared_ptr<Themes> t, std::atomic<int>& look, std::atomic<float>& level_, Product product)
    : themes (std::move (t)),
      lookSource (look),
      outputLevel (level_),
      versionLine (product.versionLine),
      manual (product.manualData, product.manualSize, product.manualFileName,
              tolvane::platform::ManualExport::Copy::rewriteAlways),
      chooserTitle (product.chooserTitle)
{
    setTitle (product.title);
    setDescription ("Tap to roll a new sound. Hold to mutate it. Quick taps make it wilder.");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    random.setSeedRandomly();
    // Set before the timer starts, so the first tick measures a real interval.
    lastTick = clockSeconds();
    startTimer (16);
}

// The timer and any open file dialog are ended while the other members still exist, so neither can
// call into a half-destroyed view.
MirrorView::~MirrorView()
{
    stopTimer();
    fileChooser.reset();
}

// Limits clicks to the disc, so the corners of the bounds do not react. The extra pixel makes up
// for the one resized takes off: at 200 by 200 the radius is 99 and clicks count up to 100.
bool MirrorView::hitTest (int x, int y)
{
    const float dx = (float) x - (float) getWidth() * 0.5f;
    const float dy = (float) y - (float) getHeight() * 0.5f;
    return std::sqrt (dx * dx + dy * dy) <= radius + 1.0f;
}

void MirrorView::resized()
{
    // Goes negative for an empty view; paint and renderMirrorImage both return early in that case.
    radius = (float) juce::jmin (getWidth(), getHeight()) * 0.5f - 1.0f;
}

void MirrorView::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
    {
        showMenu();
        return;
    }
    // Both times start together, so the first mutation comes on the first tick after the tap
    // limit: by then 0.28 seconds have passed, more than the 0.16 a step needs.
    pressTime = lastMutateTime = now;
    pressed = true;
}

void MirrorView::mouseUp (const juce::MouseEvent& event)
{
    // A press that opened the menu has already cleared the flag, so letting go of it does not
    // roll.
    if (event.mods.isRightButtonDown() || menuOpen || ! pressed)
        return;
    pressed = false;
    // Times on the animation clock: a stalled message thread never turns a tap into a hold.
    if (now - pressTime < tapSeconds)
        roll();
}

void MirrorView::timerCallback()
{
    const double clock = clockSeconds();
    // A late tick moves the picture by 50 ms at most: after a stall of 300 ms it carries on
    // instead of jumping.
    const double dt = juce::jlimit (0.0, 0.05, clock - lastTick);
    lastTick = clock;
    advance ((float) dt);
    repaint();
}

// Polls the shared index, so a change is noticed whoever wrote it.
void MirrorView::stepLook()
{
    const int lookNow = lookSource.load();
    if (lookNow == shownLook)
        return;
    // Stored before the callback, so a nested call finds nothing to do.
    shownLook = lookNow;
    // The kept image holds pixels in the old look's colours. Dropping it makes renderMirrorImage
    // start afresh on the new background.
    mirrorImage = {};
    ripples.clear();
    if (onLookChanged)
        onLookChanged();
}

// Returns true when a mutation is due on this tick, and only then sets amount. After release the
// progress runs back from full to empty in about 0.67 seconds.
bool MirrorView::stepHold (float dt, float& amount)
{
    if (! pressed)
    {
        holdProgress = std::max (holdProgress - 1.5f * dt, 0.0f);
        return false;
    }
    const double held = now - pressTime;
    if (held <= tapSeconds)
        return false;

    // The arc starts at the tap limit and is full 2.2 seconds later: at 1.38 seconds held it is
    // (1.38 - 0.28) / 2.2 = 0.5.
    holdProgress = (float) std::min ((held - tapSeconds) / 2.2, 1.0);
    if (now - lastMutateTime < mutateStepSeconds)
        return false;
    // Restarts from the present time instead of adding one step, so a late tick gives one mutation
    // and not a burst to catch up.
    lastMutateTime = now;
    amount = brnx::mutateAmountForHold ((float) (held - tapSeconds));
    return true;
}

void MirrorView::startRollFlash (float kick)
{
    flashKick = kick;
    flash = 1.0f;
    if (mirrorImage.isValid() && lookIndex() != 1)
    {
        // The old pattern stays only as a trace under the new one.
        juce::Graphics g (mirrorImage);
        // An alpha of 217 covers 85 percent of the old picture. Glass is left out and keeps its
        // image unchanged.
        g.fillAll (currentLook().eyeFill.withAlpha ((juce::uint8) 217));
    }
}

void MirrorView::stepLevel (float dt)
{
    const float output = outputLevel.load();
    // Zero, negative and non-finite levels count as -100 dB. A NaN let through here would stay in
    // the smoothed level for good.
    const float db = (std::isfinite (output) && output > 0.0f) ? std::max (20.0f * std::log10 (output), -100.0f) : -100.0f;
    // Maps -48 dB to 0 and -6 dB to 1: an output of 0.1 is -20 dB and shows as 28 / 42 = 0.67.
    const float shown = juce::jlimit (0.0f, 1.0f, (db + 48.0f) / 42.0f);
    // The exponential makes the smoothing independent of the frame rate: two short ticks move the
    // level as far as one of their combined length.
    level += (shown - level) * (1.0f - std::exp (-8.0f * dt));
}

// Follows the level at a quarter of its speed, so the gap between the two opens when the sound
// suddenly gets louder. Run it after stepLevel to compare against this tick's level.
void MirrorView::stepSlowLevel (float dt)
{
    slowLevel += (level - slowLevel) * (1.0f - std::exp (-2.0f * dt));
    rippleCooldown -= dt;
}

void MirrorView::stepRipples (float dt, float heat, const std::function<std::optional<float>()>& pickHue)
{
    // A ripple needs a jump in level and 0.12 seconds since the last one. If pickHue has no hue to
    // give, the cooldown is not restarted and the next tick tries again.
    if (lookIndex() == 2 && level - slowLevel > 0.06f && rippleCooldown <= 0.0f)
    {
        if (const auto hue = pickHue())
        {
            ripples.push_back ({ 0.05f, *hue });
            rippleCooldown = 0.12f;
        }
    }

    // Age doubles as the share of the disc's radius reached, so a ripple is removed at the rim.
    // From 0.05 that takes about 2.3 seconds at heat 0 and 1.5 at heat 1.
    for (auto& ripple : ripples)
        ripple.age += dt * 0.42f * (heat * 0.5f + 1.0f);
    ripples.erase (std::remove_if (ripples.begin(), ripples.end(), [] (const Ripple& r) { return r.age >= 1.0f; }),
                   ripples.end());
}

void MirrorView::stepMotion (float dt, float phaseStep, float spin)
{
    phase += phaseStep;
    flashKick *= std::exp (-5.0f * dt);
    flash *= std::exp (-3.5f * dt);
    // The level scales the steady turn between 0.4 and 1.2 times spin, in radians per second. The
    // kick is added apart from spin, so its own sign sets its direction; as it dies away it turns
    // the picture by about 1.8 radians per unit of kick.
    rotation += (level * 0.8f + 0.4f) * dt * spin + flashKick * dt * 9.0f;
}

// Draws the next frame of the wedge over the last one. The image spans x from 0 to the radius and
// y from -0.12 to 1 times the radius; the strip above the axis leaves room for the overlap that
// paint cuts out.
void MirrorView::renderMirrorImage()
{
    const int width = juce::roundToInt (radius * imageScale);
    const int height = juce::roundToInt (1.12f * radius * imageScale);
    // A view that was never given an area keeps its initial radius, yet has nothing to show.
    if (width <= 0 || height <= 0 || shownLook == -1 || getLocalBounds().isEmpty())
        return;

    // Made anew only when missing or of the wrong size. Otherwise the old pixels stay, which is
    // what lets trails fade over several frames.
    if (! mirrorImage.isValid() || mirrorImage.getWidth() != width || mirrorImage.getHeight() != height)
    {
        mirrorImage = juce::Image (juce::Image::ARGB, width, height, true);
        juce::Graphics fill (mirrorImage);
        fill.fillAll (currentLook().eyeFill);
    }

    juce::Graphics g (mirrorImage);
    // Moves first, then scales, so that y = -0.12 * radius lands on pixel row 0. The toWedgeSpace
    // transform in paint is the inverse, and the two must change together.
    g.addTransform (juce::AffineTransform::translation (0.0f, 0.12f * radius).scaled (imageScale));
    ++renderCount;
    const float w = twoPi / (float) juce::jmax (1, segments);
    switch (lookIndex())
    {
        case 0: renderInk (g, w); break;
        case 1: renderGlass (g, w); break;
        default: renderSignal (g, w); break;
    }
}

void MirrorView::veil (juce::Graphics& g, juce::Colour colour)
{
    // The wedge space covers the whole image, so a translucent veil can work on its pixels directly.
    if (! colour.isOpaque() && mirrorImage.isValid() && mirrorImage.getFormat() == juce::Image::ARGB)
    {
        // Ordinary blending could stall on small differences; this path always reaches the veil
        // colour in the end.
        veilImage (mirrorImage, colour);
        return;
    }
    g.setColour (colour);
    g.fillRect (juce::Rectangle<float> (0.0f, -0.12f * radius, radius, 1.12f * radius));
}

void veilImage (juce::Image& image, juce::Colour colour)
{
    if (! image.isValid() || image.getFormat() != juce::Image::ARGB)
        return;
    const int amount = colour.getAlpha();
    // Without this exit the smallest step of 1 below would fade the image even under a fully
    // transparent veil.
    if (amount == 0)
        return;

    // The target in the image's own byte order (premultiplied, which an opaque colour does not change).
    const auto target = colour.withAlpha ((juce::uint8) 255).getPixelARGB();
    juce::uint8 goal[4];
    std::memcpy (goal, &target, 4);

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < data.height; ++y)
    {
        auto* line = data.getLinePointer (y);
        for (int x = 0; x < data.width; ++x)
        {
            auto* pixel = line + x * data.pixelStride;
            // The goal has the same byte layout as the pixels, so the four bytes are treated
            // alike, whichever channel each one holds.
            for (int k = 0; k < 4; ++k)
            {
                const int d = (int) goal[k] - (int) pixel[k];
                if (d == 0)
                    continue;
                const int m = d * amount;
                // Rounds to the nearest whole step in either direction. With amount 6 and a
                // difference of 10, (60 + 127) / 255 is 0, and the step is then forced to 1 so
                // that no faint trace is left behind. As amount is at most 255, a step never goes
                // past the goal and the cast back to a byte cannot wrap.
                int step = (m > 0 ? m + 127 : m - 127) / 255;
                if (step == 0)
                    step = d > 0 ? 1 : -1;
                pixel[k] = (juce::uint8) ((int) pixel[k] + step);
            }
        }
    }
}

void MirrorView::drawMirroredPolygon (juce::Graphics& g, const juce::Path& polygon, float w, juce::Colour fill, juce::Colour edge)
{
    const juce::PathStrokeType outline (2.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded);
    // Each copy is filled and outlined before the next one, so later copies cover the edges of
    // earlier ones where they overlap.
    for (const auto& transform : mirrorTransforms (w))
    {
        g.setColour (fill);
        g.fillPath (polygon, transform);
        g.setColour (edge);
        g.strokePath (polygon, outline, transform);
    }
}

// Paints from back to front: background disc, wedges, Signal's overlay, flash, ring and hold arc.
// The ring comes after the wedges and the flash, so it covers their outer edge.
void MirrorView::paint (juce::Graphics& g)
{
    const float r = radius;
    if (shownLook == -1 || r <= 0.0f)
        return;

    const auto& look = currentLook();
    const float cx = (float) getWidth() * 0.5f, cy = (float) getHeight() * 0.5f;
    const auto disc = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre ({ cx, cy });

    g.setColour (look.eyeFill);
    g.fillEllipse (disc);

    if (mirrorImage.isValid())
    {
        const float w = twoPi / (float) juce::jmax (1, segments);
        juce::Path wedge;
        wedge.startNewSubPath (0.0f, 0.0f);
        for (int i = 0; i <= 24; ++i)
        {
            // The outline runs from -0.03 to w + 0.03 radians, so neighbours overlap a little and
            // no hairline gap shows between them.
            const float a = (float) i * (w + 0.06f) / 24.0f - 0.03f;
            wedge.lineTo (std::cos (a) * r, std::sin (a) * r);
        }
        wedge.closeSubPath();

        // Every second copy is mirrored within its own wedge: in the x axis, then turned by w.
        const auto mirrored = juce::AffineTransform (1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f).rotated (w);
        const auto toWedgeSpace = juce::AffineTransform::scale (1.0f / imageScale).translated (0.0f, -0.12f * r);
        for (int i = 0; i < segments; ++i)
        {
            const juce::Graphics::ScopedSaveState saved (g);
            // Turns about the origin first and moves to the centre last; the other way round, the
            // wedges would swing about the component's corner. With six segments, w is 60 degrees
            // and copy 1 sends angle a to 120 - a: its edge at 60 stays at 60, right against the
            // same edge of copy 0.
            const auto transform = ((i % 2 == 1) ? mirrored : juce::AffineTransform())
                                       .rotated ((float) i * w + rotation)
                                       .translated (cx, cy);
            g.addTransform (transform);
            g.reduceClipRegion (wedge);
            if (! g.isClipEmpty())
                g.drawImageTransformed (mirrorImage, toWedgeSpace);
        }
    }

    if (lookIndex() == 2)
    {
        const juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addEllipse (disc);
        g.reduceClipRegion (clip);
        paintSignalOverlay (g, cx, cy);
    }

    // The flash decays without ever reaching zero, so it is cut off at 0.01, about 1.3 seconds
    // after a roll.
    if (flash > 0.01f)
    {
        const float f = lookIndex() == 0 ? 0.9f : lookIndex() == 1 ? 0.45f : 0.3f;
        g.setColour (look.flash.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, flash * f) * 255.0f)));
        g.fillEllipse (disc);
    }

    g.setColour (look.eyeRing);
    // The line is 2 wide and centred one unit inside, so its outer edge falls on the disc's
    // radius.
    const float ringRadius = std::max (r - 1.0f, 0.0f);
    g.drawEllipse (juce::Rectangle<float> (2.0f * ringRadius, 2.0f * ringRadius).withCentre ({ cx, cy }), 2.0f);

    if (holdProgress > 0.01f)
    {
        juce::Path arc;
        // Arc angles start at the top and run clockwise, so a progress of 0.5 fills the right
        // half.
        arc.addCentredArc (cx, cy, r - 12.0f, r - 12.0f, 0.0f, 0.0f, holdProgress * twoPi, true);
        g.setColour (look.holdArc);
        g.strokePath (arc, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void MirrorView::paintSignalOverlay (juce::Graphics& g, float cx, float cy)
{
    const float r = radius;
    for (const auto& ripple : ripples)
    {
        g.setColour (rippleColour (ripple));
        const float d = 2.0f * r * ripple.age;
        g.drawEllipse (juce::Rectangle<float> (d, d).withCentre ({ cx, cy }), 1.5f);
    }

    const auto lit = hsv (litTickHue() / 360.0f, 0.9f, 0.65f, 230.0f / 255.0f);
    const auto unlit = juce::Colour (0x598ca0be);
    for (int i = 0; i < 72; ++i)
    {
        // Sine and cosine start at the right; the quarter turn taken off puts tick 0 at the top.
        // Ticks are 5 degrees apart, and every sixth is longer.
        const float angle = (float) i / 72.0f * twoPi - juce::MathConstants<float>::halfPi;
        const float inner = r - 6.0f - (i % 6 == 0 ? 9.0f : 5.0f);
        const float outer = r - 6.0f;
        // Works as a circular level meter: 0.5 lights ticks 0 to 35, 1 lights all 72 and 0 none.
        g.setColour ((float) i / 72.0f < level ? lit : unlit);
        g.drawLine (cx + std::cos (angle) * inner, cy + std::sin (angle) * inner, cx + std::cos (angle) * outer,
                    cy + std::sin (angle) * outer, 1.5f);
    }
}

// The look items use the look number plus one, because a menu closed without a choice reports 0.
// The ids must agree with handleMenuResult.
juce::PopupMenu MirrorView::buildMenu() const
{
    const int look = lookSource.load();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addSectionHeader ("Look");
    menu.addItem (1, "Ink", true, look == 0);
    menu.addItem (2, "Glass", true, look == 1);
    menu.addItem (3, "Signal", true, look == 2);
    menu.addSeparator();
    if (const auto hood = hoodItemText(); hood.isNotEmpty())
        menu.addItem (5, hood);
    menu.addItem (10, "Manual");
    menu.addSeparator();
    if (versionLine.isNotEmpty())
        menu.addItem (20, versionLine, false);
    return menu;
}

void MirrorView::showMenu (juce::Component* target)
{
    // Clearing the press stops a hold that is under way, so the sound does not go on mutating
    // behind the menu.
    menuOpen = true;
    pressed = false;

    auto options = juce::PopupMenu::Options().withParentComponent (getTopLevelComponent());
    options = target != nullptr ? options.withTargetComponent (target) : options.withMousePosition();

    // The menu answers later, when the view may be gone; the safe pointer is null by then and the
    // answer is dropped.
    juce::Component::SafePointer<MirrorView> safe (this);
    buildMenu().showMenuAsync (options, [safe] (int id)
    {
        if (safe != nullptr)
            safe->handleMenuResult (id);
    });
}

void MirrorView::handleMenuResult (int id)
{
    // Comes before the id is looked at, because a dismissed menu lands here too, and mouseUp
    // ignores taps while the flag is set.
    menuOpen = false;
    if (id >= 1 && id <= 3)
        lookSource = id - 1;
    else if (id == 5 && hoodItemText().isNotEmpty())
    {
        if (onHoodToggle)
            onHoodToggle();
    }
    else if (id == 10)
        exportManual();
}

void MirrorView::exportManual()
{
    if (! manual.hasManual())
        return;
    // Copied, so the callback holds its own title and does not need the view.
    const auto title = chooserTitle;
    manual.run (*this, fileChooser,
                [title] (const juce::File& start) { return tolvane::platform::makePdfSaveChooser (title, start); },
                false);
}

// Offers the actions without a mouse: press rolls at once, with no tap timing, and showMenu opens
// the same menu as a right click. Both go through a safe pointer in case they outlive the view.
std::unique_ptr<juce::AccessibilityHandler> MirrorView::createAccessibilityHandler()
{
    juce::Component::SafePointer<MirrorView> safe (this);
    juce::AccessibilityActions actions;
    actions.addAction (juce::AccessibilityActionType::press, [safe]
    {
        if (safe != nullptr)
            safe->roll();
    });
    actions.addAction (juce::AccessibilityActionType::showMenu, [safe]
    {
        if (safe != nullptr)
            safe->showMenu();
    });
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::button, std::move (actions));
}

} // namespace tolvane::mirror
