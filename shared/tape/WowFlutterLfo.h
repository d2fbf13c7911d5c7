#pragma once

#include "shared/tape/TapeMath.h"

#include <cstdint>

// The flutter source of one channel: two sines (7.3 Hz, 11.9 Hz) plus filtered noise under a
// slowly wandering gain, clipped to -1 to 1.
struct WowFlutterLfo
{
    std::uint32_t state = 0x9E3779B9u;
    float phaseA = 0.0f, phaseB = 0.0f;
    float noise1 = 0.0f, noise2 = 0.0f;
    float gain = 1.0f;
    float noiseCoeff = 0.0f, gainCoeff = 0.0f;
    double sampleRate = 48000.0;
    float stepA = 0.0f, stepB = 0.0f; // 7.3 and 11.9 Hz in turns per sample

    // Random start phases and a fresh sequence from the seed.
    void reset (std::uint32_t seed, double newSampleRate);
    float next();
    // next() n times, the values into out: the steps one by one, the sines four at a time.
    // n is 1 to maxRun.
    static constexpr int maxRun = 256;
    void nextRun (float* out, int n) noexcept;
    // The same step without the output, for a deck whose flutter is exactly 0 this sample.
    void advanceSilently();

    // The output once a step has left these values, on one value or on four lanes.
    template <typename V>
    static V valueFrom (V phaseA, V phaseB, V noise2, V gain) noexcept
    {
        const V v = (0.5f * tape_math::sinTurnsOfPhase (phaseA) + 0.3f * tape_math::sinTurnsOfPhase (phaseB) + noise2) * gain;
        return tape_math::clipToUnit (v);
    }

private:
    void step();
};
