#pragma once

#include "plugins/quenbry/editor/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qnby::ui
{
// An on/off parameter as a framed button: a toggle, or momentary (1 from press to release).
class ParamButton : public juce::Component
{
public:
    ParamButton (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& label,
                 bool momentary);

    bool isOn() const { return on; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    juce::String parameterId, label;
    bool momentary = false, on = false, pressed = false;
    std::shared_ptr<theme::Fonts> fonts = theme::getSharedFonts();
    juce::ParameterAttachment attachment;
};

// An on/off parameter as a small chip tinted in its own colour while on.
class ParamChip : public juce::Component
{
public:
    ParamChip (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& label,
               juce::uint32 chipColour);

    bool isOn() const { return on; }
    const juce::String& getLabel() const { return label; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    juce::String parameterId, label;
    juce::Colour chipColour;
    bool on = false;
    std::shared_ptr<theme::Fonts> fonts = theme::getSharedFonts();
    juce::ParameterAttachment attachment;
};

// A choice (or on/off) parameter as a row of equal segments, with an optional label above.
class ChoiceSwitch : public juce::Component
{
public:
    ChoiceSwitch (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& label,
                  const juce::StringArray& options);
    ChoiceSwitch (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& label,
                  const juce::String& first, const juce::String& second);

    int getSelectedIndex() const { return selected; }
    // The segment a press at x selects on a switch of this width.
    static int indexAt (int x, int width, int numOptions);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    juce::Rectangle<float> segmentArea() const;

    juce::String parameterId, label;
    juce::StringArray options;
    int selected = 0;
    std::shared_ptr<theme::Fonts> fonts = theme::getSharedFonts();
    juce::ParameterAttachment attachment;
};
} // namespace qnby::ui
