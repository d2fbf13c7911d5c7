#pragma once

#include "plugins/cresswin/engine/CresswinEngine.h"
#include "plugins/cresswin/presets/CresswinPresetManager.h"
#include "shared/platform/ProgramChangeAnnouncer.h"
#include "shared/platform/StateProperties.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

class CresswinProcessor : public juce::AudioProcessor, public juce::VST3ClientExtensions
{
public:
    // JUCE's VST3 wrapper hands over the host's component handler: program changes are told
    // through it.
    void setIComponentHandler (Steinberg::FUnknown* handler) override { programAnnouncer.setComponentHandler (handler); }

    CresswinProcessor();
    ~CresswinProcessor() override;

    const juce::String getName() const override { return "Cresswin"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 3.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    // Any thread; the engine clears its lines at the start of the next block.
    void reset() override { resetRequested.store (true); }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram.load(); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    CresswinEngineParams readEngineParams() const;
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    juce::AudioProcessorValueTreeState parameters;
    // The tree's own properties (the preset name) as the editor reads them while a host may
    // restore a state on its own thread.
    tolvane::platform::StateProperties stateProperties { parameters };
    CresswinPresetManager presetManager;

    // Written once per block by the audio thread, read by the editor.
    std::array<std::atomic<float>, CresswinEngine::numDisplayValues> displayValues;
    std::atomic<bool> hostPlaying { false };

private:
    CresswinEngine engine;
    std::atomic<bool> resetRequested { false };
    std::atomic<int> currentProgram { 0 };
    bool changingProgram = false;
    bool prepared = false;
    std::array<std::atomic<float>*, 18> raw {};

    tolvane::platform::ProgramChangeAnnouncer programAnnouncer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CresswinProcessor)
};
