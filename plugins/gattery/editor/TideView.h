#pragma once

#include "plugins/gattery/editor/Riso.h"
#include "plugins/gattery/engine/DisplayFifo.h"

#include <array>
#include <vector>

namespace gtry::ui
{
// The round porthole that draws the last four seconds of modulation as a tide: the smoothed
// modulation as the water surface, the raw steps as a dotted staircase, the gate as a pink glow.
// The only reader of the engine's display ring. Message thread.
class TideView : public juce::Component, private juce::Timer
{
public:
    static constexpr int historySize = 400; // 4 s of entries published every 10 ms

    TideView (const theme::Riso& theme, dsp::DisplayFifo& fifo);
    ~TideView() override;

    // Drains up to one tick's worth of the ring into the history; true when the view must repaint.
    bool pullDisplayValues();

    // Entry i steps back from the newest.
    const dsp::DisplayEntry& entry (int stepsBack) const;
    int getFilled() const { return filled; }
    int getWriteIndex() const { return writeIndex; }
    float getSmoothedGate() const { return smoothedGate; }
    juce::Rectangle<float> getPlotArea() const { return plotArea; }

    juce::Point<float> pointAt (int stepsBack, float value) const;

    // The surface height in each column, as the water's halftone reads it.
    std::vector<float> surfaceColumns() const;
    float waterDensity (const std::vector<float>& columns, float x, float y) const;
    float glowRadius() const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;
    int oldestIndex() const { return juce::jmax (filled, 2) - 1; }

    const theme::Riso& theme;
    dsp::DisplayFifo& fifo;
    std::array<dsp::DisplayEntry, historySize> history {};
    std::array<dsp::DisplayEntry, dsp::DisplayFifo::maxRead> incoming {};
    int writeIndex = 0, filled = 0;
    float smoothedGate = 0.0f;
    juce::Rectangle<float> plotArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TideView)
};
} // namespace gtry::ui
