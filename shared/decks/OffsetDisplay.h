#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The TAPE OFFSET strip of the easy page: each tape's current delay on a 0 to 60 ms scale, with a band over the
// range its delay has recently moved through, and the signal deck at 0 ms. Fed by the editor's timer.
class OffsetDisplay : public juce::Component
{
public:
    struct Track
    {
        // One tick: the floor drops at once to a lower delay and rises slowly, the peak the other way round.
        void update (float delay, bool isRunning);

        float delayMs = 0.0f;
        float floorMs = 0.0f;
        float peakMs = 0.0f;
        bool running = true;
    };

    void setDelays (float delayL, bool runningL, float delayR, bool runningR);
    void paint (juce::Graphics& g) override;

    const Track& getLeft() const noexcept { return left; }
    const Track& getRight() const noexcept { return right; }
    juce::String getLeftText() const;
    juce::String getRightText() const;

    static constexpr float fullScaleMs = 60.0f;

private:
    Track left, right;
};
