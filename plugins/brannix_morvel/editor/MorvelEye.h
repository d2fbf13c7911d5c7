#pragma once

#include "plugins/brannix_morvel/editor/MorvelThemes.h"
#include "plugins/brannix_morvel/engine/RackState.h"
#include "shared/mirror/MirrorView.h"

#include <vector>

// The round mirror view of Brannix Morvel: tap to roll, hold to mutate (one undo step per hold),
// right-click for the looks, the hood and the manual. Every slot of the rack is a shard whose shape
// follows its knobs and whose colour follows its mirror; shards morph between racks and are
// replaced at once by a roll. Message thread only.
class MorvelEye : public tolvane::mirror::MirrorView
{
public:
    struct Strand
    {
        float reach = 0.5f, angle = 0.5f, size = 0.1f, drift = 0.0f, energy = 0.5f, facet = 0.5f;
    };

    struct Shard
    {
        int serial = 0;
        int type = 0;
        int mirrorIndex = 0;
        Strand a, b;             // current shape values
        Strand targetA, targetB; // where they are heading
        float phaseA = 0.0f, phaseB = 0.0f, spinPhase = 0.0f;
        float speed = 1.0f;
        float presence = 0.0f;
        float touchGlow = 0.0f;
        float lastValues[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
        float pulse = 0.0f;
        bool locked = false, alive = true, audible = true;
    };

    explicit MorvelEye (morvel::MorvelProcessor& processor);

    void mouseDown (const juce::MouseEvent& event) override;

    void advance (float dt) override;
    void syncShards (const morvel::RackState& rack, bool replaced);
    // Lights the shards of a slot whose row was touched.
    void touchShard (int serial);
    float shardHue (const Shard& shard) const;
    // Corners of a Glass polygon for a facet value: 3 to 6, a full facet back at 3.
    static int glassCorners (float facet);

    // Called on the first frame that sees the processor's hood flag other than the last frame did,
    // whoever changed it: the window's own buttons, or a state the host loaded.
    std::function<void()> onHoodChanged;

    const std::vector<Shard>& getShards() const noexcept { return shards; }
    float getMutateGlow() const noexcept { return mutateGlow; }
    float getHeat() const noexcept { return heat; }
    int getRenderCount() const noexcept { return renderCount; }

protected:
    void roll() override;
    void renderInk (juce::Graphics& g, float w) override;
    void renderGlass (juce::Graphics& g, float w) override;
    void renderSignal (juce::Graphics& g, float w) override;
    juce::Colour rippleColour (const Ripple& ripple) const override;
    float litTickHue() const override { return tickHue; }
    juce::String hoodItemText() const override;

private:
    struct Smoothed
    {
        float current, target;
    };

    morvel::MorvelProcessor& processor;
    std::vector<Shard> shards;
    int lastReplaceCount = 0;
    int shownHood = -1;
    bool firstFrame = true;
    float heat = 0.0f;
    float tickHue = 0.0f;
    Smoothed complexity { 0.5f, 0.5f }, spin { 0.06f, 0.06f }, fade { 0.035f, 0.035f };
    int harshCount = 0;
    float mutateGlow = 0.0f;
    bool mutatedThisHold = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelEye)
};
