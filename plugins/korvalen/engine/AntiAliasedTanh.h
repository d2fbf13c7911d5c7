#pragma once

#include <cmath>

namespace krvn::dsp
{

// First-order antiderivative tanh, in double: the difference quotient of log cosh stays
// accurate only with the extra precision.
struct AntiAliasedTanh
{
    double x1 = 0.0;
    double logCoshX1 = logCosh (0.0); // kept from the previous sample: one log cosh per call

    static double logCosh (double u) noexcept
    {
        const double a = std::abs (u);
        return a + std::log1p (std::exp (-2.0 * a)) - 0.6931471805599453;
    }

    float process (float input) noexcept
    {
        const double x = input;
        const double diff = x - x1;
        const double logCoshX = logCosh (x);
        double y;
        if (std::abs (diff) < 1.0e-5)
            y = std::tanh ((x + x1) * 0.5);
        else
            y = (logCoshX - logCoshX1) / diff;
        x1 = x;
        logCoshX1 = logCoshX;
        return static_cast<float> (y);
    }

    void clear() noexcept
    {
        x1 = 0.0;
        logCoshX1 = logCosh (0.0);
    }
};

} // namespace krvn::dsp
