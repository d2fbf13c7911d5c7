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

void TapeSaturator::processRun (const float* x, float* y, int n, float driveGain, float driveBias, float driveOffset,
                                float driveNorm) noexcept
{
    using tape_vectors::load;
    using tape_vectors::store;

    // Each stage's values in time order, the history first: [back + t] is sample t of the run,
    // [back - m] the value m samples before it. The runs are padded to whole vectors; the padding's
    // results are never kept.
    constexpr int back = numTaps - 1;
    constexpr int wholeBack = 12;
    alignas (16) float inputs[back + maxRun + 4];
    alignas (16) float halves[back + maxRun + 4];
    alignas (16) float wholes[wholeBack + maxRun + 4];

    // Before the run the newest value sits at [position], the one m back at [position + m - 1].
    for (int m = 1; m <= back; ++m)
    {
        inputs[back - m] = input[(size_t) (position + m - 1)];
        halves[back - m] = shapedHalf[(size_t) (position + m - 1)];
    }
    for (int m = 1; m <= wholeBack; ++m)
        wholes[wholeBack - m] = shapedWhole[(size_t) ((position + m - 1) & (historySize - 1))];
    std::copy (x, x + n, inputs + back);
    const int padded = (n + 3) & ~3;
    std::fill (inputs + back + n, inputs + back + padded, 0.0f);

    const tape_math::Float4 gain = tape_math::Float4 {} + driveGain, bias = tape_math::Float4 {} + driveBias;
    // The coefficients spread over four lanes once per run; they stay in memory for the multiplies.
    alignas (16) std::array<tape_math::Float4, numTaps / 2> taps;
    for (int k = 0; k < numTaps / 2; ++k)
        taps[(size_t) k] = tape_math::Float4 {} + coefficients[(size_t) k];
    // Each window's loads are taken fresh: carried from one window to the next (the next one
    // overlaps it) they would not fit in the registers and go through the stack instead.
    const auto windowAt = [] (const float* p) {
        asm ("" : "+r"(p));
        return p;
    };
    for (int t = 0; t < padded; t += 4)
    {
        const float* now = windowAt (inputs + back + t);
        const tape_math::Float4 h = 2.0f * tape_vectors::halfBandSum (taps, [&] (int k) { return load (now - k); });
        const tape_math::Float4 a = load (now - 11);
        const tape_math::Float4 shapedH = tape_math::tanh (h * gain + bias);
        const tape_math::Float4 shapedA = tape_math::tanh (a * gain + bias);
        store (halves + back + t, (shapedH - driveOffset) * driveNorm);
        store (wholes + wholeBack + t, (shapedA - driveOffset) * driveNorm);
    }
    const auto output = [&] (int t) {
        const float* now = windowAt (halves + back + t);
        const tape_math::Float4 sum = tape_vectors::halfBandSum (taps, [&] (int k) { return load (now - k); });
        return sum + 0.5f * load (wholes + t);
    };
    int t = 0;
    for (; t + 4 <= n; t += 4)
        store (y + t, output (t));
    if (t < n)
    {
        const tape_math::Float4 out = output (t);
        for (int l = 0; t + l < n; ++l)
            y[t + l] = out[l];
    }

    // The histories as processSample leaves them: the run's last values, newest at the new position.
    const int newPosition = (position - n) & (historySize - 1);
    for (t = std::max (0, n - historySize); t < n; ++t)
    {
        const auto slot = (size_t) ((newPosition + n - 1 - t) & (historySize - 1));
        input[slot] = input[slot + historySize] = inputs[back + t];
        shapedHalf[slot] = shapedHalf[slot + historySize] = halves[back + t];
        shapedWhole[slot] = wholes[wholeBack + t];
    }
    position = newPosition;
}
