#pragma once

#include "plugins/orlenby/engine/FilterDesign.h"
#include "plugins/orlenby/engine/LinearRamp.h"

#include <cstdint>
#include <cstddef>
#include <vector>

// Mono feedback echo of 100 to 350 ms with band-limited, softly saturated repeats.
// Audio thread only; the line is sized in prepare.
struct SlapEcho
{
    double sampleRate = 48000.0;
    std::vector<float> buffer;
    std::int64_t writeIndex = 0;
    LinearRamp amount;
    float delaySamples = 0.0f;
    float delayCoeff = 0.0f;
    float targetDelaySamples = 0.0f;
    float feedback = 0.0f;
    float wet = 0.0f;
    float lastAmount = -1.0f;
    Biquad highPass;
    Biquad lowPass;

    void prepare (double newSampleRate);
    void reset();
    void process (const float* in, float* out, int n);

    // The line's value delay samples behind the write position, linearly interpolated. The
    // position always lands inside the line, also where the subtraction rounds onto its end.
    float readDelayed (float delay) const;

private:
    // repeats[i] = the read of delays[i] at the write position i places on, for a run that
    // reads ahead of its writes; the write position is left where it was.
    void readAheadRun (const float* delays, float* repeats, int m);

    // Both filters over a run, in place: x[i] becomes lowPass (highPass (x[i])). done (from, to)
    // is called as soon as x[from] to x[to - 1] are final, sixteen at a time, so the work on the
    // filtered samples runs beside the filters' recursion instead of after it.
    template <typename Done>
    void filterRun (float* x, int m, Done&& done);
};
