// BrannixEye: input, animation, menu and the manual export. The drawing is in BrannixEyeDrawing.cpp.

#include "plugins/brannix/editor/BrannixEye.h"

#include "BinaryData.h"
#include "plugins/brannix/processor/BrannixProcessor.h"
#include "shared/effects/RollPlanner.h"
#include "shared/platform/DefaultApplication.h"
#include "shared/platform/Folders.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double tapSeconds = 0.28;
constexpr double mutateStepSeconds = 0.16;
const juce::String manualFileName = "Brannix Manual.pdf";

enum EffectType
{
    drive = 0, crusher = 1, mod = 3, tremolo = 4, delay = 5, reverb = 6, phaser = 7, ringmod = 8,
    stutter = 10, fold = 13, reverse = 14, shimmer = 15
};
} // namespace

BrannixEye::BrannixEye (BrannixProcessor& p)
    : processor (p), themes (brnx::theme::getThemes())
{
    setTitle ("Brannix");
    setDescription ("Tap to roll a new sound. Hold to mutate it. Quick taps make it wilder.");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    random.setSeedRandomly();
    lastTick = BrannixProcessor::secondsNow();
    startTimer (16);
}

BrannixEye::~BrannixEye()
{
    stopTimer();
    fileChooser.reset();
}

bool BrannixEye::hitTest (int x, int y)
{
    const float dx = (float) x - (float) getWidth() * 0.5f;
    const float dy = (float) y - (float) getHeight() * 0.5f;
    return std::sqrt (dx * dx + dy * dy) <= radius + 1.0f;
}

void BrannixEye::resized()
{
    radius = (float) juce::jmin (getWidth(), getHeight()) * 0.5f - 1.0f;
}

void BrannixEye::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
    {
        showMenu();
        return;
    }
    pressTime = lastMutateTime = now;
    pressed = true;
}

void BrannixEye::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() || menuOpen || ! pressed)
        return;
    pressed = false;
    // Times on the animation clock: a stalled message thread never turns a tap into a hold.
    if (now - pressTime < tapSeconds)
        processor.rollNow();
}

void BrannixEye::timerCallback()
{
    const double clock = BrannixProcessor::secondsNow();
    const double dt = juce::jlimit (0.0, 0.05, clock - lastTick);
    lastTick = clock;
    advance ((float) dt);
    repaint();
}

const brnx::theme::Look& BrannixEye::currentLook() const
{
    return themes->get (shownLook);
}

BrannixEye::Scene BrannixEye::buildScene (const brannix::BrannixPatch& patch)
{
    Scene s;
    const int count = juce::jlimit (0, brannix::maxPatchSlots, patch.numSlots);
    s.segments = 2 * std::max (count, 3);
    s.hue = patch.hue;
    s.spread = patch.spread;
    s.heat = patch.heat;
    s.complexity = std::min (0.28f + 0.42f * brnx::chainComplexity (brannix::toChainSpec (patch)) + 0.2f * patch.heat, 0.95f);

    const float turn = (patch.seed & 1) != 0 ? 1.0f : -1.0f;
    s.spin = 0.06f * turn;
    s.shards.reserve ((size_t) count * 2);
    for (int i = 0; i < count; ++i)
    {
        const auto& slot = patch.slots[i];
        const float k0 = slot.values[0], k1 = slot.values[1], k2 = slot.values[2], k3 = slot.values[3];
        s.shards.push_back ({ k0 * 0.8f + 0.15f, k1, k2 * 0.2f + 0.06f, k3, (k1 - 0.5f) * 1.6f, k2 * 0.7f + 0.3f });
        s.shards.push_back ({ k2 * 0.85f + 0.1f, k3, k0 * 0.18f + 0.05f, (k1 + k0) / 2.0f, (k3 - 0.5f) * 1.6f, k1 * 0.7f + 0.3f });

        switch (slot.type)
        {
            case drive: case crusher: case ringmod: case fold:
                ++s.harshCount;
                break;
            case mod: case phaser:
                s.spin = (k2 * 0.22f + 0.03f) * turn;
                break;
            case tremolo:
                s.spin = (k0 * 0.22f + 0.03f) * turn;
                break;
            case delay: case stutter: case reverse:
                s.fade = std::min (s.fade, 0.026f);
                break;
            case reverb: case shimmer:
                s.fade = std::min (s.fade, (1.0f - k0) * 0.02f + 0.012f);
                break;
            default:
                break;
        }
    }
    s.spin *= patch.heat + 1.0f;
    return s;
}

void BrannixEye::blendScene (float x)
{
    auto toward = [x] (float& v, float target) { v += (target - v) * x; };
    toward (scene.hue, targetScene.hue);
    toward (scene.spread, targetScene.spread);
    toward (scene.complexity, targetScene.complexity);
    toward (scene.spin, targetScene.spin);
    toward (scene.fade, targetScene.fade);
    toward (scene.heat, targetScene.heat);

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
    now += dt;

    const int lookNow = processor.look.load();
    if (lookNow != shownLook)
    {
        shownLook = lookNow;
        mirrorImage = {};
        ripples.clear();
        if (onLookChanged)
            onLookChanged();
    }
    const int lookIndex = juce::jlimit (0, 2, shownLook);

    if (pressed && now - pressTime > tapSeconds)
    {
        const double held = now - pressTime;
        holdProgress = (float) std::min ((held - tapSeconds) / 2.2, 1.0);
        if (now - lastMutateTime >= mutateStepSeconds)
        {
            lastMutateTime = now;
            processor.mutate (brnx::mutateAmountForHold ((float) (held - tapSeconds)));
        }
    }
    else if (! pressed)
    {
        holdProgress = std::max (holdProgress - 1.5f * dt, 0.0f);
    }

    const auto patch = processor.getPatch();
    targetScene = buildScene (patch);

    if (firstFrame || patch.rollId != lastRollId)
    {
        scene = targetScene;
        if (! firstFrame && ! patch.applyImmediately)
        {
            flashKick = patch.heat + 0.7f;
            flash = 1.0f;
            ripples.push_back ({ 0.04f, patch.hue });
            if (mirrorImage.isValid() && lookIndex != 1)
            {
                // The old picture nearly vanishes under the new roll.
                juce::Graphics g (mirrorImage);
                g.fillAll (currentLook().eyeFill.withAlpha ((juce::uint8) 217));
            }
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
        blendScene (1.0f - std::exp (-1.4f * dt));
    }

    const float output = processor.outputLevel.load();
    const float db = (std::isfinite (output) && output > 0.0f) ? std::max (20.0f * std::log10 (output), -100.0f) : -100.0f;
    const float shown = juce::jlimit (0.0f, 1.0f, (db + 48.0f) / 42.0f);
    level += (1.0f - std::exp (-8.0f * dt)) * (shown - level);
    slowLevel += (1.0f - std::exp (-2.0f * dt)) * (level - slowLevel);

    rippleCooldown -= dt;
    if (lookIndex == 2 && level - slowLevel > 0.06f && rippleCooldown <= 0.0f)
    {
        ripples.push_back ({ 0.05f, scene.hue + random.nextFloat() * scene.spread });
        rippleCooldown = 0.12f;
    }

    for (auto& ripple : ripples)
        ripple.age += dt * 0.42f * (scene.heat * 0.5f + 1.0f);
    ripples.erase (std::remove_if (ripples.begin(), ripples.end(), [] (const Ripple& r) { return r.age >= 1.0f; }), ripples.end());

    phase += (level * 0.9f + 0.35f) * dt * (scene.heat * 0.6f + 1.0f);
    flashKick *= std::exp (-5.0f * dt);
    flash *= std::exp (-3.5f * dt);
    rotation += dt * scene.spin * (level * 0.8f + 0.4f) + flashKick * dt * 9.0f;

    renderMirrorImage();
}

void BrannixEye::showMenu()
{
    pressed = false;
    menuOpen = true;

    const int look = processor.look.load();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addSectionHeader ("Look");
    menu.addItem (1, "Ink", true, look == 0);
    menu.addItem (2, "Glass", true, look == 1);
    menu.addItem (3, "Signal", true, look == 2);
    menu.addSeparator();
    menu.addItem (10, "Manual");
    menu.addSeparator();
    menu.addItem (20, "Brannix v1.1", false);

    juce::Component::SafePointer<BrannixEye> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition().withParentComponent (getTopLevelComponent()),
                        [safe] (int id)
                        {
                            if (safe != nullptr)
                                safe->handleMenuResult (id);
                        });
}

void BrannixEye::handleMenuResult (int id)
{
    menuOpen = false;
    if (id >= 1 && id <= 3)
        processor.look = id - 1;
    else if (id == 10)
        exportManual();
}

juce::MemoryBlock BrannixEye::manualData()
{
    int size = 0;
    if (const auto* data = BinaryData::getNamedResource ("BrannixManual_pdf", size); data != nullptr && size > 0)
        return { data, (size_t) size };
    return {};
}

juce::File BrannixEye::manualExportFile()
{
    // A folder only this user can write to: nobody else can plant or swap the file we open.
    const auto folder = tolvane::platform::privateTempFolder ("Tolvane");
    return folder == juce::File() ? juce::File() : folder.getChildFile (manualFileName);
}

void BrannixEye::exportManual()
{
    const auto manual = manualData();
    if (manual.isEmpty())
        return;

    const auto file = manualExportFile();
    if (file != juce::File() && file.replaceWithData (manual.getData(), manual.getSize())
        && tolvane::platform::openWithDefaultApplication (file))
        return;

    const auto documents = tolvane::platform::documentsFolder();
    fileChooser = std::make_unique<juce::FileChooser> ("Save the Brannix manual",
                                                       documents == juce::File() ? juce::File() : documents.getChildFile (manualFileName),
                                                       "*.pdf");
    // The chooser belongs to the view, so its answer never outlives it.
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [manual] (const juce::FileChooser& chooser)
                              {
                                  const auto chosen = chooser.getResult();
                                  if (chosen != juce::File())
                                      chosen.replaceWithData (manual.getData(), manual.getSize());
                              });
}

std::unique_ptr<juce::AccessibilityHandler> BrannixEye::createAccessibilityHandler()
{
    juce::Component::SafePointer<BrannixEye> safe (this);
    juce::AccessibilityActions actions;
    actions.addAction (juce::AccessibilityActionType::press, [safe]
                       {
                           if (safe != nullptr)
                               safe->processor.rollNow();
                       });
    actions.addAction (juce::AccessibilityActionType::showMenu, [safe]
                       {
                           if (safe != nullptr)
                               safe->showMenu();
                       });
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::button, std::move (actions));
}
