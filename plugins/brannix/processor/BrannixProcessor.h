#pragma once

#include "plugins/brannix/engine/BrannixPatch.h"
#include "plugins/brannix/engine/PatchEngineSet.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Brannix: one rolled patch of up to six effects on three cross-fading engines. A tap rolls a
// new patch, holding mutates it; the host's "roll" and "mutate" parameters do the same.
//
// Threads: the audio thread runs prepareToPlay and processBlock and only ever tries patchLock
// (once per hand-over point per block); the message thread runs the editor's operations; state
// calls come on any host thread and wait for the lock. The patch and its companions (roll
// counter, last heat and roll time, both generators) live under patchLock.
class BrannixProcessor : public juce::AudioProcessor
{
public:
    BrannixProcessor();
    ~BrannixProcessor() override = default;

    const juce::String getName() const override { return "Brannix"; }
    double getTailLengthSeconds() const override { return 6.0; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    // One program; selecting it does nothing. It carries a name because a host's program list
    // shows it, and a nameless entry fails the VST3 validator.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int index) override { return index == 0 ? "Default" : juce::String(); }
    void changeProgramName (int, const juce::String&) override {}

    // Any thread; both wait for patchLock.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Message thread: a tap and one step of a hold on the mirror view.
    void rollNow();
    void mutate (float amount);

    // Any thread but the audio thread: a copy of the live patch.
    brannix::BrannixPatch getPatch();

    // A roll at `now` seconds (the automatic heat rule). The caller holds patchLock.
    void roll (juce::Random& generator, double now);

    // JUCE's high-resolution millisecond counter, in seconds.
    static double secondsNow();

    juce::AudioProcessorValueTreeState& getValueTreeState() { return parameters; }

    // The audio thread's engines, for looking at (their state belongs to the audio thread).
    const brannix::PatchEngineSet& getEngines() const { return engines; }

    // Guards the live patch and its companions; see the class comment.
    juce::SpinLock patchLock;

    // Goes up after every change of the patch (roll, mutation, state load).
    std::atomic<int> changeCount { 0 };

    // Smoothed output RMS (linear), published after every processed block.
    std::atomic<float> outputLevel { 0.0f };

    // Editor look 0..2 ("Ink", "Glass", "Signal"), kept in the host state.
    std::atomic<int> look { 0 };

private:
    juce::AudioProcessorValueTreeState parameters;

    // Under patchLock.
    brannix::BrannixPatch patch;
    int rollCounter = 0;
    // The rollId the state writes: the roll's own, or the one a loaded state carried, so that a
    // state written back after a load is the state that was loaded.
    int storedRollId = 0;
    float lastHeat = 0.0f;
    double lastRollTime = -100.0;

    // Audio thread.
    brannix::PatchEngineSet engines;
    brannix::BrannixPatch audioPatch;
    int lastSeenChangeCount = 0;
    int lastRollId = 0;
    int lastOrderId = 0;
    bool audioLoadPending = true;
    bool prepared = false;
    double preparedSampleRate = 48000.0;
    juce::Random audioRandom; // used under patchLock
    bool rollWasHigh = false;
    bool rollPending = false;
    float mutateHoldSeconds = 0.0f;
    float mutateStepSeconds = 0.0f;

    // Message thread, used under patchLock.
    juce::Random editorRandom;

    std::atomic<float>* rollParam = nullptr;
    std::atomic<float>* mutateParam = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrannixProcessor)
};
