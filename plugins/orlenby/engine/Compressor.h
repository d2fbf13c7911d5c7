#pragma once

#include "plugins/orlenby/engine/FilterDesign.h"
#include "plugins/orlenby/engine/LinearRamp.h"

// One-knob program compressor: soft knee, program-dependent release, automatic makeup (at most
// 18 dB), added even harmonics and a wet/dry mix. Audio thread only.
struct Compressor
{
    struct OnePole
    {
        float coefficient = 0.0f;
        float state = 0.0f;
    };

    double sampleRate = 48000.0;
    LinearRamp amount; // 0 to 1
    LinearRamp mix;    // 0 to 1
    float gainDb = 0.0f;
    float program = 0.0f;
    float makeupDb = 0.0f;
    float level = 0.0f;
    float attackCoeff = 0.0f;
    float attackSlowCoeff = 0.0f;
    float attackFastCoeff = 0.0f;
    float kneeDb = 12.0f;
    float releaseScale = 1.0f;
    float programCoeff = 0.0f;
    float makeupCoeff = 0.0f;
    float levelCoeff = 0.0f;

    // The deepest smoothed reduction of the last process call, makeup not included; the
    // processor copies it into an atomic for the meter.
    float gainReductionDb = 0.0f;

    float lastAmount = -1.0f;
    float thresholdDb = -10.0f;
    float ratio = 1.6f;
    float saturation = 0.0f;
    float floorDb = -14.0f;
    float makeupScale = 1.0f;
    Biquad detector;
    OnePole dcBlock[2];

    void prepare (double newSampleRate);

    // Gain, program and makeup trackers, level follower, detector and DC states, published
    // reduction: all back to 0. Ramps and amount-dependent values stay.
    void clearState();

    void updateAmountValues (float c);

    // std::exp (x) to the bit for the release's arguments (small and negative), without the
    // library call for most of them; other arguments go to the library.
    static float releaseExponential (float x) noexcept;

    // The release arguments, strictly between low and high, whose releaseExponential gives
    // 1 - coefficient.
    struct ReleaseSpan
    {
        double low, high;
    };
    static ReleaseSpan releaseSpan (float coefficient) noexcept;

    // std::log10 and std::pow (10.0f, x) of n floats in place, to the bit, four at a time
    // without the library calls for almost every argument.
    static void log10sInPlace (float* x, int n) noexcept;
    static void powersOf10InPlace (float* x, int n) noexcept;
    void process (float* const* channels, int numChannels, int numSamples);

private:
    static constexpr int steadyChunk = 64;

    // The amount ramping: its values move sample by sample, and so may every setting.
    void processRamping (float* const* channels, int numChannels, int numSamples);
    void processSteady (float* const* channels, int numChannels, int numSamples);

    // Linear levels a hair inside the knee's start and the makeup gate, so a sample clearly on
    // one side of either decides without its logarithm; near them the logarithm decides as
    // before. Recomputed whenever the threshold or knee they belong to moves.
    float levelsThreshold = 1.0f, levelsKnee = -1.0f;
    float surelyBelowKnee = 0.0f;
    float surelyBelowGate = 0.0f, surelyAboveGate = 0.0f;
    void updateLevels();

};
