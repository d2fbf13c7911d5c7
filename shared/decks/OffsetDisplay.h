#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The frame, "TAPE OFFSET" title and millisecond scale of an offset strip. The strips of the products differ
// only in these values.
struct OffsetScale
{
    float fullScaleMs;
    float titleTop;       // the title row's top
    float titleMargin;    // the title row is min(height - titleMargin, 14) high
    float axisBelowTitle; // the axis lies this far below the title row's top edge at 0
    float majorReach;     // ticks every 10 ms reach this far above and below the axis
    float minorReach;     // the ticks between them
    float labelTop;       // the numbers' boxes start this far below the axis
    float labelHeight;

    // Where the strip's parts land at a size: 14 px margins, the title row and the axis.
    struct Geometry
    {
        float plotWidth, axisY;
        juce::Rectangle<float> titleRow;
        float fullScaleMs;

        // A delay's x; delays beyond the scale stay at its ends.
        float x (float ms) const { return 14.0f + plotWidth * juce::jlimit (0.0f, 1.0f, ms / fullScaleMs); }
    };

    Geometry geometryFor (float width, float height) const;
    // Background, outline, title, axis, ticks and the numbers every 10 ms.
    Geometry paint (juce::Graphics& g, float width, float height) const;
};

// The TAPE OFFSET strip of the easy page: each tape's current delay on a 0 to 60 ms scale, with a band over the
// range its delay has recently moved through, and the signal deck at 0 ms. Fed by the editor's timer.
class OffsetDisplay : public juce::Component
{
public:
    struct Track
    {
        // One tick: the floor drops at once to a lower delay and rises slowly, the peak the other way round.
        // A delay that is no number is shown at rest (0 ms) and leaves the floor and peak as they were.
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
    static const OffsetScale scale;

private:
    Track left, right;
};
