#pragma once

#include "plugins/orlenby/engine/DelayLine.h"
#include "plugins/orlenby/engine/FdnReverb.h"
#include "plugins/orlenby/engine/FilterDesign.h"
#include "plugins/orlenby/engine/LinearRamp.h"
#include "plugins/orlenby/engine/PlateReverb.h"
#include "plugins/orlenby/engine/SpaceVoicing.h"

// The strip's reverb send: mono in, stereo out. Early reflections, the network and the plate
// run in parallel; the amount picks a voicing that sets all their constants.
// Audio thread only; lines sized in prepare.
struct SpaceReverb
{
    static constexpr int sliceLength = 32;

    double sampleRate = 48000.0;
    DelayLine preDelay;
    FdnReverb fdn;
    PlateReverb plate;
    LinearRamp amount;
    Biquad inputHighPass;
    float inputLowPassCoeff = 0.0f;
    float inputLowPass = 0.0f;
    float earlyLowPassCoeffLeft = 0.0f;
    float earlyLeft = 0.0f;
    float earlyLowPassCoeffRight = 0.0f;
    float earlyRight = 0.0f;
    float lastAmount = -1.0f;
    float preDelaySamples = 0.0f;
    float spreadSamples = 0.0f;
    float preDelayTarget = 0.0f;
    float spreadTarget = 0.0f;
    float smoothCoeff = 0.0f;
    float fdnGain = 0.0f;
    float plateGain = 0.0f;
    float earlyGain = 0.0f;
    float fdnInput[sliceLength] = {};
    float plateInput[sliceLength] = {};
    float earlyLeftOut[sliceLength] = {};
    float earlyRightOut[sliceLength] = {};
    float fdnLeft[sliceLength] = {};
    float fdnRight[sliceLength] = {};
    float plateLeft[sliceLength] = {};
    float plateRight[sliceLength] = {};

    void prepare (double newSampleRate);
    void reset();
    void setAmount (float x, bool snap);
    void process (const float* in, float* outLeft, float* outRight, int n);
};
