#pragma once

#include <cstdint>

// The deck's modulation oscillator: a left and a right value per sample (Sine, Triangle or a
// raised-cosine glide between random targets), with an 80 ms crossfade when the shape changes.
struct TapeOscillator
{
    double sampleRate = 48000.0;
    std::uint32_t stateLeft = 0x9E3779B9u;
    std::uint32_t stateRight = 0x9E3779B9u;
    float phase = 0.0f;
    float fromLeft = 0.0f, fromRight = 0.0f, toLeft = 0.0f, toRight = 0.0f;
    float crossfade = 1.0f;
    float crossfadeStep = 0.001f;
    int upperHalf = 0;
    int shape = 0;
    int previousShape = 0;
    // The phase step of the last rate, kept so the division runs only when the rate changes.
    float stepRate = -1.0f, phaseStep = 0.0f;

    // Seeds the two random sequences; reset() then continues them rather than re-seeding.
    void prepare (double newSampleRate, int seed);
    void reset (int newShape);
    void advance (float rateHz, int newShape, float spread, float& left, float& right);
    // The same step without computing the outputs, for a deck whose depth is exactly 0 this
    // sample: the phase, the random targets and the crossfade move on just the same.
    void advanceSilently (float rateHz, int newShape);
    float getValue (int valueShape, bool right, float spread) const;

private:
    void step (float rateHz, int newShape);
};
