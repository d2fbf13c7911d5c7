#pragma once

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
    // The same step without the output, for a deck whose flutter is exactly 0 this sample.
    void advanceSilently();

private:
    void step();
};
