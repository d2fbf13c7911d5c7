#pragma once

#include "Knob.h"
#include "Switch.h"

#include <functional>

namespace krvn::ui
{
// The A/B morph control: a fader on "morph", keys that glide to A or B over a time in bars or
// seconds, the auto key for "morphAuto", the glide knobs and the sync and shape switches. It knows
// no processor; all else comes through the callbacks, each called only when set.
class MorphSlider : public juce::Component,
                    private juce::Timer,
                    private juce::AudioProcessorParameter::Listener,
                    private juce::AsyncUpdater
{
public:
    MorphSlider (const theme::Riso* riso, juce::AudioProcessorValueTreeState& tree);
    ~MorphSlider() override;

    std::function<int()> getEditedSlot;
    std::function<void (int)> onSettled;
    std::function<void (bool)> onGlideGesture;
    std::function<void()> onKeysMenu;
    std::function<void()> onAutoMenu;
    std::function<double()> getSecondsPerBar;
    std::function<float()> getAutoPosition;
    std::function<int()> getAutoState;
    std::function<void (int)> onAutoHoldSide;
    std::function<void()> onAutoStart;
    std::function<void()> onAutoChanging;
    std::function<int()> getAutoHoldSide;
    std::function<void()> onAutoRelease;

    // Milliseconds for glides and the blink, in place of the system counters (tests).
    std::function<double()> clock;

    enum Part { none = -1, keyA = 0, fader = 1, keyB = 2, autoKey = 3 };
    int partAt (juce::Point<float> point) const;
    float displayMorph() const;
    double fullGlideSeconds() const;
    bool isGliding() const { return gliding; }
    bool isDraggingFader() const { return draggingFader; }
    bool isBlinkOn() const { return blinkOn; }
    int getTimerRate() const { return isTimerRunning() ? getTimerInterval() : 0; }

    // One timer step, as the timer runs it.
    void step() { timerCallback(); }

    Knob barsKnob, secondsKnob;
    Switch syncSwitch, shapeSwitch;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void parameterValueChanged (int, float) override { triggerAsyncUpdate(); }
    void parameterGestureChanged (int, bool) override {}

    double now() const;
    juce::uint32 blinkNow() const;
    bool autoOn() const { return morphAuto.getValue() > 0.5f; }
    void updateTimer();
    void startGlide (float target);
    void finishGlide();
    void cancelGlide();
    void reportSettled();
    void setAuto (bool on);
    void setMorphInOwnGesture (float value);

    const theme::Riso* riso;
    juce::RangedAudioParameter& morph;
    juce::RangedAudioParameter& morphSync;
    juce::RangedAudioParameter& morphAuto;
    int hoverPart = none;
    bool draggingFader = false, gliding = false, glideNotYetMoving = false, blinkOn = false;
    float glideStart = 0.0f, glideTarget = 0.0f;
    double glideDuration = 1.0, glideElapsed = 0.0, lastTime = 0.0;

    JUCE_DECLARE_NON_COPYABLE (MorphSlider)
};
} // namespace krvn::ui
