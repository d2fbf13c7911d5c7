#pragma once

#include "plugins/halvesk/processor/SingleDeckMacro.h"
#include "plugins/wendrick/processor/DeckParameters.h"
#include "plugins/wendrick/processor/TapeProcessor.h"
#include "shared/tape/TapeLanes.h"
#include "shared/tape/TapeMachine.h"

#include <atomic>

// Two-deck tape double-tracking: deck A (the signal) and deck B (the double) fed the same input,
// each with its own pan, both with the modulation's stereo spread. Easy mode drives deck B only.
class HalveskProcessor : public TapeProcessor
{
public:
    HalveskProcessor();
    ~HalveskProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static const TapeProduct& product();

    // Audio thread.
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;
    using TapeProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Lock-free; audio thread and message thread.
    SingleDeckMacro getEasyMacro() const;
    DeckSettings getDeckSettings (const DeckParameters& deck, float spread) const;

    // Message thread.
    void switchToEasyMode() override;
    void switchToProMode() override;
    void randomiseSound (juce::Random& random) override;

    // Written with exchanges at the end of every block, read by the editor's timer.
    std::atomic<float> speedRatioA { 1.0f };
    std::atomic<float> speedRatioB { 1.0f };
    std::atomic<bool> runningA { true };
    std::atomic<bool> runningB { true };
    std::atomic<float> delayMsB { 0.0f };

    DeckParameters deckAParams;
    DeckParameters deckBParams;

    std::atomic<float>* spreadValue = nullptr;
    std::atomic<float>* outputLevel = nullptr;
    std::atomic<float>* varispeedValue = nullptr;
    std::atomic<float>* movementValue = nullptr;
    std::atomic<float>* rateTrim = nullptr;
    std::atomic<float>* depthTrim = nullptr;
    std::atomic<float>* wowTrim = nullptr;
    std::atomic<float>* flutterTrim = nullptr;

private:
    void processSlice (juce::AudioBuffer<float>& buffer, int start, int n, int numInputChannels, bool stereo);
    bool isEasyMode() const { return modeValue->load() < 0.5f; }
    void updateDeckSettings();

    TapeMachine deckA, deckB;
    TapeLanes lanes; // both decks' channels run side by side
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalveskProcessor)
};
