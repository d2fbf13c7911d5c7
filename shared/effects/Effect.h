#pragma once

namespace brnx
{

// What an effect knows of the host's clock for one call (at most 32 samples).
struct TransportInfo
{
    double sampleRate = 48000.0;
    double bpm = 120.0;        // as the host reports it, not clamped; 120 when it reports none
    double ppqPosition = 0.0;  // quarter notes at the first sample of this call
    bool isPlaying = false;
};

// One effect type of the library. Effects belong to the audio thread: prepare may allocate,
// reset and process never allocate, lock or block.
class Effect
{
public:
    virtual ~Effect() = default;

    // Stores the rate, sizes the buffers for it and resets.
    virtual void prepare (double sampleRate) = 0;

    // Clears every audio state; buffers and sample rate stay.
    virtual void reset() = 0;

    // In place, numSamples <= 32. values are the mapped real knob values, knobs the same four
    // before mapping (0..1).
    virtual void process (float* left, float* right, int numSamples, const float* values,
                          const float* knobs, int variant, const TransportInfo& transport) = 0;
};

} // namespace brnx
