// MorvelEye: the shards, the frame step and the menu. The drawing is in MorvelEyeDrawing.cpp.

#include "plugins/brannix_morvel/editor/MorvelEye.h"

#include "BinaryData.h"
#include "plugins/brannix_morvel/processor/MorvelProcessor.h"
#include "shared/effects/EffectCatalogue.h"
#include "shared/effects/EffectSpec.h"

#include <algorithm>
#include <cmath>

namespace
{
// A missing or empty resource gives a length of 0, so the size is never converted from a negative
// number.
tolvane::mirror::MirrorView::Product morvelProduct()
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("BrannixMorvelManual_pdf", size);
    return { "Brannix Morvel", {}, "Brannix Morvel Manual.pdf", "Save the Brannix Morvel manual", data,
             data != nullptr && size > 0 ? (size_t) size : 0 };
}

// Moves value by a fraction of the remaining distance: from 0.2 towards 1.0 with factor 0.25 it
// reaches 0.4. Factors from 0 to 1 cannot overshoot.
void approach (float& value, float target, float factor)
{
    value += (target - value) * factor;
}

void approach (MorvelEye::Strand& s, const MorvelEye::Strand& t, float factor)
{
    approach (s.reach, t.reach, factor);
    approach (s.angle, t.angle, factor);
    approach (s.size, t.size, factor);
    approach (s.drift, t.drift, factor);
    approach (s.energy, t.energy, factor);
    approach (s.facet, t.facet, factor);
}
} // namespace

MorvelEye::MorvelEye (morvel::MorvelProcessor& p)
    : MirrorView (morvel::theme::getThemes(), p.look, p.outputLevel, morvelProduct()), processor (p)
{
}

// Clearing the flag makes the next mutation of this press open a new undo step. A right-click
// leaves it alone.
void MorvelEye::mouseDown (const juce::MouseEvent& event)
{
    MirrorView::mouseDown (event);
    if (! event.mods.isRightButtonDown())
        mutatedThisHold = false;
}

void MorvelEye::roll()
{
    processor.rollNow();
}

juce::String MorvelEye::hoodItemText() const
{
    return processor.hoodOpen.load() ? "Close the hood" : "Open the hood";
}

int MorvelEye::glassCorners (float facet)
{
    return 3 + ((int) (facet * 4.0f)) % 4;
}

void MorvelEye::touchShard (int serial)
{
    for (auto& shard : shards)
        if (shard.serial == serial)
            shard.touchGlow = 1.0f;
}

// The result is in degrees. While a hold glows, the hue sways by up to 8 degrees around the
// mirror's angle, and the serial offsets the sine so that shards do not all sway in step.
float MorvelEye::shardHue (const Shard& shard) const
{
    return processor.getMirrorAngle (shard.mirrorIndex)
         + std::sin (phase * 1.3f + (float) (shard.serial % 17)) * 8.0f * mutateGlow;
}

// One frame: follow the look and hood, apply a running hold, match the shards to the rack, then
// move everything and render. The order matters, because the motion uses the heat set by
// syncShards and the level set by stepLevel.
void MorvelEye::advance (float dt)
{
    stepClock (dt);
    stepLook();

    // shownHood starts at -1, so the first frame reports the hood whichever way it stands.
    if (const int hood = processor.hoodOpen.load() ? 1 : 0; hood != shownHood)
    {
        shownHood = hood;
        if (onHoodChanged)
            onHoodChanged();
    }

    float amount = 0.0f;
    if (stepHold (dt, amount))
    {
        // The whole hold is one undo step.
        processor.mutate (amount, ! mutatedThisHold);
        // Only the first mutation of a hold passes true as the second argument; later ones pass
        // false until mouseDown clears this flag.
        mutatedThisHold = true;
    }
    // The glow needs half a second to rise from 0 to 1 and, at 0.8 per second, 1.25 seconds to
    // fall back.
    if (pressed && now - pressTime > 0.28)
        mutateGlow = std::min (mutateGlow + 2.0f * dt, 1.0f);
    if (! pressed || holdProgress <= 0.0f)
        mutateGlow = std::max (mutateGlow - 0.8f * dt, 0.0f);

    // Comparing a counter means several replacements between two frames are handled as one.
    const int replaceCount = processor.publishedReplaceCount.load();
    const bool replaced = replaceCount != lastReplaceCount;
    lastReplaceCount = replaceCount;
    syncShards (processor.getRack(), replaced);

    if (replaced)
    {
        // syncShards has already taken over the new rack's heat, so the flash has the strength of
        // the new rack, not the old one.
        if (! firstFrame)
            startRollFlash (heat + 0.7f);
        // After a replacement the old shards go at once; in other cases they fade out below.
        shards.erase (std::remove_if (shards.begin(), shards.end(), [] (const Shard& s) { return ! s.alive; }), shards.end());
    }
    // Cleared only here because syncShards and the flash test both read it.
    firstFrame = false;

    stepLevel (dt);

    // The exponential form makes the easing independent of the frame rate: at 60 frames per second
    // the factor is about 0.023, and at 30 it is about twice that.
    const float smoothing = 1.0f - std::exp (-1.4f * dt);
    for (auto* s : { &complexity, &spin, &fade })
        approach (s->current, s->target, smoothing);

    // The shared motion step: 0.35 dt in silence without heat, 2.0 dt with heat and level both at
    // 1.
    const float H = (heat * 0.6f + 1.0f) * (level * 0.9f + 0.35f) * dt;
    const float fast = 1.0f - std::exp (-8.0f * dt);
    const float glow = std::exp (-4.0f * dt);
    for (auto& shard : shards)
    {
        // The factor is chosen before the pulse is reduced, so even a pulse shorter than one frame
        // gives a fast step.
        const float factor = shard.pulse > 0.0f ? fast : smoothing;
        shard.pulse = std::max (shard.pulse - dt, 0.0f);
        approach (shard.a, shard.targetA, factor);
        approach (shard.b, shard.targetB, factor);
        // A locked shard stops moving but still eases towards its target shape.
        if (! shard.locked)
        {
            shard.phaseA += H * shard.a.drift * 0.6f * shard.speed;
            shard.phaseB += H * shard.b.drift * 0.6f * shard.speed;
            shard.spinPhase += H * 18.0f * shard.a.energy * shard.speed;
        }
        if (shard.alive)
        {
            // Silenced shards stay faintly visible at 0.3. The limit of 3 per second takes a new
            // audible shard to full presence in a third of a second without overshooting.
            const float goal = shard.audible ? 1.0f : 0.3f;
            shard.presence += juce::jlimit (-3.0f * dt, 3.0f * dt, goal - shard.presence);
        }
        else
        {
            shard.presence -= 2.5f * dt;
        }
        shard.touchGlow *= glow;
    }
    shards.erase (std::remove_if (shards.begin(), shards.end(), [] (const Shard& s) { return ! s.alive && s.presence <= 0.0f; }),
                  shards.end());

    stepSlowLevel (dt);
    stepRipples (dt, heat, [this]() -> std::optional<float>
    {
        // nextInt needs a range above zero, so an empty rack returns no hue.
        if (shards.empty())
            return std::nullopt;
        return shardHue (shards[(size_t) random.nextInt ((int) shards.size())]);
    });

    stepMotion (dt, H, spin.current);
    renderMirrorImage();
}

// Matches shards to slots by serial, so a slot that moves in the rack keeps its shard with its
// phases and glow. All shards are first marked dead and each slot revives its own; the rest are
// left for advance to fade or erase.
void MorvelEye::syncShards (const morvel::RackState& rack, bool replaced)
{
    for (auto& shard : shards)
        shard.alive = false;

    const bool snap = firstFrame || replaced;
    const float dir = (rack.seed & 1) != 0 ? 1.0f : -1.0f;
    auto mood = tolvane::mirror::startMood (dir);
    const int count = juce::jlimit (0, morvel::maxSlots, rack.numSlots);

    // Solo has to be known for the whole rack first, since one soloed slot silences those before
    // it as well.
    bool anySolo = false;
    for (int i = 0; i < count; ++i)
        anySolo = anySolo || rack.slots[i].solo;

    int cost = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto& slot = rack.slots[i];
        auto found = std::find_if (shards.begin(), shards.end(), [&] (const Shard& s) { return s.serial == slot.serial; });
        if (found == shards.end())
        {
            Shard fresh;
            fresh.serial = slot.serial;
            fresh.phaseA = 2.0f * (float) i;
            fresh.phaseB = 2.0f * (float) i + 1.0f;
            fresh.presence = snap ? 1.0f : 0.0f;
            shards.push_back (fresh);
            // push_back may reallocate the vector, so the iterator is taken again.
            found = shards.end() - 1;
        }
        auto& shard = *found;

        const float* v = slot.values;
        for (int k = 0; k < 4; ++k)
        {
            if (v[k] != shard.lastValues[k])
            {
                // A hold's own changes do not speed the shards up.
                if (! pressed)
                    shard.pulse = 0.4f;
                // Stored during a hold too; otherwise the first frame after release would see the
                // hold's changes and start a pulse.
                shard.lastValues[k] = v[k];
            }
        }

        shard.alive = true;
        shard.type = slot.type;
        shard.mirrorIndex = std::max (slot.mirrorIndex, 0);
        shard.locked = slot.locked;
        shard.audible = anySolo ? slot.solo : ! slot.mute;

        const float amount = brnx::averageKnobsOfRole (slot.type, v, brnx::knobRoles::amount, 0.5f);
        shard.speed = brnx::averageKnobsOfRole (slot.type, v, brnx::knobRoles::motion, 0.5f) + 0.5f;
        // The radius from 0.12 to 0.96 is split into equal bands, one per slot. With four slots,
        // slot 1 covers 0.33 to 0.54, and a first knob at 0.5 puts strand a at 0.435.
        const float bandStart = 0.12f + 0.84f * (float) i / (float) count;
        const float bandWidth = 0.84f / (float) count;
        // Drift is signed: a knob at 0.5 stands still, 1.0 gives 0.8 and 0.0 gives -0.8, turning
        // the other way.
        shard.targetA = { bandStart + bandWidth * v[0], v[1], amount * 0.2f + 0.06f, (v[1] - 0.5f) * 1.6f,
                          amount * 0.7f + 0.3f, v[3] };
        shard.targetB = { bandStart + bandWidth * v[2], v[3], amount * 0.18f + 0.05f, (v[3] - 0.5f) * 1.6f,
                          amount * 0.7f + 0.3f, (v[0] + v[1]) / 2.0f };
        if (snap)
        {
            shard.a = shard.targetA;
            shard.b = shard.targetB;
        }

        tolvane::mirror::addToMood (mood, slot.type, v, dir);
        cost += brnx::getEffectSpec (slot.type).cost;
    }

    // Racks with fewer than three slots still get six segments; five slots give ten.
    segments = 2 * std::max (count, 3);
    heat = rack.heat;
    harshCount = mood.harshCount;
    spin.target = (heat + 1.0f) * mood.spin;
    fade.target = mood.fade;
    // A total cost of 6 at heat 0.5 gives 0.28 + 0.28 + 0.1 = 0.66. Cost stops counting at 9.
    complexity.target = std::min (juce::jlimit (0.0f, 1.0f, (float) cost / 9.0f) * 0.42f + 0.28f + heat * 0.2f, 0.95f);
    // An empty rack keeps the last tick hue.
    if (count > 0)
        tickHue = processor.getMirrorAngle (rack.slots[0].mirrorIndex);

    if (snap)
        for (auto* s : { &complexity, &spin, &fade })
            s->current = s->target;
}
