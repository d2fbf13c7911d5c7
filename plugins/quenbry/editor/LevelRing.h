#pragma once

#include "plugins/quenbry/editor/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

class QuenbryProcessor;

namespace qnby::ui
{
// The ring around the spiral: input level up the left half, output up the right, each with a
// peak tick and a handle that sets its gain. Only the handles take clicks; the rest of the ring
// lets them through to the spiral.
class LevelRing : public juce::Component
{
public:
    static constexpr float ringRadius = 236.0f, handleRadius = 245.0f, handleReach = 13.0f;
    static constexpr float fallDbPerSecond = 20.0f, holdTime = 1.0f, longestStep = 0.2f;
    static constexpr float minGainDb = -24.0f, maxGainDb = 12.0f;

    explicit LevelRing (QuenbryProcessor& processor);

    // From the editor's timer: takes the processor's peaks and lets the meters rise and fall.
    void updateLevels();

    float getLevelDb (int side) const { return levelDb[(size_t) side]; }
    float getPeakHoldDb (int side) const { return peakHoldDb[(size_t) side]; }
    // The handle (0 input, 1 output) under a point, or -1.
    int handleAt (juce::Point<float> position) const;
    juce::Point<float> handlePosition (int side) const;

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

private:
    juce::Point<float> centre() const { return getLocalBounds().toFloat().getCentre(); }
    juce::Point<float> pointAt (float angle, float radius) const;
    static float sideAngle (int side, float fraction);
    float gainDb (int side) const;
    void setHover (int handle);
    // Sets a gain inside the change gesture that is open on it.
    void setGainInGesture (int side, float db);

    QuenbryProcessor& processor;
    std::shared_ptr<theme::Fonts> fonts = theme::getSharedFonts();
    std::array<juce::RangedAudioParameter*, 2> gainParameters {};
    std::array<float, 2> levelDb { -100.0f, -100.0f }, peakHoldDb { -100.0f, -100.0f }, holdSeconds { 0.0f, 0.0f };
    double lastUpdateTime = 0.0;
    int hoverHandle = -1, dragHandle = -1;
    float dragStartDb = 0.0f;
    bool resetByRelease = false;
};
} // namespace qnby::ui
