#pragma once

#include "shared/mirror/MirrorLooks.h"
#include "shared/platform/ManualExport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvane::mirror
{

// An HSV colour from a hue in turns (any real number; only its fraction counts), with the alpha
// 0..1 rounded to 8 bits.
juce::Colour hsv (float hueTurns, float saturation, float brightness, float alpha);

// The three mirror images of wedge space (wedge angle w): as is, reflected in the x axis, and
// reflected in the wedge's far edge, so figures crossing an edge continue into the neighbours.
std::array<juce::AffineTransform, 3> mirrorTransforms (float w);

// Lays a translucent colour over every pixel of an ARGB image, as a fill would, but worked to the
// nearest level and never stopping short: a channel the veil can no longer move by rounding steps one
// level towards the colour, so repeated veils end exactly on it instead of on a tint 8-bit blending
// leaves. The colour's own shade is taken as opaque; its alpha is the veil's strength.
void veilImage (juce::Image& image, juce::Colour colour);

// What the rack's effect types do to the whole picture: distorting types count as harsh (dark
// specks in Ink), modulating ones set the turning speed (the last in the chain wins), echoing ones
// make the Ink trails last longer.
struct PictureMood
{
    int harshCount = 0;
    float spin = 0.06f; // signed, before the heat factor
    float fade = 0.035f;
};

// Starts a mood turning one way (+1) or the other (-1).
PictureMood startMood (float direction);
// Adds one slot of the type with its four knob values.
void addToMood (PictureMood& mood, int type, const float* values, float direction);

// The round mirror view both products show: a disc of mirrored wedges, tapped to roll and held to
// mutate, with a right-click menu of looks and the manual. This base keeps the timing, the input,
// the shared animation steps, the wedge image and its painting; a product builds its figures,
// calls the steps in its own order from `advance`, and draws one wedge per look.
// Message thread only.
class MirrorView : public juce::Component, private juce::Timer
{
public:
    struct Ripple
    {
        float age = 0.0f;
        float hue = 0.0f;
    };

    struct Product
    {
        juce::String title;       // accessible title
        juce::String versionLine; // a disabled last menu line; empty for none
        juce::String manualFileName;
        juce::String chooserTitle;
        const void* manualData = nullptr;
        size_t manualSize = 0;
    };

    MirrorView (std::shared_ptr<Themes> themes, std::atomic<int>& look, std::atomic<float>& outputLevel, Product product);
    ~MirrorView() override;

    bool hitTest (int x, int y) override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // One animation frame of dt seconds.
    virtual void advance (float dt) = 0;

    // The menu of looks, hood and manual, for showing and for reading in tests.
    juce::PopupMenu buildMenu() const;
    // Shows it at the target (or at the mouse when none); a press in progress is cancelled.
    void showMenu (juce::Component* target = nullptr);
    void handleMenuResult (int id);
    void exportManual();

    const tolvane::platform::ManualExport& getManualExport() const noexcept { return manual; }
    const juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }

    std::function<void()> onLookChanged;
    std::function<void()> onHoodToggle;

    // For looking at (tests, the editor).
    const std::vector<Ripple>& getRipples() const noexcept { return ripples; }
    const juce::Image& getMirrorImage() const noexcept { return mirrorImage; }
    float getRadius() const noexcept { return radius; }
    float getFlash() const noexcept { return flash; }
    float getHoldProgress() const noexcept { return holdProgress; }
    float getRotation() const noexcept { return rotation; }
    float getLevel() const noexcept { return level; }
    int getSegments() const noexcept { return segments; }
    int getShownLook() const noexcept { return shownLook; }
    bool isMenuOpen() const noexcept { return menuOpen; }
    bool isPressed() const noexcept { return pressed; }
    double getAnimationTime() const noexcept { return now; }

protected:
    virtual void roll() = 0;
    // Each draws one wedge (angle w) into the image, in wedge space.
    virtual void renderInk (juce::Graphics& g, float w) = 0;
    virtual void renderGlass (juce::Graphics& g, float w) = 0;
    virtual void renderSignal (juce::Graphics& g, float w) = 0;
    virtual juce::Colour rippleColour (const Ripple& ripple) const = 0;
    // Hue in degrees of the lit ticks of the Signal level ring.
    virtual float litTickHue() const = 0;
    // The menu's hood item text; empty for a product without a hood.
    virtual juce::String hoodItemText() const { return {}; }

    const Look& currentLook() const { return themes->get (shownLook); }
    int lookIndex() const { return juce::jlimit (0, 2, shownLook); }

    // The shared steps of a frame.
    void stepClock (float dt) { now += dt; }
    // Takes a new look index: drops the image, clears the ripples, tells the editor.
    void stepLook();
    // Hold progress; true (with the amount) when a mutation step is due now.
    bool stepHold (float dt, float& amount);
    // The roll flash with its kick; in Ink and Signal the old pattern fades under a veil.
    void startRollFlash (float kick);
    void stepLevel (float dt);
    void stepSlowLevel (float dt);
    // Starts a ripple of the given hue when the level jumps (Signal only), then ages them all.
    void stepRipples (float dt, float heat, const std::function<std::optional<float>()>& pickHue);
    void stepMotion (float dt, float phaseStep, float spin);
    void renderMirrorImage();

    // For the renderers: covers the image's wedge space with a colour (a veil when translucent).
    void veil (juce::Graphics& g, juce::Colour colour);
    // Fills and outlines a polygon once under each of the three mirror transforms.
    static void drawMirroredPolygon (juce::Graphics& g, const juce::Path& polygon, float w, juce::Colour fill, juce::Colour edge);

    std::shared_ptr<Themes> themes;
    std::atomic<int>& lookSource;
    std::atomic<float>& outputLevel;

    int shownLook = -1;
    int segments = 6;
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

private:
    void timerCallback() override;
    void paintSignalOverlay (juce::Graphics& g, float cx, float cy);

    juce::String versionLine;
    tolvane::platform::ManualExport manual;
    juce::String chooserTitle;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE (MirrorView)
};

} // namespace tolvane::mirror
