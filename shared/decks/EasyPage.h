#pragma once

#include "shared/decks/EasyDeck.h"
#include "shared/decks/OffsetDisplay.h"
#include "shared/decks/TripleKnob.h"

// The frame every easy page shares: a reduced deck 270 px wide at each side of the page, and the middle
// column for the macro controls (inside the DELAY · MOTION panel's margins, below its header), which it returns.
juce::Rectangle<int> layOutEasyDecks (juce::Rectangle<int> pageBounds, juce::Component& leftDeck, juce::Component& rightDeck);
// The DELAY · MOTION panel over the column between the two decks.
void drawEasyCentrePanel (juce::Graphics& g, const juce::Component& leftDeck, const juce::Component& rightDeck, int pageHeight);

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
