#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The TAPE SPEED picture of a tape deck: two reels turning with the deck's speed, the tape over a head, and the
// eased pitch deviation in cents. Driven by the editor's timer (message thread).
class ReelDisplay : public juce::Component
{
public:
    ReelDisplay (juce::Colour accent, juce::String caption);

    // One animation step from the tape's published speed ratio and running flag; a ratio that is no number
    // counts as nominal speed.
    void update (float speedRatio, bool running, float dt);
    void paint (juce::Graphics& g) override;

    float getRotation() const noexcept { return rotation; }
    float getCents() const noexcept { return cents; }
    float getLevel() const noexcept { return level; }
    juce::String getCentsText() const;
    juce::Colour getCentsColour() const;

    // The take-up reel holds less tape, so it turns this much faster.
    static constexpr float takeUpFactor = 1.4827586f;

private:
    void drawReel (juce::Graphics& g, juce::Point<float> centre, float radius, float packRatio, float angle) const;

    juce::Colour accent;
    juce::String caption;
    float rotation = 0.0f;
    float cents = 0.0f;
    float level = 1.0f;
};
