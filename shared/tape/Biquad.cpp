/*
 * Turns a frequency, a Q and, for the peak, a gain into filter coefficients. Each design works out
 * its six terms in double, and normalise divides them by a0 before narrowing to float. Arguments
 * are not checked: sampleRate and q must not be 0.
 */
#include "shared/tape/Biquad.h"

#include <cmath>
#include <numbers>

namespace
{
BiquadCoefficients normalise (double b0, double b1, double b2, double a0, double a1, double a2)
{
    BiquadCoefficients c;
    c.b0 = static_cast<float> (b0 / a0);
    c.b1 = static_cast<float> (b1 / a0);
    c.b2 = static_cast<float> (b2 / a0);
    c.a1 = static_cast<float> (a1 / a0);
    c.a2 = static_cast<float> (a2 / a0);
    return c;
}
} // namespace

BiquadCoefficients designRbjLowPass (double sampleRate, double frequency, double q)
{
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);
    return normalise ((1.0 - cosW) * 0.5, 1.0 - cosW, (1.0 - cosW) * 0.5, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
}

BiquadCoefficients designRbjHighPass (double sampleRate, double frequency, double q)
{
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);
    return normalise ((1.0 + cosW) * 0.5, -(1.0 + cosW), (1.0 + cosW) * 0.5, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
}

BiquadCoefficients designRbjPeak (double sampleRate, double frequency, double q, double gainDb)
{
    // The divisor is 40 because a acts twice, multiplying in the numerator and dividing in the
    // denominator: 20 dB gives a = 3.162, and the gain at the centre is a squared, 10.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);
    return normalise (1.0 + alpha * a, -2.0 * cosW, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cosW, 1.0 - alpha / a);
}
