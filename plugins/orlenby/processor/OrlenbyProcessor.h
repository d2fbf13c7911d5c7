#pragma once

#include "plugins/orlenby/engine/SignalChain.h"
#include "plugins/orlenby/processor/OrlenbyParameters.h"
#include "plugins/orlenby/processor/OrlenbyPrograms.h"
#include "shared/platform/ProgramChangeAnnouncer.h"
#include "shared/platform/ProgramReport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The channel strip's processor: eleven parameters, one signal chain, an output level, two
// meter values for the editor, 26 factory programs, user preset files and host state.
class OrlenbyProcessor : public juce::AudioProcessor, public juce::VST3ClientExtensions
{
public:
    // JUCE's VST3 wrapper hands over the host's component handler: program changes are told
    // through it.
    void setIComponentHandler (Steinberg::FUnknown* handler) override { programAnnouncer.setComponentHandler (handler); }
    // The wrapper builds its controller right after this: the host is told the "Program" default read then.
    void setIHostApplication (Steinberg::FUnknown*) override { programReport.controllerBuilding(); }

    OrlenbyProcessor();
    ~OrlenbyProcessor() override;

    const juce::String getName() const override { return "Orlenby"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 4.0; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    int getNumPrograms() override { return numFactoryPrograms; }
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    // Tells the host the program changed (its display follows), on the message thread.
    void announceProgramChange();

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Sounds and presets: message thread or the host's program and state thread, never audio.
    void applyFactoryProgram (int index);
    void applySound (const SoundValues& values);
    bool isSoundModified() const;
    juce::String getCurrentCategory() const;
    juce::Array<PresetEntry> getPresetList() const;
    bool loadPresetEntry (const PresetEntry& entry);
    // What one step did: whether it loaded a factory program (a user file tells the host itself as it loads)
    // or a file, and the names of the user files it passed over because they could not be read.
    struct StepResult
    {
        bool loadedProgram = false;
        bool loadedFile = false;
        juce::StringArray unreadable;
    };
    StepResult stepPreset (int delta);
    juce::File savePresetFile (const juce::String& name);
    bool loadPresetFile (const juce::File& file);
    bool deleteUserPreset (const juce::File& file);
    juce::File getLoadedUserPresetFile() const;

    // Program, name and reference sound change together, from host calls on any thread and
    // from the editor. A snapshot is one consistent copy; any thread but audio.
    struct PresetSnapshot
    {
        int program = 0; // -1 while a user preset is loaded
        juce::String name { "Clean" };
        SoundValues sound {};
    };
    PresetSnapshot getPresetSnapshot() const;

    int getLoadedProgram() const;
    juce::String getPresetName() const;
    SoundValues getPresetSound() const;

    SoundValues getCurrentSound() const;
    ChainParameters getChainParameters() const;
    static float outputGainFromDb (float dB);

    juce::AudioProcessorValueTreeState parameters;

    // Written once per block by the audio thread, read by the editor's timer.
    std::atomic<float> gainReductionDb { 0.0f };
    std::atomic<float> outputMeanSquare { 0.0f };

private:
    using PresetState = PresetSnapshot;

    void setPresetState (const PresetState& s);
    PresetState getPresetState() const;

    // Keeps a reader from seeing half of a change; never taken on the audio thread.
    mutable juce::CriticalSection presetLock;
    PresetState presetState;

    std::atomic<float>* toneValue = nullptr;
    std::atomic<float>* driveValue = nullptr;
    std::atomic<float>* compValue = nullptr;
    std::atomic<float>* chorusValue = nullptr;
    std::atomic<float>* doubleValue = nullptr;
    std::atomic<float>* slapValue = nullptr;
    std::atomic<float>* spaceValue = nullptr;
    std::atomic<float>* compMixValue = nullptr;
    std::atomic<float>* echoMixValue = nullptr;
    std::atomic<float>* spaceMixValue = nullptr;
    std::atomic<float>* outputValue = nullptr;

public:
    // Audio thread only; tests drive it beside the processor.
    SignalChain chain;

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> outputGain { 1.0f };
    float meanSquare = 0.0f;
    float meanSquareCoeff = 0.0f;

    tolvane::platform::ProgramChangeAnnouncer programAnnouncer { *this };
    tolvane::platform::ProgramReport programReport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrlenbyProcessor)
};
