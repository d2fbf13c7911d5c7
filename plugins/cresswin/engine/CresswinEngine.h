#pragma once

#include "plugins/cresswin/engine/CresswinFilters.h"
#include "plugins/cresswin/engine/EchoLine.h"
#include "plugins/cresswin/engine/HostTransport.h"

#include <array>
#include <cstdint>

// Plain values of the 18 parameters, handed over once per block.
struct CresswinEngineParams
{
    float inputGain = 0.5f, action = 0.85f, reaction = 0.3f, rate = 0.3f, depth = 0.5f, manual = 0.35f;
    bool spaceShape = false, timeShape = false, stereo = false, space = false, time = true, loop = false;
    float echoTime = 330.0f, echoRepeats = 0.0f, echoTone = 0.5f, echoMix = 1.0f;
    int trig = 0;
    float regenTrim = 0.0f;
};

// One mono input into two paths: "Space", an optical tremolo (a lamp lighting a photocell in a
// divider), and "Time", a 512-stage bucket-brigade delay whose clock follows Manual and the
// LFO, with feedback that can hold an echo line. Audio thread only; allocates only in prepare.
class CresswinEngine
{
public:
    enum DisplayIndex { spaceLamp, timeLamp, limiterGain, lfoPhase, delaySeconds, spaceGain, numDisplayValues };

    CresswinEngine();

    void prepare (double sampleRate);
    void reset();
    // left and right may be the same buffer (one channel).
    void process (float* left, float* right, int numSamples, const HostTransport& transport);

    // process's work, in whichever copy of the engine runs it (see wideInstructions).
    void processHere (float* left, float* right, int numSamples, const HostTransport& transport);

    // Whether the engine's copy built for x86-64-v3 is linked in and this processor runs it.
    static bool wideCopyAvailable();

    // Whether process hands its work to that copy: on where it is available. Both copies give
    // the same samples to the bit, so switching changes only the speed.
    bool wideInstructions = wideCopyAvailable();

    CresswinEngineParams params;
    std::array<float, numDisplayValues> displayValues { 0.0f, 0.0f, 1.0f, 0.0f, 0.003f, 1.0f };

    double getSampleRate() const { return sampleRate; }
    int getEchoLineSize() const { return echo.size(); }

private:
    double sampleRate = 48000.0;

    float smoothing = 0.0f;
    float gainS = 1.0f, actionS = 0.0f, reactionS = 0.0f, depthS = 0.0f, manualS = 0.35f, regenS = 0.0f, echoMixS = 1.0f;
    float timeOnCoefficient = 0.0f, timeOffCoefficient = 0.0f, loopCoefficient = 0.0f;
    float squareCoefficient = 0.0f, releaseCoefficient = 0.0f;
    float lampRise = 0.0f, lampFall = 0.0f, controlRise = 0.0f, controlFall = 0.0f;

    float phase = 0.0f, square = 0.0f;
    std::int64_t beatIndex = -1, barIndex = -1;

    float lampLevel = 1.0f, cellGain = 1.0f;

    float timeLevel = 1.0f, loopLevel = 0.0f, delayControl = 0.6f;
    LowPassSection sections[4];
    int filterCountdown = 0;
    std::array<float, 512> ring {};
    int writeIndex = 0;
    double clockPhase = 0.0;
    float previousInput = 0.0f, heldOutput = 0.0f, feedbackSample = 0.0f;
    std::uint32_t noiseState = 0x9e3779b9u;
    float bbdDelay = 0.003f;

    FirstOrderFilter emphasis, deEmphasis, highPass15, highPass5a, highPass5b;
    EchoLine echo;
    float limiter = 1.0f;
};
