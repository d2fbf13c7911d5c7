#pragma once

#include "plugins/dravik/engine/StringEngine.h"
#include "plugins/dravik/presets/DravikPresets.h"
#include "shared/platform/ProgramChangeAnnouncer.h"
#include "shared/platform/ProgramReport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The Dravik instrument: host MIDI and the on-screen keyboard into the string engine, with key
// range, transpose, split and sustain; 31 parameters, 16 factory programs and the host state.
class DravikProcessor : public juce::AudioProcessor, public juce::VST3ClientExtensions
{
public:
    // JUCE's VST3 wrapper hands over the host's component handler: program changes are told
    // through it.
    void setIComponentHandler (Steinberg::FUnknown* handler) override { programAnnouncer.setComponentHandler (handler); }
    // The wrapper builds its controller right after this: the host is told the "Program" default read then.
    void setIHostApplication (Steinberg::FUnknown*) override { programReport.controllerBuilding(); }

    // With "kb_range" at "49 Keys" only these keys play (C1 to C5, middle C reading C3).
    static constexpr int lowestKeyOf49 = 36;
    static constexpr int highestKeyOf49 = 84;

    DravikProcessor();
    ~DravikProcessor() override;

    const juce::String getName() const override { return "Dravik"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 5.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // Programs are the factory presets; message or host thread.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    // Tells the host the program changed (its display follows), on the message thread.
    void announceProgramChange();

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Every parameter by ID (31 look-ups), converted for the engine. Audio thread.
    dravik::dsp::EngineSettings readEngineSettings() const;

    juce::AudioProcessorValueTreeState parameters;
    // The tree's own properties (the preset name) as the editor reads them while a host may
    // restore a state on its own thread.
    tolvane::platform::StateProperties stateProperties { parameters };
    juce::MidiKeyboardState keyboardState;
    dravik::presets::PresetContext presetContext { parameters, stateProperties };

    // For tests: the engine as the audio thread left it.
    const dravik::dsp::StringEngine& getEngine() const noexcept { return engine; }

private:
    static constexpr int maxStretch = 2048;

    // The block reads its values through pointers found once, not by name.
    enum class Raw
    {
        strViolin,
        strViola,
        strCello,
        strBass,
        strAttack,
        strRelease,
        synLevel,
        synFoot,
        synHollow,
        synCutoff,
        synReso,
        synEnv,
        synLfoRate,
        synLfoDepth,
        synA,
        synD,
        synS,
        synR,
        synTrigger,
        synMode,
        synChorus,
        bassLevel,
        bassStaccato,
        kbSplit,
        mTune,
        mVolume,
        panStrings,
        panSynth,
        panBass,
        kbRange,
        kbTranspose,
        count
    };
    float rawValue (Raw which) const;
    void renderStretch (float* left, float* right, int start, int end, float* scratch) noexcept;
    void handleMidi (const juce::uint8* data, int numBytes) noexcept;
    bool keyLetIn (int key) const noexcept;
    int loadedProgram() const; // -1 while the sound is a user preset

    std::array<std::atomic<float>*, (size_t) Raw::count> raw {};
    dravik::dsp::StringEngine engine;
    bool lastFullRange = true;
    std::array<bool, 128> hostKeyOn {};
    bool fullRange = true;
    int transpose = 0;

    tolvane::platform::ProgramChangeAnnouncer programAnnouncer { *this };
    tolvane::platform::ProgramReport programReport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravikProcessor)
};
