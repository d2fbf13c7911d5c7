#pragma once

#include "Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace krvn::ui
{
// A rotary control on one parameter. It may show a ghost (the morphed or shaken value that is
// actually heard) in place of its own value, and fades with its module's activity.
class Knob : public juce::Slider
{
public:
    Knob (const theme::Riso* riso, juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
          const juce::String& label, bool bipolar);
    ~Knob() override;

    std::function<float()> ghostValue;
    std::function<float()> weight;
    int diameter = 56;

    // The value drawn: a finite ghost, else the knob's own, kept inside the range.
    double getDisplayValue() const;
    bool isAttached() const { return attachment != nullptr; }

    void paint (juce::Graphics& g) override;
    // The face lightens under the pointer.
    void mouseEnter (const juce::MouseEvent& e) override { juce::Slider::mouseEnter (e); repaint(); }
    void mouseExit (const juce::MouseEvent& e) override { juce::Slider::mouseExit (e); repaint(); }

private:
    const theme::Riso* riso;
    const juce::String parameterId, label;
    const bool bipolar;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
};

// The tall fader with a large readout ("kaputt").
class Fader : public juce::Component
{
public:
    Fader (const theme::Riso* riso, juce::RangedAudioParameter& parameter, const juce::String& caption);

    std::function<float()> ghostValue;
    std::function<juce::String (float)> formatValue;
    bool hot = true;

    static constexpr float travelTop = 81.0f, travelBottom = 271.0f, travel = 190.0f, grabDistance = 13.0f;
    juce::Rectangle<float> getFaderBounds() const;
    juce::Rectangle<float> getMouseZone() const;
    bool isDragging() const { return dragging; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    float shownValue() const;
    void setProportionInGesture (float proportion);

    const theme::Riso* riso;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    const juce::String caption;
    bool dragging = false;
    float dragStartY = 0.0f, dragStartValue = 0.0f;
};

void drawKnob (juce::Graphics& g, juce::Rectangle<float> area, float proportion, bool bipolar, float activity,
               bool active);
void drawFader (juce::Graphics& g, const theme::Riso* riso, juce::Rectangle<float> area, float proportion, bool hot,
                const juce::StringArray& labels, bool largeLabels, bool highlighted);
void drawReadout (juce::Graphics& g, const theme::Riso* riso, float x, float y, float width, const juce::String& caption,
                  const juce::String& valueText);

// Each channel moved toward white: 255 - (255 - c) x keep, truncated.
juce::Colour lightened (juce::Colour colour, float keep);
} // namespace krvn::ui
