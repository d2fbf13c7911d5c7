#pragma once

#include "plugins/brannix/editor/BrannixThemes.h"
#include "plugins/brannix/engine/BrannixPatch.h"
#include "shared/mirror/MirrorView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class BrannixProcessor;

// The round mirror view, Brannix's whole user interface: tap to roll, hold to mutate, right-click
// for the looks and the manual. Every 16 ms it turns the processor's patch and output level into a
// scene of shards and draws it as a ring of mirrored wedges. Message thread only.
class BrannixEye : public tolvane::mirror::MirrorView
{
public:
    struct Shard
    {
        float reach = 0.0f;  // distance from the centre, fraction of the radius
        float angle = 0.0f;  // place inside the wedge, fraction of the wedge angle
        float size = 0.0f;   // fraction of the radius
        float facet = 0.0f;  // 0..1 of the spread, added to the hue
        float drift = 0.0f;  // -0.8..0.8, speed of its own motion
        float energy = 0.0f; // 0.3..1, how much it follows the level
    };

    struct Scene
    {
        int segments = 8;
        float hue = 30.0f;
        float spread = 90.0f;
        float complexity = 0.5f;
        float spin = 0.06f;
        float fade = 0.035f;
        float heat = 0.0f;
        int harshCount = 0;
        std::vector<Shard> shards;
    };

    explicit BrannixEye (BrannixProcessor& processor);

    static Scene buildScene (const brannix::BrannixPatch& patch);
    void advance (float dt) override;
    void blendScene (float x);

    // The manual as embedded, and where a tap on "Manual" writes it before opening it.
    static juce::MemoryBlock manualData();
    juce::File manualExportFile() const { return getManualExport().privateCopy(); }

    const Scene& getScene() const noexcept { return scene; }

protected:
    void roll() override;
    juce::Colour rippleColour (const Ripple& ripple) const override;
    float litTickHue() const override { return scene.hue; }

    void renderInk (juce::Graphics& g, float w) override;
    void renderGlass (juce::Graphics& g, float w) override;
    void renderSignal (juce::Graphics& g, float w) override;

private:
    juce::Colour shardColour (const Shard& shard, float saturation, float brightness, float alpha) const;

    BrannixProcessor& processor;
    Scene scene, targetScene;
    int lastRollId = 0, lastOrderId = 0;
    bool firstFrame = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrannixEye)
};
