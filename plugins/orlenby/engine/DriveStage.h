#pragma once

#include "plugins/orlenby/engine/FilterDesign.h"
#include "plugins/orlenby/engine/LinearRamp.h"
#include "shared/effects/LogCoshLanes.h"

#include <cmath>

// Level-matched saturation: pre-emphasis, an anti-aliased (first-order antiderivative) tanh,
// de-emphasis, a low-pass and an 8 Hz DC blocker, then an automatic gain back to the input's
// power. Audio thread only.
struct DriveStage
{
    struct OnePole
    {
        float coefficient = 0.0f;
        float state = 0.0f;
    };

    double sampleRate = 48000.0;
    LinearRamp amount; // 0 to 1
    Biquad preEmphasis[2];
    Biquad deEmphasis[2];
    Biquad lowPass[2];
    OnePole dcBlock[2];
    double previousInput[2] = { 0.0, 0.0 };
    double previousIntegral[2] = { 0.0, 0.0 };
    double bias = 0.0;
    float inputGain = 1.0f;
    float dcOffset = 0.0f;
    float normalise = 1.0f;
    float mix = 0.0f;
    float lastAmount = -1.0f;
    float powerIn = 0.0f;
    float powerOut = 0.0f;
    float autoGain = 1.0f;
    float powerCoeff = 0.0f;
    float gainCoeff = 0.0f;
    bool active = false;

    void prepare (double newSampleRate);
    void reset();
    void updateCoefficients (float d);
    void process (float* const* channels, int numChannels, int numSamples);

    // log (cosh v) without overflow: the antiderivative of tanh.
    static double logCosh (double v);

    // logCosh of n values, two at a time without library calls. Each lies within
    // logCoshTolerance (v) of logCosh (v); the shaper takes a quotient of two of them only where
    // every value that close gives the same float, and asks logCosh itself where not.
    static void logCoshes (const double* v, double* out, int n);
    static double logCoshTolerance (double v) { return tolvane::logcosh::relativeTolerance * (std::abs (v) + 1.0); }
};
