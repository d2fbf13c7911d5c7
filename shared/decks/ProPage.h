#pragma once

#include "shared/decks/DeckPanel.h"

// The maker's name over the version, small and centred in the bottom 40 px of a card's body (the pro pages'
// middle card).
void drawMakerLine (juce::Graphics& g, juce::Rectangle<float> body);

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
