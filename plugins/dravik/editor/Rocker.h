#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace dravik::ui
{
// A two-way switch for an on/off parameter: the upper half lit means on. A click flips it as
// one complete gesture, so the host records a single edit. Message thread.
class Rocker : public juce::Component
{
public:
    Rocker (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& labelText,
            const juce::String& offLabel, const juce::String& onLabel);

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    juce::RangedAudioParameter* parameter = nullptr;
    juce::String label, offText, onText;
    // Follows the parameter only through the attachment, so automation shows at once.
    bool isOn = false;
    std::unique_ptr<juce::ParameterAttachment> attachment;

private:
    // The caption's band at the top.
    static constexpr int labelHeight = 16;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Rocker)
};

std::unique_ptr<Rocker> makeRocker (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                                    const juce::String& labelText, const juce::String& offLabel,
                                    const juce::String& onLabel);
std::unique_ptr<Rocker> makeStaccatoRocker (juce::AudioProcessorValueTreeState& state);
std::unique_ptr<Rocker> makeRangeRocker (juce::AudioProcessorValueTreeState& state);
} // namespace dravik::ui
