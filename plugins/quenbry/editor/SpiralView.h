#pragma once

#include "plugins/quenbry/editor/Theme.h"
#include "plugins/quenbry/engine/ReplyPlan.h"

#include <functional>

class QuenbryProcessor;

namespace qnby::ui
{
// The colour of a snippet by its strongest transformation: pitch, stretch, shape, reverse, shuffle, else ink.
juce::Colour snippetColour (const qnby::dsp::SnippetSpec& snippet);

// The memory wound into a spiral: newest sound at the top, older sound inwards. A tap asks for
// an answer now, a held press freezes the memory until the release. Message thread; it reads
// what the audio thread publishes and draws whatever one snapshot of it shows.
class SpiralView : public juce::Component, private juce::Timer
{
public:
    static constexpr float outerRadius = 196.0f, radiusSpan = 152.0f, borderRadius = 222.0f;
    static constexpr int holdMs = 300;

    explicit SpiralView (QuenbryProcessor& processor);

    std::function<void (const juce::MouseEvent&)> onContextMenu;

    // Turns of the spiral for a memory length: one per 10 s.
    static float turnsFor (float memorySeconds) { return memorySeconds / 10.0f; }
    static int guideSegments (float turns) { return juce::jmax (200, (int) (turns * 240.0f)); }
    // The point of age a (0 newest .. 1 oldest) moved d outwards, around centre c.
    static juce::Point<float> pointAt (juce::Point<float> centre, float turns, float age, float offset);

    bool isHoldTimerRunning() const { return isTimerRunning(); }

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    void timerCallback() override;
    float memorySeconds() const;

    QuenbryProcessor& processor;
    bool pressed = false, held = false;
    std::int64_t lastFilledSamples = 0;
    double forgetFlashStart = -10.0;
};
} // namespace qnby::ui
