#pragma once

#include <array>

namespace gtry::dsp
{
// Transposed direct form II; pass-through until designed.
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;

    float process (float x)
    {
        auto y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void clear() { z1 = z2 = 0.0f; }
};

// Coefficients only; the states are kept so a running filter can be retuned.
void designLowPass (Biquad& filter, float sampleRate, float cutoff, float q);

// A 1024-stage bucket brigade: the input is sampled at each clock tick and leaves 1024 ticks
// later, held until the next tick.
class BbdChannel
{
public:
    static constexpr int numBuckets = 1024;

    void prepare (double sampleRate);
    void reset();
    float process (float x, float clockHz);

    Biquad& getOutputFilter() { return outputFilter; }

private:
    std::array<float, numBuckets> buckets {};
    int writeIndex = 0;
    float phase = 0.0f;
    float heldOutput = 0.0f;
    float previousInput = 0.0f;
    float sampleRate = 48000.0f;
    Biquad inputFilter, outputFilter;
};

// Two one-pole low-pass stages in series, with a soft clip in front: the low-pass gate.
class GateFilter
{
public:
    void prepare (double newSampleRate) { sampleRate = (float) newSampleRate; reset(); }
    void reset() { s1 = s2 = 0.0f; }
    float process (float y, float cutoff) { return processWithGain (y, gainFor (cutoff)); }

    // The stages' gain for a cutoff, worked out once when several channels share the cutoff.
    float gainFor (float cutoff) const;
    float processWithGain (float y, float g);

private:
    float sampleRate = 48000.0f;
    float s1 = 0.0f, s2 = 0.0f;
};
} // namespace gtry::dsp
