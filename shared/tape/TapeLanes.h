#pragma once

#include "shared/tape/TapeMachine.h"
#include "shared/tape/TapeMath.h"

#include <array>
#include <span>

// One deck's share of a TapeLanes run: the machine and the pointers its process() would take.
struct TapeDeckCall
{
    TapeMachine* machine = nullptr;
    const float* in0 = nullptr;
    const float* in1 = nullptr;
    float* out0 = nullptr;
    float* out1 = nullptr;
};

// Runs the channels of several decks side by side, four to a vector: the delay reads, the drive
// shaper and the filters of up to four channels go through one set of vector operations. Each
// lane does its channel's arithmetic in the order TapeMachine::process does it, so every deck
// gives the samples its own process() would give, to the bit. Owned by value by the plug-in
// that runs the decks; audio thread only, nothing allocates.
struct TapeLanes
{
    static constexpr int numLanes = 4;

    // The same as calling process() on each deck in turn with its pointers: the decks add into
    // the outputs in the order given.
    void process (std::span<const TapeDeckCall> decks, int numSamples);

    // process's work, in whichever copy of the tape core runs it (see wideInstructions).
    void processHere (std::span<const TapeDeckCall> decks, int numSamples);

    // Whether the tape core's copy built for x86-64-v3 is linked in and this processor runs it.
    static bool wideCopyAvailable();

    // Whether process hands its work to that copy: on where it is available. Both copies give
    // the same samples to the bit, so switching changes only the speed.
    bool wideInstructions = wideCopyAvailable();

private:
    using Float4 = tape_math::Float4;
    static constexpr int chunkSize = TapeMachine::chunkSize;
    static constexpr int historySize = TapeSaturator::historySize;

    struct Lane
    {
        TapeMachine* machine = nullptr;
        TapeChannel* channel = nullptr;
        const float* input = nullptr;
        const float* delay = nullptr;
        float* output = nullptr;
    };

    // Steps the flutter and drift of up to four lanes side by side into columns first to
    // first + 3 of flutters and drifts.
    void stepSources (const Lane* lanes, int count, int numSamples, int first);
    template <bool steadyMixes>
    void renderLanes (const Lane* lanes, int count, int numSamples);

    static constexpr int maxChannels = 2 * numLanes;

    // Each lane's flutter and drift values, [sample][lane].
    std::array<std::array<float, maxChannels>, chunkSize> flutters {}, drifts {};

    // Per-sample values of the lanes side by side, [sample][lane].
    alignas (16) std::array<Float4, chunkSize> delays {}, lowMixes {}, highMixes {}, driveMixes {}, gains {}, outputs {};

    // The shapers' histories side by side, rebased onto one shared position while a chunk runs.
    alignas (16) std::array<Float4, 2 * historySize> input {}, shapedHalf {};
    alignas (16) std::array<Float4, historySize> shapedWhole {};
};
