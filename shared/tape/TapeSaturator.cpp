/*
 * Builds the half-band coefficients and runs the drive shaper over a run of samples. processRun
 * unrolls the backward circular histories into the forward arrays of a Stages, shapes the run,
 * takes the output in fours and folds the newest values back into the histories. The saturator's
 * position moves only in end, so begin has to read the histories before it.
 */
#include "shared/tape/TapeSaturator.h"

#include "shared/tape/TapeVectors.h"

#include <algorithm>
#include <cmath>

const std::array<double, TapeSaturator::numTaps>& TapeSaturator::prototype()
{
    static const std::array<double, numTaps> table = [] {
        const double half[12] = { -8.208787e-5, 3.9051098e-4, -1.070852e-3, 2.3474055e-3, -4.5132246e-3, 7.952764e-3,
                                  -1.3204806e-2, 2.1137267e-2, -3.3461817e-2, 5.4532766e-2, -0.100391895, 0.3163648 };
        std::array<double, numTaps> t {};
        for (int i = 0; i < 12; ++i)
        {
            // The mirrored copy gives t[23 - i] the value of t[i], the symmetry convolve needs to
            // share one multiply between both ends of its window.
            t[(size_t) i] = static_cast<double> (static_cast<float> (half[i]));
            t[(size_t) (numTaps - 1 - i)] = t[(size_t) i];
        }
        return t;
    }();
    return table;
}

TapeSaturator::TapeSaturator()
{
    const auto& table = prototype();
    double sum = 0.0;
    for (double v : table)
        sum += v;
    // With a sum of 0.5, the doubled convolution in processSample passes a constant input at a
    // gain of 1.
    for (int k = 0; k < numTaps; ++k)
        coefficients[(size_t) k] = static_cast<float> (table[(size_t) k] * 0.5 / sum);
}

void TapeSaturator::reset()
{
    input.fill (0.0f);
    shapedHalf.fill (0.0f);
    shapedWhole.fill (0.0f);
    position = 0;
}

TapeSaturator::Stages::Constants TapeSaturator::Stages::begin (const TapeSaturator& saturator, const float* x, int n,
                                                               float driveGain, float driveBias, float driveOffset,
                                                               float driveNorm) noexcept
{
    // Before the run the newest value sits at [position], the one m back at [position + m - 1].
    const int position = saturator.position;
    // position is at most 31 and m at most 23, so the index peaks at 53, inside the doubled
    // 64-value histories. shapedWhole is stored once and needs the mask.
    for (int m = 1; m <= back; ++m)
    {
        inputs[back - m] = saturator.input[(size_t) (position + m - 1)];
        halves[back - m] = saturator.shapedHalf[(size_t) (position + m - 1)];
    }
    for (int m = 1; m <= wholeBack; ++m)
        wholes[wholeBack - m] = saturator.shapedWhole[(size_t) ((position + m - 1) & (historySize - 1))];
    std::copy (x, x + n, inputs + back);
    // n rounded up to a multiple of 4: a run of 5 is padded to 8 with three zeros.
    const int padded = (n + 3) & ~3;
    std::fill (inputs + back + n, inputs + back + padded, 0.0f);

    Constants c;
    for (int k = 0; k < numTaps / 2; ++k)
        c.taps[(size_t) k] = Float4 {} + saturator.coefficients[(size_t) k];
    c.gain = Float4 {} + driveGain;
    c.bias = Float4 {} + driveBias;
    c.offset = Float4 {} + driveOffset;
    c.norm = Float4 {} + driveNorm;
    return c;
}

void TapeSaturator::Stages::end (TapeSaturator& saturator, int n) const noexcept
{
    // The histories as processSample leaves them: the run's last values, newest at the new position.
    const int newPosition = (saturator.position - n) & (historySize - 1);
    // Only the last 32 samples fit, so a longer run skips its earlier ones. From position 0, a run
    // of 5 moves to position 27, with sample 4 in slot 27 and sample 0 in slot 31.
    for (int t = std::max (0, n - historySize); t < n; ++t)
    {
        const auto slot = (size_t) ((newPosition + n - 1 - t) & (historySize - 1));
        saturator.input[slot] = saturator.input[slot + historySize] = inputs[back + t];
        saturator.shapedHalf[slot] = saturator.shapedHalf[slot + historySize] = halves[back + t];
        saturator.shapedWhole[slot] = wholes[wholeBack + t];
    }
    saturator.position = newPosition;
}

void TapeSaturator::processRun (const float* x, float* y, int n, float driveGain, float driveBias, float driveOffset,
                                float driveNorm) noexcept
{
    Stages stages;
    // begin copies x before any output is stored, which is what lets y be the same array.
    const Stages::Constants c = stages.begin (*this, x, n, driveGain, driveBias, driveOffset, driveNorm);
    stages.shape (n, c);
    int t = 0;
    for (; t + 4 <= n; t += 4)
        tape_vectors::store (y + t, stages.output (t, c));
    if (t < n)
    {
        // A whole vector stored here would write up to three values past the end of y.
        const tape_math::Float4 out = stages.output (t, c);
        for (int l = 0; t + l < n; ++l)
            y[t + l] = out[l];
    }
    stages.end (*this, n);
}
