#include "shared/tape/TapeSaturator.h"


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
