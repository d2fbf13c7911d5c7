#pragma once

#include "shared/tape/DeckSettings.h"
#include "shared/tape/TapeChannel.h"
#include "shared/tape/TapeOscillator.h"

#include <array>

// 0 at or below -59.9 dB, exactly 1 near 0 dB.
float decibelsToGain (float dB);

// A one-pole smoothed value: value <- target + (value - target) * coefficient per sample.
struct SmoothedTapeValue
{
    float value = 0.0f;
    float coefficient = 0.0f;
    float target = 0.0f;

    float next() noexcept { return value = target + (value - target) * coefficient; }
    void snap() noexcept { value = target; }
};

// One tape deck: a modulated delay with drive, cut filters, level, invert, mute and pan.
// Audio thread only; nothing allocates after prepare(). Every path adds into the outputs.
struct TapeMachine
{
    static constexpr int readOffsetSamples = TapeSaturator::latencySamples;

    double sampleRate = 48000.0;
    int seed = 1;
    std::array<TapeChannel, 2> channels;
    DeckSettings settings;

    SmoothedTapeValue delay, depth, wow, flutter, gain, pan, spread, lowCutMix, highCutMix, driveMix;

    float driveGain = 1.0f, driveBias = 0.0f, driveOffset = 0.0f, driveNorm = 1.0f;
    float currentDelayMs = 0.0f;
    float lastDrive = -1.0f;
    TapeOscillator oscillator;
    float lastHighCutHz = -1.0f, lastLowCutHz = -1.0f;
    float speedRatio = 1.0f;

    // Smallest power of two holding 0.15162 s plus 8 samples at this rate.
    static int delayLineSize (double sampleRate);

    void prepare (double newSampleRate, int newSeed);
    void reset();
    void updateCutFilters();
    void updateDriveFilters();
    float getTargetGain() const;

    // Paths by pointers: stereo (in1 and out1 given), mono to stereo (in1 null, out1 given), mono.
    void process (const float* in0, const float* in1, float* out0, float* out1, int numSamples);

    // Reads the settings into the smoothed values' targets; process() does this at block entry.
    void updateTargets();
    // Writes one input sample and returns the channel's output before level and pan.
    float processChannelSample (TapeChannel& channel, float input, float delaySamples, float lowMix, float highMix,
                                float driveAmount);

    // Each channel's flutter and drift for a chunk, value i at [i * stride], for a caller that
    // steps them itself (TapeLanes).
    struct SourceValues
    {
        const float* flutter0 = nullptr;
        const float* drift0 = nullptr;
        const float* flutter1 = nullptr;
        const float* drift1 = nullptr;
        int stride = 1;
    };

private:
    friend struct TapeLanes;

    static constexpr int chunkSize = 256;

    // One chunk's per-sample values, filled by the modulation pass and read by the channel passes.
    struct ChunkValues
    {
        std::array<float, chunkSize> delay0, delay1, gain, pan, lowMix, highMix, driveMix, out0, out1;
    };

    // process() in its stages, so that several decks can run their channels side by side
    // between the modulation and the output of each chunk.
    void beginBlock();
    // Steps the channels' own sources unless given their values.
    void modulateChunk (int numSamples, bool blockStart, bool stereo, const SourceValues* given);
    template <bool steady, typename Sources>
    void modulate (int numSamples, bool blockStart, bool stereo, Sources& sources);
    void renderChunk (const float* in0, const float* in1, int numSamples);
    // The one-channel forms of modulate (steady values, own sources) and renderChunk: each stage
    // through the whole chunk in turn, four samples at a time where no sample waits on the one
    // before. The same samples as the per-sample forms.
    void modulateOneChannel (int numSamples, bool blockStart);
    void renderOneChannel (const float* in0, int numSamples);
    template <bool drive, bool steady>
    void filterOneChannel (const float* dry, const float* wet, int numSamples);
    // The shaper on the wet reads and filterOneChannel<true, true> after it at full drive, the
    // four filters side by side.
    void filterDriveChain (const float* dry, const float* reads, int numSamples);
    void emitChunk (float* out0, float* out1, int numSamples, bool stereo, bool monoToStereo);
    void endBlock (int numSamples);

    ChunkValues scratch {};
    bool steadyChunk = false; // the last chunk's smoothed values all sat on their targets

    // The first channel's flutter words for a next chunk, two a step. Each waits on the one
    // before; filterDriveChain draws them in the loop of its filters, whose arithmetic leaves
    // the integer units free, and the modulation takes them while the source's sequence still
    // stands where they start from.
    struct FlutterWords
    {
        std::uint32_t from = 0;
        int count = 0;
        alignas (16) std::array<std::uint32_t, 2 * chunkSize> words;
    };
    FlutterWords flutterWords {};
    float firstDelaySamples = 0.0f, lastDelaySamples = 0.0f;

    // cos and sin of the pan angle, recomputed only when the smoothed pan moved.
    void updatePanAngle (float h) noexcept;
    float cachedPan = 0.0f, panCos = 0.0f, panSin = 0.0f;
    bool panCacheValid = false;
};
