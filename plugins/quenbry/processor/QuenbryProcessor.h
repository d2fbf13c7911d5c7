#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugins/quenbry/engine/Fog.h"
#include "plugins/quenbry/engine/Halo.h"
#include "plugins/quenbry/engine/MemoryRecorder.h"
#include "plugins/quenbry/engine/PhraseDetector.h"
#include "plugins/quenbry/engine/ReplyPlan.h"
#include "plugins/quenbry/engine/ReplyVoice.h"
#include "plugins/quenbry/engine/Room.h"
#include "plugins/quenbry/engine/StretchFarm.h"
#include "shared/platform/ProgramChangeAnnouncer.h"

// Listens, remembers the last seconds, and after a pause answers with transformed snippets of
// the phrase on up to three voices. Threads: the host's audio thread runs processBlock; the
// message thread runs the editor, the 20 ms timer, undo, presets and programs; host state and
// program calls may come on a host thread; the stretch worker has its own thread.
class QuenbryProcessor : public juce::AudioProcessor, public juce::Timer, public juce::VST3ClientExtensions
{
public:
    // JUCE's VST3 wrapper hands over the host's component handler: program changes are told
    // through it.
    void setIComponentHandler (Steinberg::FUnknown* handler) override { programAnnouncer.setComponentHandler (handler); }

    // The parameter order: the learn map and undo snapshots store these indices.
    enum ParameterIndex
    {
        pMix = 0, pMemory, pPatience, pFreeze, pForget, pCheek, pShuffle, pReverse, pReverseSnippets, pReversePhrase,
        pPitch, pStretch, pPitchThird, pPitchFifth, pPitchOctaveUp, pPitchOctaveDown, pPitchMinor, pStretchHalf,
        pStretchDouble, pStretchFree, pShuffleOrder, pShuffleDrop, pShuffleDouble, pShuffleKeepFirst, pShape,
        pShapeFilter, pShapeSwell, pFog, pChatter, pRoom, pSync, pPatienceNote, pSeed, pVoices, pRandomSeed, pHalo,
        pInputGain, pOutputGain, pLimit, pPauseOnStop, pPresetLevel,
        numParameters
    };

    struct ParameterChange
    {
        int parameterIndex = -1;
        float value = 0.0f;
    };

    using ParameterSnapshot = std::vector<float>;

    struct VoiceStatus
    {
        std::int64_t memoryPosition = 0;
        std::int32_t snippetIndex = 0;
        bool playing = false;
        std::int64_t replyNumber = 0;
    };

    struct ConversationStatus
    {
        std::array<VoiceStatus, 3> voices {};
        bool anyVoicePlaying = false;
        double secondsUntilAnswer = -1.0;
        std::int64_t lastReplyNumber = 0;
    };

    // One slot of the reply log under a sequence number. The plan is kept as words copied with
    // relaxed atomics, so a reader racing the audio thread's rewrite copies harmless bytes that
    // the second sequence check then throws away.
    struct ReplySlot
    {
        static constexpr size_t numWords = (sizeof (qnby::dsp::ReplyPlan) + 7) / 8;
        std::atomic<std::int64_t> sequence { -1 };
        std::array<std::atomic<std::uint64_t>, numWords> planWords {};

        void write (std::int64_t replyNumber, const qnby::dsp::ReplyPlan& plan);
        bool read (std::int64_t replyNumber, qnby::dsp::ReplyPlan& plan) const;
    };

    static constexpr int numVoices = 3;
    static constexpr int learnQueueSize = 512;

    QuenbryProcessor();
    ~QuenbryProcessor() override;

    const juce::String getName() const override { return "Quenbry"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 20.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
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
    void timerCallback() override;

    // MIDI learn: handleMidi on the audio thread, the rest on the message thread.
    void handleMidi (const juce::MidiBuffer& midi);
    void applyLearnedValues();
    void startMidiLearn (const juce::String& parameterId);
    juce::String getPendingLearnTarget() const;
    int findParameterIndex (const juce::String& parameterId) const;
    int getControllerFor (const juce::String& parameterId) const;
    void forgetControllerFor (const juce::String& parameterId);

    // Undo, sound exchange and preset files: message thread.
    ParameterSnapshot captureParameterSnapshot() const;
    void applyParameterSnapshot (const ParameterSnapshot& snapshot);
    static bool isUndoableParameter (const juce::AudioProcessorParameter& parameter);
    void beginUndoGesture();
    void endUndoGesture();
    void undo();
    void redo();
    juce::String getSoundAsText();
    bool pasteSound (const juce::String& text);
    bool savePresetFile (const juce::File& file);
    bool loadPresetFile (const juce::File& file);
    void selectProgram (int index);
    void notifyHostProgramChanged();
    const std::vector<ParameterSnapshot>& undoHistory() const { return undoStack; }
    const std::vector<ParameterSnapshot>& redoHistory() const { return redoStack; }

    // Any thread: the name is copied under its lock, never read while another thread writes it.
    juce::String getCurrentPresetName() const;
    void setCurrentPresetName (const juce::String& name);

    // Conversation status and reply log: message thread.
    ConversationStatus getConversationStatus() const;
    bool readReply (std::int64_t replyNumber, qnby::dsp::ReplyPlan& plan) const;
    bool isRowActive (int row) const;

    // Values shared with the editor.
    std::atomic<bool> hoodOpen { true };
    std::atomic<int> lookIndex { 0 };
    std::atomic<bool> transportPaused { false };
    std::atomic<bool> frozen { false };
    std::atomic<double> hostBpm { 0.0 };
    std::atomic<bool> answerNowRequest { false };
    std::atomic<bool> forgetRequest { false };
    std::atomic<std::int64_t> replayRequest { 0 };
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<float> voiceLevel { 0.0f };
    std::array<std::atomic<bool>, qnby::dsp::numReplyRows> rowMuted {};
    std::array<std::atomic<bool>, qnby::dsp::numReplyRows> rowSoloed {};

    std::array<std::atomic<int>, 128> learnMap {};
    std::atomic<int> learnTarget { -1 };
    std::atomic<int> freezeNote { -1 };
    std::atomic<bool> learningFreezeNote { false };
    std::atomic<bool> freezeNoteHeld { false };

    juce::AudioProcessorValueTreeState parameters;

    // Engine, read by the editor through its published atomics.
    qnby::dsp::MemoryRecorder memory;
    qnby::dsp::PhraseDetector detector;
    qnby::dsp::StretchFarm stretchFarm;
    std::array<qnby::dsp::ReplyVoice, numVoices> voices;
    qnby::dsp::Fog fog;
    qnby::dsp::Room room;
    qnby::dsp::Halo halo;
    std::array<ReplySlot, 8> replyLog;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

private:
    // A level in dB as a gain; -100 dB and below are silence.
    static float decibelsToGain (float db) { return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f); }
    float value (int index) const { return rawValues[(size_t) index]->load (std::memory_order_relaxed); }
    bool isOn (int index) const { return value (index) > 0.5f; }
    std::uint64_t seedBase() const;
    int voiceCount() const;
    qnby::dsp::ReplySettings makeReplySettings (bool synced) const;
    void startReply (const qnby::dsp::Phrase& phrase, std::int64_t position, bool synced);
    void prewarmReplies (const qnby::dsp::Phrase& phrase, std::int64_t position, std::int64_t samplesUntilStart,
                         bool synced);
    void writeReplyLog (std::int64_t replyNumber, const qnby::dsp::ReplyPlan& plan);
    void stopAllVoices();
    bool isAnyVoiceActive() const;
    void processSlice (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    void setVoicePan (int voice, int voiceTotal);

public:
    static std::pair<float, float> computeMixGains (float mix);
    std::pair<float, float> getVoicePan (int voice) const { return { voicePanLeft[(size_t) voice], voicePanRight[(size_t) voice] }; }
    float getVoiceNormalise() const { return voiceNormalise; }
    static float softClip (float x);
    std::int64_t alignToBeatGrid (std::int64_t due) const;

private:
    std::array<std::atomic<float>*, numParameters> rawValues {};

    juce::Random seedRandom;
    std::uint64_t seedState = 0;

    mutable std::mutex presetNameLock;
    juce::String currentPresetName { "Conversation" };
    std::atomic<int> currentProgram { 0 };

    std::vector<ParameterSnapshot> undoStack, redoStack;
    ParameterSnapshot pendingSnapshot;
    bool gestureOpen = false;

    juce::AbstractFifo learnQueue { learnQueueSize };
    std::array<ParameterChange, learnQueueSize> learnQueueEntries {};

    // Audio-block state.
    double sampleRate = 48000.0;
    int preparedBlockSize = 512;
    juce::SmoothedValue<float> dryGain, wetGain, pauseFade, inputGain, outputGain, haloFade;
    float limiterGain = 1.0f, limiterAttack = 0.99f, limiterRelease = 0.9999f;
    float compressorEnvelope = 0.0f, compressorAttack = 0.99f, compressorRelease = 0.9999f;
    float chatterEnvelope = 0.0f, chatterPeak = 0.0f, chatterDecay = 0.9999f;
    bool roomRunning = false, haloRunning = false;
    bool forgetWasOn = false, wasFrozen = false, wasPaused = false, syncWasPlaying = false, paused = false;

    std::int64_t sampleClock = 0;
    std::int64_t blockStartWritePos = 0;
    std::int64_t handledPhraseCount = 0;
    bool replyPending = false;
    qnby::dsp::Phrase pendingPhrase;
    bool pendingCancellable = false;
    std::int64_t replyDueTime = 0;
    std::int64_t lastPrewarmedEnd = -1;
    std::int64_t replyCounter = 0;
    std::array<float, numVoices> voicePanLeft { 1.0f, 1.0f, 1.0f }, voicePanRight { 1.0f, 1.0f, 1.0f };
    float voiceNormalise = 1.0f;

    // Per-block transport, for the beat grid.
    double samplesPerBeat = 0.0, songPositionBeats = 0.0, gridBeats = 0.0;

public:
    std::array<std::atomic<std::int64_t>, numVoices> voicePosition {};
    std::array<std::atomic<std::int32_t>, numVoices> voiceSnippet {};
    std::array<std::atomic<bool>, numVoices> voicePlaying {};
    std::array<std::atomic<std::int64_t>, numVoices> voiceReplyNumber {};
    std::atomic<std::int64_t> replyCountdown { -1 };
    std::atomic<std::int64_t> lastReplyNumber { 0 };

    tolvane::platform::ProgramChangeAnnouncer programAnnouncer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuenbryProcessor)
};
