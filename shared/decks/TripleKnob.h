#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The MOTION control of an easy page: one drawn knob of three layers that edits "movement" (outer layer),
// "depth_trim" (middle layer) and "rate_trim" (inner core), and shows where the Easy macro puts the tapes'
// oscillator depth and rate. Message thread only.
class TripleKnob : public juce::Component
{
public:
    // What the Easy macro currently makes of the parameters, as far as the knob shows it.
    struct MotionValues
    {
        float leftDepthMs = 0.0f;
        float leftRateHz = 0.0f;
        float rightDepthMs = 0.0f;
        float rightRateHz = 0.0f;
        float baseDepthMs = 0.0f;
        float baseRateHz = 0.0f;
    };

    enum Zone
    {
        none = 0,
        movement = 1,
        depth = 2,
        rate = 3
    };

    // singleDeck: the legend shows one deck's depth and rate (the left values) instead of left/right pairs.
    TripleKnob (juce::AudioProcessorValueTreeState& state, std::function<MotionValues()> readMotion, bool singleDeck = false);
    ~TripleKnob() override;

    // Called by the editor's timer while the page is shown; repaints only when a shown value changed.
    void refresh();

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    juce::Rectangle<float> getKnobArea() const;
    Zone getZoneAt (juce::Point<float> position) const;
    // The zone's value as a position 0..1 on its ring.
    float getZoneValue (Zone zone) const;
    Zone getHighlightedZone() const noexcept { return dragZone != none ? dragZone : hoverZone; }

    static juce::NormalisableRange<float> depthRange();
    static juce::NormalisableRange<float> rateRange();
    static juce::String formatLeftRight (float a, float b, int decimals);
    // The legend's depth and rate values (without the trim mark).
    static juce::String depthLegendText (const MotionValues& motion, bool singleDeck);
    static juce::String rateLegendText (const MotionValues& motion, bool singleDeck);

private:
    void setZoneValue (Zone zone, float value);
    juce::ParameterAttachment* getAttachmentForZone (Zone zone) const;
    juce::String makeKey() const;

    juce::AudioProcessorValueTreeState& state;
    std::function<MotionValues()> readMotion;
    bool singleDeck;
    juce::RangedAudioParameter* movementParameter;
    juce::RangedAudioParameter* rateTrimParameter;
    juce::RangedAudioParameter* depthTrimParameter;
    std::unique_ptr<juce::ParameterAttachment> movementAttachment;
    std::unique_ptr<juce::ParameterAttachment> rateTrimAttachment;
    std::unique_ptr<juce::ParameterAttachment> depthTrimAttachment;
    Zone dragZone = none;
    Zone hoverZone = none;
    float dragStartValue = 0.0f;
    juce::String lastKey;
};
