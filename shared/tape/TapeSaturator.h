#pragma once

#include "shared/tape/TapeMath.h"

#include <array>

struct TapeMachine;

// The drive shaper of one channel, run at twice the sample rate through 24-tap polyphase
// half-band filters. Its output is 23 samples late, which is why every deck reads 23 samples back.
struct TapeSaturator
{
    static constexpr int latencySamples = 23;
    static constexpr int numTaps = 24;

    std::array<float, numTaps> coefficients {};
    std::array<float, 32> input {};
    std::array<float, 32> shapedHalf {};
    std::array<float, 32> shapedWhole {};
    int index = 0;

    TapeSaturator();

    void reset();

    // Reads driveGain, driveBias, driveOffset and driveNorm from the machine (a TapeMachine; a
    // template only so this per-sample call can be inlined where the machine is complete).
    template <typename Machine>
    float processSample (float x, const Machine& machine);

    // The half-band prototype; normalised so the coefficients sum to 0.5.
    static const std::array<double, numTaps>& prototype();

    // Sum of coefficient k times the value k slots back. The symmetric coefficients let the two
    // ends of the window share a multiply, and four partial sums keep the adds from waiting on
    // each other.
    float convolve (const std::array<float, 32>& values, int newest) const noexcept
    {
        constexpr int last = numTaps - 1;
        float sum[4] = {};
        for (int j = 0; j < numTaps / 2; j += 4)
            for (int lane = 0; lane < 4; ++lane)
            {
                const int k = j + lane;
                sum[lane] += coefficients[(size_t) k]
                             * (values[(size_t) ((newest - k) & 31)] + values[(size_t) ((newest - last + k) & 31)]);
            }
        return (sum[0] + sum[1]) + (sum[2] + sum[3]);
    }
};

template <typename Machine>
float TapeSaturator::processSample (float x, const Machine& machine)
{
    index = (index + 1) & 31;
    input[(size_t) index] = x;

    const float h = 2.0f * convolve (input, index);
    const float a = input[(size_t) ((index - 11) & 31)];

    const float gain = machine.driveGain, bias = machine.driveBias, offset = machine.driveOffset, norm = machine.driveNorm;
    shapedHalf[(size_t) index] = (tape_math::tanh (h * gain + bias) - offset) * norm;
    shapedWhole[(size_t) index] = (tape_math::tanh (a * gain + bias) - offset) * norm;

    return convolve (shapedHalf, index) + 0.5f * shapedWhole[(size_t) ((index - 12) & 31)];
}
