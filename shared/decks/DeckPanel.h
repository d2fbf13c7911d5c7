#pragma once

#include "shared/decks/Knob.h"
#include "shared/decks/ReelDisplay.h"
#include "shared/decks/ShapeSelector.h"

// A full tape deck of the pro page: reel, a row of modulation knobs, a row of tone knobs, phase and mute
// switches and the oscillator shape. Parameters are the deck prefix, "_" and a name ("l_delay").
class DeckPanel : public juce::Component
{
public:
    DeckPanel (juce::AudioProcessorValueTreeState& state, char prefix, juce::Colour accent, const juce::String& title,
               const juce::String& subtitle);
    ~DeckPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    ReelDisplay reel;
    juce::Colour accent;
    juce::String title, subtitle;
    juce::OwnedArray<Knob> modulationKnobs;
    juce::OwnedArray<Knob> toneKnobs;
    juce::ToggleButton phaseToggle, muteToggle;
    std::unique_ptr<juce::ButtonParameterAttachment> phaseAttachment, muteAttachment;
    ShapeSelector shapeSelector;
};

// Makes the attachment of a deck switch, or nothing when the layout lacks the parameter.
std::unique_ptr<juce::ButtonParameterAttachment> attachToggle (juce::AudioProcessorValueTreeState& state,
                                                               const juce::String& parameterID, juce::Button& button);
// The text of every deck's phase switch: a capital O with stroke, two blanks, "Phase".
juce::String phaseToggleText();
