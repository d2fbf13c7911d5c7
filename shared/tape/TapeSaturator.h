#pragma once

#include <array>

struct TapeMachine;

// The drive shaper of one channel, run at twice the sample rate through 24-tap polyphase
// half-band filters. Its output is 23 samples late, which is why every deck reads 23 samples back.
struct TapeSaturator
{
    static constexpr int latencySamples = 23;
    static constexpr int numTaps = 24;

    std::array<float, numTaps> coefficients {};
    // Three 32-slot circular arrays sharing index; each slot is also mirrored 32 further on, so
    // the 24 newest values always lie contiguous at index + 9 and the filters vectorise.
    std::array<float, 64> input {};
    std::array<float, 64> shapedHalf {};
    std::array<float, 64> shapedWhole {};
    int index = 0;

    TapeSaturator();

    void reset();

    // Reads driveGain, driveBias, driveOffset and driveNorm from the machine.
    float processSample (float x, const TapeMachine& machine);

    // The half-band prototype; normalised so the coefficients sum to 0.5.
    static const std::array<double, numTaps>& prototype();
};
