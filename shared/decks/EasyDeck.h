#pragma once

#include "shared/decks/DeckPanel.h"

// A reduced tape deck of the easy page: reel, drive, level and pan, phase and mute, and a short description.
class EasyDeck : public juce::Component
{
public:
    EasyDeck (juce::AudioProcessorValueTreeState& state, char prefix, juce::Colour accent, const juce::String& title,
              const juce::String& subtitle, const juce::String& description);
    ~EasyDeck() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    ReelDisplay reel;
    juce::Colour accent;
    juce::String title, subtitle, description;
    juce::OwnedArray<Knob> knobs;
    juce::ToggleButton phaseToggle, muteToggle;
    std::unique_ptr<juce::ButtonParameterAttachment> phaseAttachment, muteAttachment;
};
