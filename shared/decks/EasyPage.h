#pragma once

#include "shared/decks/EasyDeck.h"
#include "shared/decks/OffsetDisplay.h"
#include "shared/decks/TripleKnob.h"

// The easy page: two reduced tape decks around the DELAY · MOTION panel. The motion readout comes from the
// owner's processor (its Easy macro), so the page itself depends only on the parameter tree.
class EasyPage : public juce::Component
{
public:
    EasyPage (juce::AudioProcessorValueTreeState& state, std::function<TripleKnob::MotionValues()> readMotion);

    void paint (juce::Graphics& g) override;
    void resized() override;

    EasyDeck tapeL, tapeR;
    OffsetDisplay offsetDisplay;
    TripleKnob motionKnob;
    Knob delayKnob, offsetKnob, dryKnob, outputKnob;
    ShapeSelector shapeSelector;
};
