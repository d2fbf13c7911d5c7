#pragma once

#include "plugins/dravik/engine/ChorusPhaser.h"
#include "plugins/dravik/engine/EngineSettings.h"
#include "plugins/dravik/engine/Envelope.h"
#include "plugins/dravik/engine/KeySlot.h"
#include "plugins/dravik/engine/LadderFilter.h"
#include "plugins/dravik/engine/RegisterFilter.h"
#include "plugins/dravik/engine/SynthVoice.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace dravik::dsp
{
// Divide-down string machine: twelve top-octave masters whose phases, divided by powers of two,
// give every key phase-locked octave squares; strings, a paraphonic or polyphonic synthesizer
// and a monophonic bass, through the chorus-phaser and a soft clipper. Audio thread only; it
// never allocates.
class StringEngine
{
public:
    static constexpr int numKeys = 128;
    static constexpr int numVoices = 16;
    // Samples worked out a stage at a time: the master phases, the squares, the keys and voices.
    static constexpr int chunkSize = 64;
    static_assert (chunkSize <= ChorusPhaser::maxChunk);

    StringEngine();

    // Clears every sounding note. A rate that is not positive and finite is taken as 48000 Hz.
    void prepare (double newSampleRate);
    void reset();
    void applySettings (const EngineSettings& newSettings, bool force);

    // Writes (does not add) numSamples samples to both outputs.
    void render (float* left, float* right, int numSamples) noexcept;

    // The five squares of a note, out[j] j octaves above the note shifted by octaveShift.
    void octaveSquares (int note, int octaveShift, float* out) const noexcept;

    // Key operations. For a key going down the caller first sets the slot's held, sustained,
    // note and bassKey, then calls updateBassNote (true) and noteOn (key).
    void noteOn (int key) noexcept;
    void noteOff (int key) noexcept;
    void releaseKey (int key) noexcept;
    void updateBassNote (bool retrigger) noexcept;

    // Written by the processor: the slots' key-down fields and the pedal.
    EngineSettings settings;
    std::array<KeySlot, numKeys> keys {};
    bool sustainPedal = false;

    double getSampleRate() const noexcept { return sampleRate; }
    const SynthVoice& getVoice (int index) const noexcept { return voices[(std::size_t) index]; }
    int getBassNote() const noexcept { return bassNote; }
    bool isBassGateOpen() const noexcept { return bassGateOpen; }
    float getBassEnvelopeLevel() const noexcept { return bassEnvLevel; }
    float getParaphonicEnvelopeLevel() const noexcept { return paraEnvLevel; }
    EnvelopeStage getParaphonicStage() const noexcept { return paraStage; }
    float getLowStringsLevel() const noexcept { return lowStringsLevel; }

private:
    void switchSynthMode (const EngineSettings& newSettings) noexcept;
    void startVoice (int key) noexcept;
    void startParaphonicKey (int key) noexcept;
    struct SquareRange
    {
        int first, last; // j of out[j], inclusive
    };
    // The squares of one block: marked per block, worked out a chunk of samples at a time, read
    // in place. A pitch class holds a row of the chunk's samples for each octave exponent
    // -10 .. 5, so a note's five squares lie one row apart and each row is written in lanes.
    void planSquares (int note, int octaveShift, SquareRange range) noexcept;
    void advanceMasters (int count) noexcept;
    void computePlannedSquares (int count) noexcept;
    const float* plannedOctaveSquares (int note, int octaveShift, int sample) const noexcept;
    SquareRange oscillatorMixRange() const noexcept;
    float cutoffHz (float envelopeLevel, float lfoMod, CutoffMemo& memo) const noexcept;
    // The polyphonic voices through count samples of the chunk: the sum of their outputs.
    void renderVoices (int count, bool synthActive, const float* lfoMods, float* sum) noexcept;

    double sampleRate = 44100.0;
    std::array<double, 12> masterPhase {};
    std::array<double, 12> masterIncrement {};

    // What stays fixed over a block for one square: its octave scale, increment and fade.
    struct PlannedSquare
    {
        int pitchClass, level; // level = octave exponent + 10
        double scale, dt, inverseDt;
        float fade;
    };
    std::array<std::uint32_t, 12> neededLevels {};
    std::array<PlannedSquare, 12 * 16> plannedSquares {};
    int numPlannedSquares = 0;
    // The masters' phases after each sample of the chunk.
    std::array<std::array<double, chunkSize>, 12> masterPhases {};
    std::array<std::array<std::array<float, chunkSize>, 16>, 12> squareRows {};

    std::array<std::int32_t, numKeys> activeKeys {};
    int numActiveKeys = 0;

    float stringsAttackCoef = 0.0f;
    float stringsReleaseCoef = 0.0f;
    float lowStringsLevel = 0.0f;

    std::array<SynthVoice, numVoices> voices {};
    // The sounding voices of one chunk, a lane each, sample by sample.
    struct VoiceLanes
    {
        using PerLane = std::array<float, LadderFilter::Lanes::maxLanes>;
        std::array<PerLane, chunkSize> inputs {}, levels {}, gains {}, inverseDenominators {};
        std::array<int, LadderFilter::Lanes::maxLanes> voiceOfLane {};
        LadderFilter::Lanes filters;
    } voiceLanes;
    std::uint32_t voiceCounter = 0;
    EnvelopeStage paraStage = EnvelopeStage::idle;
    float paraEnvLevel = 0.0f;
    EnvelopeCoefficients paraEnvelope;
    LadderFilter paraFilter;
    CutoffMemo paraCutoff;
    bool paraGateOpen = false;
    bool paraPendingClear = false;
    double lfoPhase = 0.0;
    double lfoIncrement = 0.0;

    bool bassGateOpen = false;
    std::int32_t bassNote = -1;
    EnvelopeStage bassStage = EnvelopeStage::idle;
    float bassEnvLevel = 0.0f;
    EnvelopeCoefficients bassEnvelope;
    RegisterFilter bassFilter;
    float bassFilterCutoff = -1.0f;

    float violinHighPassCoef = 0.0f;
    float violinHighPassInput = 0.0f;
    float violinHighPassOutput = 0.0f;
    RegisterFilter violinFilter, violaFilter, celloFilter, bassStringsFilter;

    ChorusPhaser chorusPhaser;
};
} // namespace dravik::dsp
