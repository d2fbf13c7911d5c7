#pragma once

#include "plugins/wendrick/processor/DeckParameters.h"
#include "plugins/wendrick/processor/EasyMacro.h"
#include "plugins/wendrick/processor/TapeProcessor.h"
#include "shared/tape/TapeLanes.h"
#include "shared/tape/TapeMachine.h"

#include <atomic>

// True-stereo tape double-tracking: a clean signal deck plus Tape L (left input) and Tape R
// (right input), added into a cleared output that then passes a smoothed output gain.
class WendrickProcessor : public TapeProcessor
{
public:
    WendrickProcessor();
    ~WendrickProcessor() override;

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
    EasyMacro getEasyMacro() const;
    DeckSettings getSignalDeckSettings() const;
    DeckSettings getTapeDeckSettings (const DeckParameters& deck) const;

    // Message thread.
    void switchToEasyMode() override;
    void switchToProMode() override;
    void randomiseSound (juce::Random& random) override;

    // Written with exchanges at the end of every block, read by the editor's timer.
    std::atomic<float> speedRatioL { 1.0f };
    std::atomic<float> speedRatioR { 1.0f };
    std::atomic<bool> runningL { true };
    std::atomic<bool> runningR { true };
    std::atomic<float> delayMsL { 0.0f };
    std::atomic<float> delayMsR { 0.0f };

    DeckParameters tapeLParams;
    DeckParameters tapeRParams;

    std::atomic<float>* signalDrive = nullptr;
    std::atomic<float>* signalLevel = nullptr;
    std::atomic<float>* signalInvert = nullptr;
    std::atomic<float>* signalMute = nullptr;
    std::atomic<float>* outputLevel = nullptr;
    std::atomic<float>* varispeedValue = nullptr;
    std::atomic<float>* movementValue = nullptr;
    std::atomic<float>* offsetValue = nullptr;
    std::atomic<float>* rateTrim = nullptr;
    std::atomic<float>* depthTrim = nullptr;
    std::atomic<float>* wowTrim = nullptr;
    std::atomic<float>* flutterTrim = nullptr;
    std::atomic<float>* rightDelayTrim = nullptr;
    std::atomic<float>* rightRateTrim = nullptr;
    std::atomic<float>* rightDepthTrim = nullptr;
    std::atomic<float>* rightWowTrim = nullptr;
    std::atomic<float>* rightFlutterTrim = nullptr;

private:
    void processSlice (juce::AudioBuffer<float>& buffer, int start, int n, int numInputChannels);
    bool isEasyMode() const { return modeValue->load() < 0.5f; }

    TapeMachine signalDeck, tapeL, tapeR;
    TapeLanes lanes; // the four channels of the three decks run side by side
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WendrickProcessor)
};
