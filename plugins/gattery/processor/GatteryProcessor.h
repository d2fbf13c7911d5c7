#pragma once

#include "plugins/gattery/engine/BbdModulator.h"
#include "plugins/gattery/presets/PresetManager.h"
#include "shared/platform/ProgramChangeAnnouncer.h"
#include "shared/platform/ProgramReport.h"

#include <juce_audio_processors/juce_audio_processors.h>

class GatteryProcessor : public juce::AudioProcessor, public juce::VST3ClientExtensions
{
public:
    // JUCE's VST3 wrapper hands over the host's component handler: program changes are told
    // through it.
    void setIComponentHandler (Steinberg::FUnknown* handler) override { programAnnouncer.setComponentHandler (handler); }
    // The wrapper builds its controller right after this: the host is told the "Program" default read then.
    void setIHostApplication (Steinberg::FUnknown*) override { programReport.controllerBuilding(); }

    GatteryProcessor();
    ~GatteryProcessor() override;

    const juce::String getName() const override { return "Gattery"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.5; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The text every host and knob shows for a parameter's 0..1 value.
    static juce::String formatParameterValue (const juce::String& parameterId, float value);

    juce::AudioProcessorValueTreeState parameters;
    // The tree's own properties (the preset name) as the editor reads them while a host may
    // restore a state on its own thread.
    tolvane::platform::StateProperties stateProperties { parameters };
    gtry::presets::PresetManager presetManager;

    gtry::dsp::DisplayFifo& getDisplayFifo() { return engine.getDisplayFifo(); }

    // Tests fix the seed so a render repeats; 0 (the default) draws a fresh one per prepare.
    void setEngineSeed (std::uint32_t seed) { engine.settings.seed = seed; }

private:
    void copyParametersToEngine();

    gtry::dsp::BbdModulator engine;
    std::atomic<float>* rawValues[6] {};
    bool isPrepared = false;
    bool isLoadingProgram = false;

    tolvane::platform::ProgramChangeAnnouncer programAnnouncer { *this };
    tolvane::platform::ProgramReport programReport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GatteryProcessor)
};
