#pragma once

#include "plugins/korvalen/engine/morph/MorphEngine.h"
#include "plugins/korvalen/presets/PresetManager.h"
#include "plugins/korvalen/engine/SoundSettings.h"
#include "shared/platform/ProgramChangeAnnouncer.h"
#include "shared/platform/ProgramReport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

class KorvalenProcessor : public juce::AudioProcessor, public juce::VST3ClientExtensions
{
public:
    // JUCE's VST3 wrapper hands over the host's component handler: program changes are told
    // through it.
    void setIComponentHandler (Steinberg::FUnknown* handler) override { programAnnouncer.setComponentHandler (handler); }
    // The wrapper builds its controller right after this: the host is told the "Program" default read then.
    void setIHostApplication (Steinberg::FUnknown*) override { programReport.controllerBuilding(); }

    static constexpr int numParameters = 49;
    static constexpr int maxUndoSteps = 100;

    KorvalenProcessor();
    ~KorvalenProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    // The 49 parameter IDs in layout order.
    static const std::array<const char*, numParameters>& getParameterIds();

    const juce::String getName() const override { return "Korvalen"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void reset() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override { return 12.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // The current parameter values as one record. Audio thread once per block, or any thread.
    krvn::SoundSettings readSoundSettings() const;

    // The play head's position as the engine wants it (defaults when there is none).
    static krvn::dsp::HostTransport readHostTransport (juce::AudioPlayHead* playHead);

    // Host state and undo (message thread unless said otherwise).
    struct UndoSnapshot
    {
        std::vector<float> parameterValues;
        int savedSlot = 0;
        juce::String savedOtherSound;
        juce::String savedPresetName;
        double savedAutoOrigin = 0.0;
    };

    bool updateOtherSound(); // any thread that changes the tree; hands the other sound to the engine
    void beginUndoGesture();
    void endUndoGesture();
    void undo();
    void redo();
    void clearUndoIfRequested();
    UndoSnapshot captureUndoSnapshot();
    void applyUndoSnapshot (const UndoSnapshot& snapshot);
    static bool isUndoableParameter (const juce::AudioProcessorParameter* parameter);

    // Morph view for the editor (message thread).
    float getDisplayMorph() const;
    krvn::SoundSettings getMorphedSettings (float* weights) const;
    float getMorphedModuleWeight (int moduleNumber) const;
    float getMorphedValue (const juce::String& id) const;
    int getMorphedIntValue (const juce::String& id) const;
    float getMorphedField (float krvn::SoundSettings::*field) const;
    int getMorphedOrder() const;
    int getMorphAutoState() const;
    void setAutoOrigin (double origin);
    void setParameterValue (const juce::String& id, float plainValue);
    bool pinMorphAuto (int end);
    void releaseMorphAuto();
    void startMorphAutoFreeRun();
    void stopMorphAutoFreeRun();

    juce::AudioProcessorValueTreeState parameters;
    // The tree's own properties (preset name, A/B pair, auto origin, seed) as the editor reads
    // them while a host may restore a state on its own thread.
    tolvane::platform::StateProperties stateProperties { parameters };
    krvn::presets::PresetManager presetManager;
    std::atomic<bool> undoClearRequested { false };
    // The other sound as the editor's morph views read it; a state restore on a host thread
    // replaces it, so both are copied under the lock.
    mutable juce::CriticalSection otherSoundLock;
    krvn::SoundSettings otherSound;
    bool hasOtherSound = false;
    std::vector<UndoSnapshot> undoStack, redoStack;
    UndoSnapshot pendingSnapshot;
    bool gestureOpen = false;
    krvn::dsp::MorphEngine engine;
    std::array<std::atomic<float>*, numParameters> rawValues {};
    bool prepared = false;
    std::atomic<int> solo { -1 };
    std::atomic<bool> mono { false };
    bool suppressProgramNotification = false;

private:
    static bool snapshotsEqual (const UndoSnapshot& a, const UndoSnapshot& b);
    float raw (int index) const noexcept { return rawValues[(size_t) index]->load (std::memory_order_relaxed); }

    tolvane::platform::ProgramChangeAnnouncer programAnnouncer { *this };
    tolvane::platform::ProgramReport programReport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvalenProcessor)
};
