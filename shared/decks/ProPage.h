#pragma once

#include "shared/decks/DeckPanel.h"

// The pro page: two full tape decks around the SIGNAL panel of the clean signal deck and the output.
class ProPage : public juce::Component
{
public:
    explicit ProPage (juce::AudioProcessorValueTreeState& state);
    ~ProPage() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    DeckPanel tapeL, tapeR;
    Knob signalDriveKnob, signalLevelKnob, outputKnob;
    juce::ToggleButton signalPhaseToggle, signalMuteToggle;
    std::unique_ptr<juce::ButtonParameterAttachment> signalPhaseAttachment, signalMuteAttachment;
};
