#pragma once

#include "plugins/brannix_morvel/engine/RackState.h"
#include "plugins/brannix_morvel/engine/Settings.h"
#include "shared/effects/RackEngineSet.h"
#include "shared/platform/ProgramChangeAnnouncer.h"
#include "shared/platform/ProgramReport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace morvel
{

// Seconds from JUCE's high-resolution counter.
double secondsNow();

// Brannix Morvel: the live rack, the three cross-fading engines, 26 host parameters, undo,
// programs, host state and preset files.
//
// Threads: the audio thread runs prepareToPlay and processBlock and only ever tries rackLock;
// the message thread runs the timer and every editing, undo and preset operation; host threads
// may call the program and state functions. The rack and its companions live under rackLock.
// (The class is implemented in three files: audio and hand-over, editing and undo, state and
// presets.)
class MorvelProcessor : public juce::AudioProcessor, public juce::Timer, public juce::VST3ClientExtensions
{
public:
    enum ChangeKind
    {
        valuesChanged = 0,
        structureChanged = 1,
        rackReplaced = 2
    };

    MorvelProcessor();
    ~MorvelProcessor() override;

    const juce::String getName() const override { return "Brannix Morvel"; }
    double getTailLengthSeconds() const override { return 12.0; }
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

    // Message thread, every 50 ms: mirrors a committed rack into the slot parameters, and runs
    // the history hand-overs from other threads.
    void timerCallback() override;

    // Programs and host state: any thread.
    int getNumPrograms() override { return 11; }
    // The program the rack is. A rack that is none (a random one, a preset file) answers -1 when
    // a host's pick may arrive, so that JUCE's VST3 wrapper passes every pick on, and the last
    // program applied (0 in a new instance) when the wrapper reports to the host.
    int getCurrentProgram() override;
    // JUCE's VST3 wrapper calls this as it builds its controller, right before it reads the
    // default of its "Program" parameter.
    void setIHostApplication (Steinberg::FUnknown*) override;
    // JUCE's VST3 wrapper hands over the host's component handler: program changes are told
    // through it.
    void setIComponentHandler (Steinberg::FUnknown* handler) override { programAnnouncer.setComponentHandler (handler); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Rack hand-over. The caller holds rackLock. Returns what `modified` was before.
    bool commitRack (int kind, float fadeSeconds);
    void roll (juce::Random& generator, double now);
    void mutateStep (juce::Random& generator, float amount);

    float getHeatNow();                                    // any thread
    void setSlotParameter (int slot, int knob, float value); // message thread
    void pushRackToParameters();                           // any thread
    juce::String slotValueText (int slot, int knob, float value) const; // any thread

    // Editing, undo and redo: message thread. Edits return true when they changed the rack.
    RackState getRack();
    Settings getSettings();
    void setSettings (const Settings& newSettings);
    bool setSlotVariant (int slot, int variant);
    bool setSlotType (int slot, int type);
    bool addEffect (int type);
    bool removeSlot (int slot);
    bool moveSlot (int from, int to);
    bool toggleSlotLock (int slot);
    bool toggleKnobLock (int slot, int knob);
    bool unlockAll();
    bool applyPatch (const RackState& patch, const juce::String& name); // also host threads
    void toggleSlotMute (int slot);
    void toggleSlotSolo (int slot);
    void setSlotValue (int slot, int knob, float value);
    void beginValueGesture (int slot, int knob);
    void endValueGesture (int slot, int knob);
    void rollNow();
    void rollAt (double seconds);
    void mutate (float amount, bool pushUndoFirst);
    void pushUndo();
    bool undo();
    bool redo();
    int getUndoCount() const { return (int) undoStack.size(); }
    int getRedoCount() const { return (int) redoStack.size(); }

    // Programs, presets and the clipboard.
    bool selectProgram (int index);       // message thread
    bool loadFactoryProgram (int index);  // any thread
    juce::String getPresetName();         // any thread
    juce::File getPresetFile();           // any thread
    bool savePresetFile (const juce::File& file);
    bool loadPresetFile (const juce::File& file);
    bool stepPreset (int direction, const juce::Array<juce::File>& files);
    static bool writePresetFile (const juce::File& file, const RackState& rack);
    static bool readPresetFile (const juce::File& file, RackState& rack);
    juce::String copyPatchText();
    static juce::String rackToPatchText (const RackState& rack);
    bool pastePatch (const juce::String& text);
    static bool parsePatchText (const juce::String& text, RackState& rack);

    juce::AudioProcessorValueTreeState& getValueTreeState() { return apvts; }

    // The hue angle in degrees of a mirror index (clamped to 0..15). The layout is drawn once in
    // the constructor and never changes, so any thread may read it without the lock.
    float getMirrorAngle (int index) const { return mirrorLayout.angles[juce::jlimit (0, 15, index)]; }

    // The audio thread's engines, for looking at (their state belongs to the audio thread).
    const brnx::RackEngineSet& getEngines() const { return engines; }

    // Guards the rack and its companions; see the class comment.
    juce::SpinLock rackLock;

    // Published by commits (any thread, no lock).
    std::atomic<int> changeCount { 0 };
    std::atomic<int> publishedReplaceCount { 0 };
    std::atomic<int> publishedNumSlots { 0 };
    std::atomic<int> publishedTypes[maxSlots] {};
    std::atomic<int> publishedVariants[maxSlots] {};
    std::atomic<bool> modified { true };

    // Published per block by the audio thread.
    std::atomic<float> outputLevel { 0.0f };
    std::atomic<float> matchGainDb { 0.0f };
    std::atomic<float> limiterGainDb { 0.0f };
    std::atomic<double> tempoBpm { 120.0 };

    // View state kept in the host state.
    std::atomic<int> look { 0 };
    std::atomic<bool> hoodOpen { true };

    std::atomic<bool> historyClearPending { false };
    std::atomic<int> presetIndex { -1 };
    std::atomic<int> currentProgram { 0 };

private:
    template <typename Rule>
    bool editRack (Rule&& rule, int kind);
    void historyHousekeeping();
    void pushSnapshot (const RackState& snapshot);
    void restoreRack (const RackState& snapshot);
    void assignNewSerials (RackState& target); // caller holds rackLock
    bool isPresent (int slot) const { return slot >= 0 && slot < rack.numSlots; }
    static bool onMessageThread();
    // Tells the host the program changed (updateHostDisplay), with the answer it may read.
    void announceProgramChange();

    // Puts the rack's knob values into the slot parameters before it returns, on any thread. A
    // host state takes the parameters of absent slots back to their default as well, so what the
    // parameters read after a load depends on the state alone.
    enum class AbsentSlots { keep, reset };
    void writeRackToParameters (AbsentSlots absent);

    // Declared before the parameter tree, whose value texts read them.
    std::atomic<float> lastSeenSlotValues[24] {};
    std::atomic<bool> parametersNeedSync { true };
    // One writer of rack values into the slot parameters at a time (the timer, a host's state
    // load or program change), so none ends on values older than the rack it follows.
    juce::CriticalSection slotParameterWriteLock;
    // Raised under rackLock while rack values are being written into the slot parameters: the
    // audio thread then leaves the parameters alone, so it never takes a value the write is
    // about to replace back into the rack.
    std::atomic<int> slotParameterWrites { 0 };
    // Held from before a load swaps the rack until its values are in the parameters: a host's
    // knob moves made before the load belong to the rack it replaces, and the audio thread must
    // not take them into the loaded one in between.
    struct SlotParameterHold
    {
        explicit SlotParameterHold (std::atomic<int>& writes) : count (writes) { ++count; }
        ~SlotParameterHold() { --count; }
        SlotParameterHold (const SlotParameterHold&) = delete;
        SlotParameterHold& operator= (const SlotParameterHold&) = delete;
        std::atomic<int>& count;
    };
    // Host state loads so far: a roll or a hold the audio thread saw before a load never acts
    // on the loaded rack.
    std::atomic<int> stateLoads { 0 };

    juce::AudioProcessorValueTreeState apvts;
    std::atomic<float>* rollParam = nullptr;
    std::atomic<float>* mutateParam = nullptr;
    std::atomic<float>* slotParams[24] = {};

    // Under rackLock.
    RackState rack;
    Settings settings;
    int nextSerial = 1;
    int replaceCount = 0;
    int structureCount = 0;
    float valueFadeSeconds = 1.5f;
    bool engineLoadRequested = true;
    float lastHeat = 0.0f;
    double lastRollTime = -100.0;
    juce::String presetName;
    juce::File presetFile;
    juce::Random editorRandom;
    MirrorLayout mirrorLayout;
    // Undo snapshots of programs applied off the message thread, waiting to be pushed there.
    static constexpr int maxPendingSnapshots = 4;
    RackState pendingSnapshots[maxPendingSnapshots];
    int numPendingSnapshots = 0;

    // Audio thread.
    brnx::RackEngineSet engines;
    bool audioLoadPending = true;
    bool prepared = false;
    double preparedSampleRate = 48000.0;
    int seenChangeCount = 0;
    int seenReplaceCount = 0;
    int seenStructureCount = 0;
    juce::Random audioRandom;
    bool rollWasHigh = false;
    bool rollPending = false;
    int rollEdgeStateLoads = 0;
    int seenStateLoads = 0;
    float mutateHoldSeconds = 0.0f;
    float mutateStepSeconds = 0.0f;

    // What getCurrentProgram() answers while the rack is no program.
    tolvane::platform::ProgramReport programReport;
    // Tells the host the slot values of a program it picked.
    tolvane::platform::ProgramChangeAnnouncer programAnnouncer { *this };

    // Message thread.
    std::vector<RackState> undoStack;
    std::vector<RackState> redoStack;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelProcessor)
};

} // namespace morvel
