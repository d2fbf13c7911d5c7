#pragma once

#include "plugins/quenbry/editor/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace qnby::ui
{
// A slider whose right button asks for MIDI learn and never moves the value.
class LearnSlider : public juce::Slider
{
public:
    LearnSlider();

    std::function<void()> onLearnRequest;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

private:
    bool rightButton = false;
};

// A labelled slider on one parameter, drawing its value text itself: stacked (label over value
// over track, 142 x 48) or inline (label, value, then the track from x 65).
class ValueSlider : public juce::Component, public juce::LookAndFeel_V4
{
public:
    static constexpr int thumbRadius = 7;
    static constexpr int inlineTrackX = 65;

    // An accent with alpha 0 draws in the look's ink.
    ValueSlider (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& label,
                 juce::uint32 accent = 0);
    ~ValueSlider() override;

    void setInlineLayout (bool shouldBeInline);
    LearnSlider& getSlider() { return slider; }
    juce::RangedAudioParameter* getParameter() const { return parameter; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& s) override;
    int getSliderThumbRadius (juce::Slider&) override { return thumbRadius; }

private:
    juce::Colour accentColour() const;

    juce::RangedAudioParameter* parameter = nullptr;
    juce::String label;
    juce::uint32 accent = 0;
    bool inlineLayout = false;
    std::shared_ptr<theme::Fonts> fonts = theme::getSharedFonts();
    LearnSlider slider;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
};
} // namespace qnby::ui
