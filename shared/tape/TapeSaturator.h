#pragma once

#include "shared/tape/TapeMath.h"

#include <array>
#include <cstring>

struct TapeMachine;

// The drive shaper of one channel, run at twice the sample rate through 24-tap polyphase
// half-band filters. Its output is 23 samples late, which is why every deck reads 23 samples back.
struct TapeSaturator
{
    static constexpr int latencySamples = 23;
    static constexpr int numTaps = 24;
    static constexpr int historySize = 32;

    // Each history runs backwards in time, the newest value at [position] and the value k
    // samples back at [position + k], and is written twice (at position and position + 32), so
    // a filter window is always one unbroken run of memory the vector loads can take.
    using History = std::array<float, 2 * historySize>;

    std::array<float, numTaps> coefficients {};
    History input {};
    History shapedHalf {};
    std::array<float, historySize> shapedWhole {};
    int position = 0;

    TapeSaturator();

    void reset();

    // Reads driveGain, driveBias, driveOffset and driveNorm from the machine (a TapeMachine; a
    // template only so this per-sample call can be inlined where the machine is complete).
    template <typename Machine>
    float processSample (float x, const Machine& machine);

    // processSample on a run of samples, x to y (they may be the same array): the same values,
    // four samples at a time through each stage. n is 1 to maxRun.
    static constexpr int maxRun = 256;
    void processRun (const float* x, float* y, int n, float driveGain, float driveBias, float driveOffset,
                     float driveNorm) noexcept;

    // processRun in its parts, for a caller that takes each four outputs into a loop of its own:
    // begin, shape, then output at t = 0, 4, 8 ... while t < n, then end. Until end the
    // saturator itself is left as it was.
    struct Stages;

    // The half-band prototype; normalised so the coefficients sum to 0.5.
    static const std::array<double, numTaps>& prototype();

    // Sum of coefficient k times the value k samples back, where the value 0 samples back is
    // newest and not yet in the history: the loads then never wait on the store of it. The
    // symmetric coefficients let the two ends of the window share a multiply; four lanes of
    // partial sums, summed pairwise at the end, keep the adds from waiting on each other.
    float convolve (const History& values, float newest) const noexcept
    {
        using tape_math::Float4;
        const float* now = values.data() + position;
        Float4 sum {};
        for (int j = 0; j < numTaps / 2; j += 4)
        {
            Float4 c, near, far;
            std::memcpy (&c, coefficients.data() + j, sizeof c);
            std::memcpy (&near, now + j, sizeof near);               // j .. j + 3 back
            std::memcpy (&far, now + (numTaps - 4 - j), sizeof far); // 23 - j - 3 .. 23 - j back
            if (j == 0)
                near[0] = newest;
            sum += c * (near + tape_math::reversed (far));
        }
        return (sum[0] + sum[1]) + (sum[2] + sum[3]);
    }

private:
    void push (History& values, float x) const noexcept
    {
        values[(size_t) position] = x;
        values[(size_t) (position + historySize)] = x;
    }
};

struct TapeSaturator::Stages
{
    using Float4 = tape_math::Float4;

    // Each stage's values in time order, the history first: [back + t] is sample t of the run,
    // [back - m] the value m samples before it. The runs are padded to whole vectors; the
    // padding's results are never kept.
    static constexpr int back = numTaps - 1;
    static constexpr int wholeBack = 12;
    alignas (16) float inputs[back + maxRun + 4];
    alignas (16) float halves[back + maxRun + 4];
    alignas (16) float wholes[wholeBack + maxRun + 4];

    // What the steps read and never write, for the caller to keep as a local of its own: there
    // the stores into the runs cannot be taken to change it.
    struct Constants
    {
        // The coefficients spread over four lanes; they stay in memory for the multiplies.
        alignas (16) std::array<Float4, numTaps / 2> taps;
        Float4 gain, bias, offset, norm;
    };

    Constants begin (const TapeSaturator& saturator, const float* x, int n, float driveGain, float driveBias,
                     float driveOffset, float driveNorm) noexcept;
    // The shaped values of the whole run, then the output's four samples from t.
    void shape (int n, const Constants& c) noexcept;
    Float4 output (int t, const Constants& c) const noexcept;
    void end (TapeSaturator& saturator, int n) const noexcept;
};

template <typename Machine>
float TapeSaturator::processSample (float x, const Machine& machine)
{
    position = (position - 1) & (historySize - 1);

    const float h = 2.0f * convolve (input, x);
    const float a = input[(size_t) (position + 11)];
    push (input, x);

    // Both shaper inputs through one four-lane tanh: the same values as two scalar calls.
    const float gain = machine.driveGain, bias = machine.driveBias, offset = machine.driveOffset, norm = machine.driveNorm;
    const tape_math::Float4 shaped = tape_math::tanh (tape_math::Float4 { h * gain + bias, a * gain + bias, 0.0f, 0.0f });
    const float half = (shaped[0] - offset) * norm;
    shapedWhole[(size_t) position] = (shaped[1] - offset) * norm;

    const float y = convolve (shapedHalf, half) + 0.5f * shapedWhole[(size_t) ((position + 12) & (historySize - 1))];
    push (shapedHalf, half);
    return y;
}
