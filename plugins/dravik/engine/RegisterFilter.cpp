/*
 * Works out the low-pass coefficients ahead, so that RegisterFilter::process only multiplies, adds
 * and subtracts.
 */
#include "plugins/dravik/engine/RegisterFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dravik::dsp
{
RegisterCoefficients designRegisterLowPass (double cutoffHz, double k, double sampleRate) noexcept
{
    const double fc = std::min (cutoffHz, 0.45 * sampleRate);
    const double g = std::tan (std::numbers::pi * fc / sampleRate);
    // Solves the feedback loop within one sample; positive g and k keep the divisor above 1.
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    const double a3 = g * a2;
    return { (float) g, (float) k, (float) a1, (float) a2, (float) a3 };
}
} // namespace dravik::dsp
