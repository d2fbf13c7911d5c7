#pragma once

#include "plugins/korvalen/editor/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class KorvalenProcessor;

namespace krvn::ui
{
// Level ballistics of one channel pair of the engine's peaks. It runs for the editor's whole life,
// shown or not, so a meter that comes back into view starts from the true level.
class Meter : public juce::Timer
{
public:
    // pair 0: the input, 1: the output.
    Meter (KorvalenProcessor& processor, int pair);
    ~Meter() override;

    // One ballistics step: the peaks since the last step are taken, so none between two is lost.
    void update (float dt);
    float getLevel (int channel) const noexcept { return levels[channel & 1]; }

    void timerCallback() override;

private:
    KorvalenProcessor& processor;
    int firstPeak;
    float levels[2] { -60.0f, -60.0f };

    JUCE_DECLARE_NON_COPYABLE (Meter)
};

// A display that follows the engine: it ticks at 33 ms only while visible (each tick one fixed
// 1/30 s step), never takes the keyboard focus and, unless it is a control, lets clicks through
// to the editor behind it.
class LiveDisplay : public juce::Component, public juce::Timer
{
public:
    LiveDisplay (const juce::String& title, bool takesClicks);
    ~LiveDisplay() override;

    void visibilityChanged() override;

    static constexpr float tickSeconds = 1.0f / 30.0f;
};

class LevelMeter : public LiveDisplay
{
public:
    LevelMeter (const theme::Riso* riso, Meter& meter, const juce::String& label);
    ~LevelMeter() override;

    void updateHold (float dt);
    float getHoldLevel (int channel) const noexcept { return holdLevels[channel & 1]; }

    // What the readout shows for the larger hold level d (dB).
    static juce::String formatReadout (float d);

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    const theme::Riso* riso;
    Meter& meter;
    juce::String label;
    float holdLevels[2] { -100.0f, -100.0f };
    float holdTimers[2] { 0.0f, 0.0f };

    JUCE_DECLARE_NON_COPYABLE (LevelMeter)
};

// The needle that shows how hard the shake is playing.
class HeatMeter : public LiveDisplay
{
public:
    HeatMeter (const theme::Riso* riso, KorvalenProcessor& processor);
    ~HeatMeter() override;

    void update (float dt);
    float getSmoothedValue() const noexcept { return smoothed; }
    float getRawValue() const noexcept { return raw; }

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    const theme::Riso* riso;
    KorvalenProcessor& processor;
    float smoothed = 0.0f, raw = 0.0f;
    float paintedSmoothed = -1.0f, paintedRaw = -1.0f;

    JUCE_DECLARE_NON_COPYABLE (HeatMeter)
};

// The status text on the left, the squash's gain reduction on the right.
class InfoLine : public LiveDisplay
{
public:
    InfoLine (const theme::Riso* riso, KorvalenProcessor& processor);
    ~InfoLine() override;

    void setStatus (const juce::String& text, bool active);
    void update();

    const juce::String& getStatus() const noexcept { return status; }
    bool isStatusActive() const noexcept { return statusActive; }
    bool isSquashOn() const noexcept { return squashOn; }
    float getReduction() const noexcept { return reduction; }

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    const theme::Riso* riso;
    KorvalenProcessor& processor;
    juce::String status;
    bool statusActive = false;
    bool squashOn = false;
    float reduction = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (InfoLine)
};

// The round key that plays "kick" while it is held and glows while an accident sounds.
class Lens : public LiveDisplay
{
public:
    Lens (const theme::Riso* riso, KorvalenProcessor& processor);
    // A window closed while the lens is held must not leave the shake playing.
    ~Lens() override;

    std::function<void()> onMenu;

    void update (float dt);
    bool isPressed() const noexcept { return pressed; }
    float getSmoothedShake() const noexcept { return smoothedShake; }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    void release();

    const theme::Riso* riso;
    KorvalenProcessor& processor;
    juce::RangedAudioParameter* kick = nullptr;
    bool pressed = false;
    float intensity = 0.0f, smoothedShake = 0.0f;
    float paintedIntensity = -1.0f, paintedShake = -1.0f;

    JUCE_DECLARE_NON_COPYABLE (Lens)
};
} // namespace krvn::ui
