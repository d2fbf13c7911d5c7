#pragma once

#include "plugins/orlenby/engine/ChainParameters.h"
#include "plugins/orlenby/engine/ChorusVoice.h"
#include "plugins/orlenby/engine/Compressor.h"
#include "plugins/orlenby/engine/DriveStage.h"
#include "plugins/orlenby/engine/LinearRamp.h"
#include "plugins/orlenby/engine/SlapEcho.h"
#include "plugins/orlenby/engine/SpaceReverb.h"
#include "plugins/orlenby/engine/ToneStage.h"
#include "shared/tape/TapeMachine.h"

// The channel strip: tone, drive and compressor in series on each channel, then chorus,
// doubler, slap echo and reverb fed from one mono sum. Every amount ramps over 50 ms; with all
// amounts at 0 the input passes unchanged. Audio thread only.
struct SignalChain
{
    // The work buffers' size: one process call carries at most this many samples.
    static constexpr int maxBlockSize = 256;

    double sampleRate = 48000.0;
    ChainParameters params;
    ToneStage tone;
    DriveStage drive;
    Compressor compressor;
    ChorusVoice chorusLeft;
    ChorusVoice chorusRight;
    TapeMachine doubler;
    SlapEcho slapEcho;
    SpaceReverb space;
    LinearRamp doubleAmount;
    LinearRamp echoMix;
    LinearRamp spaceMix;

    float monoBuffer[maxBlockSize] = {};
    float chorusLeftBuffer[maxBlockSize] = {};
    float chorusRightBuffer[maxBlockSize] = {};
    float chorusAmountBuffer[maxBlockSize] = {};
    float doublerBuffer[maxBlockSize] = {};
    float echoBuffer[maxBlockSize] = {};
    float reverbInput[maxBlockSize] = {};
    float reverbLeft[maxBlockSize] = {};
    float reverbRight[maxBlockSize] = {};

    SignalChain();

    // Sizes the delay lines and fades every stage in from rest to the stored parameters.
    void prepare (double newSampleRate);

    // Clears the audio memory of every stage; ramps, targets and coefficients stay.
    void reset();

    void setParameters (const ChainParameters& p);

    // numChannels 1 or 2, numSamples 1 to maxBlockSize; in place.
    void process (float* const* channels, int numChannels, int numSamples);

    // process's work, in whichever copy of the engine runs it (see wideInstructions).
    void processHere (float* const* channels, int numChannels, int numSamples);

    // Whether the engine's copy built for x86-64-v3 is linked in and this processor runs it.
    static bool wideCopyAvailable();

    // Whether process hands its work to that copy: on where it is available. Both copies give
    // the same samples to the bit, so switching changes only the speed.
    bool wideInstructions = wideCopyAvailable();

    // The doubler's fixed deck: 24 ms behind its input (less the machine's read offset).
    static DeckSettings doublerSettings (double sampleRate);

private:
    void takeDoubleGains (float amount);

    // Gains of the double blend, recomputed only when the ramped amount moved.
    float cachedDouble = -1.0f;
    float chorusShaped[maxBlockSize] = {};
    float doubleWetLeft = 0.0f, doubleWetRight = 0.0f, doubleDryLeft = 1.0f, doubleDryRight = 1.0f;
};
