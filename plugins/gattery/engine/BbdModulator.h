#pragma once

#include "plugins/gattery/engine/BbdChannel.h"
#include "plugins/gattery/engine/DisplayFifo.h"
#include "plugins/gattery/engine/RandomModulator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace gtry::dsp
{
struct BbdSettings
{
    float rate = 0.22f, damp = 0.18f, depth = 1.0f, lpg = 0.5f, mix = 1.0f, volume = 0.5f;
    std::uint32_t seed = 0; // 0: a fresh odd seed at every prepare
    double sampleRate = 48000.0;
};

// Gattery's sound: a randomly clocked 1024-stage bucket brigade per channel, a low-pass gate
// that follows the input level, and level-following hiss. Holds all its memory inside itself.
// Audio thread only, except the display ring's reading side.
class BbdModulator
{
public:
    BbdSettings settings;

    void prepare (double sampleRate);
    void reset();
    void process (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels);

    DisplayFifo& getDisplayFifo() { return displayFifo; }
    float getClockHz() const { return clockHz; }
    float getGateLevel() const { return gateLevel; }
    std::uint32_t getSeedInUse() const { return seedInUse; }

private:
    void jumpRampsToTargets();

    RandomModulator modulator;
    BbdChannel channels[2];
    GateFilter gates[2];
    juce::SmoothedValue<float> depthRamp, mixRamp, volumeRamp, lpgRamp;

    float modStage1 = 0.0f, modStage2 = 0.0f, peakFollower = 0.0f, gateLevel = 0.0f;
    float clockHz = 102400.0f, slowFollower = 0.0f, hissFollower = 0.0f, hissNoise = 0.0f;
    std::uint32_t noiseState = 0x6A09E667u;
    int filterCountdown = 0, displayCountdown = 0, displayInterval = 480;
    float peakAttack = 0.0f, peakRelease = 0.0f, gateSmoothing = 0.0f;
    // The gate curve's power of the last lpg value; the power only runs when the lpg ramp moves.
    float lpgOfPower = -1.0f, lpgPower = 0.0f;
    float slowCoefficient = 0.0f, hissAttack = 0.0f, hissRelease = 0.0f;
    std::uint32_t seedInUse = 0;

    DisplayFifo displayFifo;
};
} // namespace gtry::dsp
