#include "shared/tape/TapeSaturator.h"

#include "shared/tape/TapeMachine.h"
#include "shared/tape/TapeMath.h"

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
    index = 0;
}

namespace
{
// Sum of coefficient k times the value k slots back; the window holds slots 23 back to 0 back in
// ascending order, which the symmetric coefficients make the same sum. Folded on the symmetry and
// split over four partial sums, so the adds do not wait on each other.
float convolve (const std::array<float, TapeSaturator::numTaps>& coefficients, const float* window)
{
    constexpr int last = TapeSaturator::numTaps - 1;
    float sum[4] = {};
    for (int j = 0; j < TapeSaturator::numTaps / 2; j += 4)
        for (int lane = 0; lane < 4; ++lane)
            sum[lane] += coefficients[(size_t) (j + lane)] * (window[j + lane] + window[last - j - lane]);
    return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}
} // namespace

float TapeSaturator::processSample (float x, const TapeMachine& machine)
{
    index = (index + 1) & 31;
    input[(size_t) index] = input[(size_t) index + 32] = x;

    const float h = 2.0f * convolve (coefficients, input.data() + index + 9);
    const float a = input[(size_t) index + 32 - 11];

    const auto shape = [&machine] (float v) {
        return (tape_math::tanh (v * machine.driveGain + machine.driveBias) - machine.driveOffset) * machine.driveNorm;
    };
    shapedHalf[(size_t) index] = shapedHalf[(size_t) index + 32] = shape (h);
    shapedWhole[(size_t) index] = shapedWhole[(size_t) index + 32] = shape (a);

    return convolve (coefficients, shapedHalf.data() + index + 9) + 0.5f * shapedWhole[(size_t) index + 32 - 12];
}
