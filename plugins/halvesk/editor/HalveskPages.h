#pragma once

#include "plugins/halvesk/processor/HalveskProcessor.h"
#include "shared/decks/DeckPanel.h"
#include "shared/decks/EasyDeck.h"
#include "shared/decks/EasyPage.h"
#include "shared/decks/OffsetDisplay.h"
#include "shared/decks/TripleKnob.h"

// Halvesk's own pages, named apart from the deck library's so both can live in one binary.
namespace halvesk
{
// The TAPE OFFSET strip: deck B's delay on a 0 to 40 ms scale, with a band over the range it has recently
// moved through; deck A, the reference, at 0 ms. Fed by the editor's timer.
class OffsetDisplay : public juce::Component
{
public:
    void setDelay (float delayMs, bool running);
    void paint (juce::Graphics& g) override;

    const ::OffsetDisplay::Track& getTrack() const noexcept { return deckB; }
    juce::String getValueText() const;

    static constexpr float fullScaleMs = 40.0f;
    static const OffsetScale scale;

private:
    ::OffsetDisplay::Track deckB;
};

// The easy page: deck A and deck B reduced around the DELAY · MOTION panel, which sets deck B.
class EasyPage : public juce::Component
{
public:
    explicit EasyPage (HalveskProcessor& processor);

    void paint (juce::Graphics& g) override;
    void resized() override;

    EasyDeck deckA, deckB;
    OffsetDisplay offsetDisplay;
    TripleKnob motionKnob;
    Knob delayKnob, outputKnob, spreadKnob;
    ShapeSelector shapeSelector;
};

// The pro page: both decks in full around the MASTER strip with spread and output.
class ProPage : public juce::Component
{
public:
    explicit ProPage (juce::AudioProcessorValueTreeState& state);

    void paint (juce::Graphics& g) override;
    void resized() override;

    DeckPanel deckA, deckB;
    Knob spreadKnob, outputKnob;
};
} // namespace halvesk
