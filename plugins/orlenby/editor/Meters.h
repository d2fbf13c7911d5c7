#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orlenby::ui
{
// Below this a change of a meter's value is not worth a repaint.
constexpr float meterRepaintStep = 0.02f;

// The meters' shared cream panel over their whole bounds.
void drawMeterPanel (juce::Graphics& g, juce::Rectangle<float> area);

// The compressor's gain reduction, 0 to 20 dB, as a bar that grows leftwards from "0".
class GrMeter : public juce::Component
{
public:
    static constexpr float fullScaleDb = 20.0f;

    GrMeter();
    ~GrMeter() override;

    // dB of reduction as a positive number; clamped to the scale.
    void setGainReduction (float dB);
    float getGainReduction() const noexcept { return gainReduction; }

    void paint (juce::Graphics& g) override;

private:
    float gainReduction = 0.0f;
};

// The output level on a VU scale (0 VU = -18 dBFS) with a needle from a pivot below the panel.
class VuMeter : public juce::Component
{
public:
    VuMeter();
    ~VuMeter() override;

    void setLevel (float vuDb);
    float getLevel() const noexcept { return level; }

    // Degrees from straight up, clockwise: -20 at -48, +3 at +48, linear in amplitude, stopping at +4.
    static float angleForLevel (float vuDb);

    void paint (juce::Graphics& g) override;

private:
    float level = -30.0f;
};

// The editor's easing of the published values, one step per display tick.
struct MeterBallistics
{
    float grDisplay = 0.0f;
    float vuDisplay = -30.0f;

    // reductionDb as published (negative while compressing); meanSquare of the output.
    void step (float reductionDb, float meanSquare);
};
} // namespace orlenby::ui
