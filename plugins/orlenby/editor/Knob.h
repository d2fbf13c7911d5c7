#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace orlenby::ui
{
// A rotary slider that takes clicks only in a band around its centre, so a knob and the ring
// around it can share one square.
class RingSlider : public juce::Slider
{
public:
    ~RingSlider() override;
    bool hitTest (int x, int y) override;

    float innerRadius = 0.0f;
    float outerRadius = 1000000.0f;
};

// The value line under a knob: the number and, for some stages, a word for what it sounds like.
struct KnobText
{
    juce::String value;
    juce::String unit;
};

KnobText formatKnobValue (const juce::String& paramId, double value);

// " · 99 %" while a mix ring is turned down; empty from 99.5 up, where it reads as full.
juce::String mixSuffix (double mixValue);

// A captioned stage knob bound to its parameter, with an optional ring for the stage's mix.
// Message thread.
class Knob : public juce::Component
{
public:
    // Room above the knob for the caption, and below it for the value line.
    static constexpr int captionHeight = 18;
    static constexpr int valueLineHeight = 20;

    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& paramId, const juce::String& label,
          juce::Colour accent, int diameter, const juce::String& mixParamId, bool reserveRingSpace);
    ~Knob() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getDiameter() const noexcept { return diameter; }
    int getRingMargin() const noexcept { return ringMargin; }

    RingSlider slider;
    std::unique_ptr<RingSlider> ring;

private:
    juce::String paramId;
    juce::String label;
    int diameter;
    int ringMargin;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    std::unique_ptr<juce::SliderParameterAttachment> ringAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace orlenby::ui
