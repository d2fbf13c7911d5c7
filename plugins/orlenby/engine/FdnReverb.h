#pragma once

#include "plugins/orlenby/engine/DelayLine.h"

// Eight-line feedback delay network with a Householder matrix, four input diffusers,
// per-line damping and two slow modulators. Audio thread only; lines sized in prepare.
struct FdnReverb
{
    static constexpr int numLines = 8;
    static constexpr int numDiffusers = 4;

    struct Damping
    {
        float coefficient = 0.0f;
        float state = 0.0f;
    };

    double sampleRate = 48000.0;
    DelayLine lines[numLines];
    DelayLine diffusers[numDiffusers];
    int diffuserDelay[numDiffusers] = {};
    Damping damping[numLines];
    float lengths[numLines] = {};
    float gains[numLines] = {};
    float size = 0.38f;
    float sizeTarget = 0.38f;
    float sizeCoeff = 0.0f;
    float decayTime = 1.0f;
    float modulationDepth = 0.0f;
    float lfoPhase1 = 0.0f;
    float lfoPhase2 = 0.37f;
    float lfoIncrement1 = 0.0f;
    float lfoIncrement2 = 0.0f;
    // The size and decay time the lengths and gains were last worked out for: once the size has
    // come to rest they stay what they were.
    float lengthsSize = -1.0f;
    float gainsDecayTime = -1.0f;

    void prepare (double newSampleRate);
    void reset();
    void process (const float* in, float* outLeft, float* outRight, int n);

private:
    // steps glide steps of the size toward its target.
    void glideSize (int steps);

    template <int maxCount>
    void workGroup (const float* in, float* outLeft, float* outRight, int count);
};
