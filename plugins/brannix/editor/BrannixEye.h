#pragma once

#include "plugins/brannix/editor/BrannixThemes.h"
#include "plugins/brannix/engine/BrannixPatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class BrannixProcessor;

// The round mirror view, Brannix's whole user interface: tap to roll, hold to mutate, right-click
// for the looks and the manual. Every 16 ms it turns the processor's patch and output level into a
// scene of shards and draws it as a ring of mirrored wedges. Message thread only.
class BrannixEye : public juce::Component, private juce::Timer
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

    struct Ripple
    {
        float age = 0.0f;
        float hue = 0.0f;
    };

    explicit BrannixEye (BrannixProcessor& processor);
    ~BrannixEye() override;

    bool hitTest (int x, int y) override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    void showMenu();
    void handleMenuResult (int id);
    void exportManual();

    static Scene buildScene (const brannix::BrannixPatch& patch);
    void advance (float dt);
    void blendScene (float x);

    // The manual as embedded, and where a tap on "Manual" writes it before opening it.
    static juce::MemoryBlock manualData();
    static juce::File manualExportFile();

    std::function<void()> onLookChanged;

    // For looking at (tests, the editor).
    const Scene& getScene() const noexcept { return scene; }
    const std::vector<Ripple>& getRipples() const noexcept { return ripples; }
    const juce::Image& getMirrorImage() const noexcept { return mirrorImage; }
    float getRadius() const noexcept { return radius; }
    float getFlash() const noexcept { return flash; }
    float getHoldProgress() const noexcept { return holdProgress; }
    float getRotation() const noexcept { return rotation; }
    float getLevel() const noexcept { return level; }
    int getShownLook() const noexcept { return shownLook; }
    bool isMenuOpen() const noexcept { return menuOpen; }
    double getAnimationTime() const noexcept { return now; }

private:
    void timerCallback() override;
    void renderMirrorImage();
    void renderInk (juce::Graphics& g, float w);
    void renderGlass (juce::Graphics& g, float w);
    void renderSignal (juce::Graphics& g, float w);
    void paintSignalOverlay (juce::Graphics& g, float cx, float cy);
    const brnx::theme::Look& currentLook() const;
    juce::Colour shardColour (const Shard& shard, float saturation, float brightness, float alpha) const;

    BrannixProcessor& processor;
    std::shared_ptr<brnx::theme::Themes> themes;
    int shownLook = -1;
    Scene scene, targetScene;
    int lastRollId = 0, lastOrderId = 0;
    bool firstFrame = true;
    juce::Image mirrorImage;
    float imageScale = 2.0f;
    float radius = 200.0f;
    juce::Random random;
    int renderCount = 0;
    std::vector<Ripple> ripples;
    float level = 0.0f, slowLevel = 0.0f;
    float rippleCooldown = 0.0f;
    double now = 0.0;
    double lastTick = 0.0;
    float phase = 0.0f;
    float rotation = 0.0f;
    float flashKick = 0.0f;
    float flash = 0.0f;
    float holdProgress = 0.0f;
    bool pressed = false, menuOpen = false;
    double pressTime = 0.0, lastMutateTime = 0.0;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrannixEye)
};
