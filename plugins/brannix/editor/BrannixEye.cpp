// BrannixEye: the scene, the frame step and the manual. The drawing is in BrannixEyeDrawing.cpp.

#include "plugins/brannix/editor/BrannixEye.h"

#include "BinaryData.h"
#include "plugins/brannix/processor/BrannixProcessor.h"
#include "shared/effects/RollPlanner.h"

#include <algorithm>
#include <cmath>

namespace
{
tolvane::mirror::MirrorView::Product brannixProduct()
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("BrannixManual_pdf", size);
    // A missing resource gives a null pointer and size 0, so a stale or negative size never
    // reaches the size_t cast.
    return { "Brannix", "Brannix v1.1", "Brannix Manual.pdf", "Save the Brannix manual", data,
             data != nullptr && size > 0 ? (size_t) size : 0 };
}
} // namespace

BrannixEye::BrannixEye (BrannixProcessor& p)
    : MirrorView (brnx::theme::getThemes(), p.look, p.outputLevel, brannixProduct()), processor (p)
{
}

void BrannixEye::roll()
{
    processor.rollNow();
}

// Depends on the patch alone, so advance can rebuild the target each frame and compare it with the
// scene on show. Each slot gives two shards that use the same four values in different roles, so
// turning one knob moves both.
BrannixEye::Scene BrannixEye::buildScene (const brannix::BrannixPatch& patch)
{
    Scene s;
    const int count = juce::jlimit (0, brannix::maxPatchSlots, patch.numSlots);
    // Two wedges per slot, but at least six: 2 slots give 6 segments, 5 give 10.
    s.segments = 2 * std::max (count, 3);
    s.hue = patch.hue;
    s.spread = patch.spread;
    s.heat = patch.heat;
    // The 0.28 and 0.42 are undone in renderSignal to get its gain, so change them together.
    s.complexity = std::min (0.28f + 0.42f * brnx::chainComplexity (brannix::toChainSpec (patch)) + 0.2f * patch.heat, 0.95f);

    const float turn = (patch.seed & 1) != 0 ? 1.0f : -1.0f;
    auto mood = tolvane::mirror::startMood (turn);
    s.shards.reserve ((size_t) count * 2);
    for (int i = 0; i < count; ++i)
    {
        const auto& slot = patch.slots[i];
        const float k0 = slot.values[0], k1 = slot.values[1], k2 = slot.values[2], k3 = slot.values[3];
        // With k0 = 1 the reach is 0.95, which keeps the shard's centre inside the circle.
        s.shards.push_back ({ k0 * 0.8f + 0.15f, k1, k2 * 0.2f + 0.06f, k3, (k1 - 0.5f) * 1.6f, k2 * 0.7f + 0.3f });
        s.shards.push_back ({ k2 * 0.85f + 0.1f, k3, k0 * 0.18f + 0.05f, (k1 + k0) / 2.0f, (k3 - 0.5f) * 1.6f, k1 * 0.7f + 0.3f });
        tolvane::mirror::addToMood (mood, slot.type, slot.values, turn);
    }
    s.harshCount = mood.harshCount;
    s.fade = mood.fade;
    s.spin = mood.spin * (patch.heat + 1.0f);
    return s;
}

void BrannixEye::blendScene (float x)
{
    // Moves v by the share x of the remaining distance: 0 leaves it, 1 lands on the target.
    auto toward = [x] (float& v, float target) { v += (target - v) * x; };
    toward (scene.hue, targetScene.hue);
    toward (scene.spread, targetScene.spread);
    toward (scene.complexity, targetScene.complexity);
    toward (scene.spin, targetScene.spin);
    toward (scene.fade, targetScene.fade);
    toward (scene.heat, targetScene.heat);

    // The loop below pairs shards by index, so lists of different length are replaced whole
    // instead of blended.
    if (scene.shards.size() != targetScene.shards.size())
    {
        scene.shards = targetScene.shards;
        return;
    }
    for (size_t i = 0; i < scene.shards.size(); ++i)
    {
        auto& a = scene.shards[i];
        const auto& b = targetScene.shards[i];
        toward (a.reach, b.reach);
        toward (a.angle, b.angle);
        toward (a.size, b.size);
        toward (a.facet, b.facet);
        toward (a.drift, b.drift);
        toward (a.energy, b.energy);
    }
}

void BrannixEye::advance (float dt)
{
    stepClock (dt);
    stepLook();

    // Comes before the patch is read, so a mutation made here already shows in this frame.
    if (float amount = 0.0f; stepHold (dt, amount))
        processor.mutate (amount);

    const auto patch = processor.getPatch();
    targetScene = buildScene (patch);

    // A new rollId makes the scene jump to its target; a mutation keeps the rollId and takes the
    // blending path.
    if (firstFrame || patch.rollId != lastRollId)
    {
        scene = targetScene;
        // Only a roll flashes. The first frame and a patch marked applyImmediately, such as a
        // restored one, appear without it.
        if (! firstFrame && ! patch.applyImmediately)
        {
            startRollFlash (patch.heat + 0.7f);
            ripples.push_back ({ 0.04f, patch.hue });
        }
        lastRollId = patch.rollId;
        lastOrderId = patch.orderId;
        firstFrame = false;
    }
    else
    {
        if (patch.orderId != lastOrderId)
        {
            flashKick += 0.35f;
            lastOrderId = patch.orderId;
        }
        // The exponential makes the blend independent of the frame rate: two steps of 8 ms cover
        // as much as one of 16 ms, about 2.2 percent of the way.
        blendScene (1.0f - std::exp (-1.4f * dt));
    }
    // Segments are not blended, since a mutation never changes the number of slots.
    segments = scene.segments;

    stepLevel (dt);
    stepSlowLevel (dt);
    stepRipples (dt, scene.heat, [this]() -> std::optional<float> { return scene.hue + random.nextFloat() * scene.spread; });
    // The step is 0.35 dt at level 0 and heat 0, and 2 dt when both are 1.
    stepMotion (dt, (level * 0.9f + 0.35f) * dt * (scene.heat * 0.6f + 1.0f), scene.spin);

    renderMirrorImage();
}

juce::MemoryBlock BrannixEye::manualData()
{
    int size = 0;
    // Returns a copy of the embedded bytes, or an empty block when the resource is missing.
    if (const auto* data = BinaryData::getNamedResource ("BrannixManual_pdf", size); data != nullptr && size > 0)
        return { data, (size_t) size };
    return {};
}
