#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CresswinProcessor;

namespace ui
{
// The response and LFO strip of the main panel, drawn from the parameters' current values and
// the values the processor publishes after every block. Message thread; no mouse input.
class Display : public juce::Component
{
public:
    struct Values
    {
        bool timeOn = true, spaceOn = false, stereo = false;
        double action = 0.0, reaction = 0.0, regenTrim = 0.0, rate = 0.0;
        int trig = 0;
        bool spaceSquare = false, timeSquare = false;
        double delaySeconds = 0.003, spaceGain = 1.0, phase = 0.0;
        bool playing = false;
    };

    explicit Display (CresswinProcessor* processor);

    void paint (juce::Graphics&) override;

    // Lock-free reads of the parameters and published values, the published delay clamped.
    Values readValues() const;

    // The loop feedback of the delay path, derived back from the delay it runs at.
    static double loopFeedback (const Values&);
    // The level in dB of a steady tone at frequency f, before the plot's clamping.
    static double responseLevel (const Values&, double frequency);
    // The plotted curve for a plot of pw x ph (starting at x = 8, y = 26).
    static juce::Path responseCurve (const Values&, float plotWidth, float plotHeight);
    static float levelToY (double decibels, float plotHeight);
    static float frequencyToX (double frequency, float plotWidth);
    static juce::String delayText (double delaySeconds);
    static juce::String rateText (double rate);
    // Empty while the LFO runs free.
    static juce::String trigStatus (int trig, bool playing);
    static juce::Rectangle<float> lfoPlotArea (float width, float height, int trig);

private:
    CresswinProcessor* processor;
};
} // namespace ui
