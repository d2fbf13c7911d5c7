/*
 * Turns corner, Q and dB gain into biquad coefficients and hands them to the section. The
 * low-pass, high-pass and bell use the tape core's designs, while the shelves are worked out here
 * and scaled by one shared helper. Nothing is kept between calls, so a changed rate, corner or
 * gain needs a new design.
 */
#include "plugins/orlenby/engine/FilterDesign.h"
#include "plugins/orlenby/engine/EngineMath.h"

#include <algorithm>
#include <cmath>

using orlenby_math::twoPi;

namespace
{
// Divides in double and narrows to float last; a0 must not be zero.
BiquadCoefficients normalised (double b0, double b1, double b2, double a0, double a1, double a2)
{
    BiquadCoefficients c;
    c.b0 = (float) (b0 / a0);
    c.b1 = (float) (b1 / a0);
    c.b2 = (float) (b2 / a0);
    c.a1 = (float) (a1 / a0);
    c.a2 = (float) (a2 / a0);
    return c;
}
} // namespace

void designLowPass (Biquad& s, double sampleRate, double frequency, double q)
{
    // Keeps the corner below Nyquist: at 48 kHz a request for 30 kHz becomes 21.6 kHz.
    s.setCoefficients (designRbjLowPass (sampleRate, std::min (frequency, 0.45 * sampleRate), q));
}

void designHighPass (Biquad& s, double sampleRate, double frequency, double q)
{
    s.setCoefficients (designRbjHighPass (sampleRate, frequency, q));
}

void designPeak (Biquad& s, double sampleRate, double frequency, double q, double gainDb)
{
    s.setCoefficients (designRbjPeak (sampleRate, frequency, q, gainDb));
}

void designLowShelf (Biquad& s, double sampleRate, double frequency, double gainDb)
{
    // A squared is the linear gain, reached at DC and falling to 1 at Nyquist: +6 dB gives A near
    // 1.41 and a gain near 2. At 0 dB numerator and denominator are equal.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = twoPi * frequency / sampleRate;
    const double cw = std::cos (w);
    const double twoSqrtAAlpha = std::sin (w) * std::sqrt (2.0) * std::sqrt (A); // slope 1
    s.setCoefficients (normalised (A * ((A + 1.0) - (A - 1.0) * cw + twoSqrtAAlpha),
                                   2.0 * A * ((A - 1.0) - (A + 1.0) * cw),
                                   A * ((A + 1.0) - (A - 1.0) * cw - twoSqrtAAlpha),
                                   (A + 1.0) + (A - 1.0) * cw + twoSqrtAAlpha,
                                   -2.0 * ((A - 1.0) + (A + 1.0) * cw),
                                   (A + 1.0) + (A - 1.0) * cw - twoSqrtAAlpha));
}

void designHighShelf (Biquad& s, double sampleRate, double frequency, double gainDb)
{
    // The low shelf with its cosine signs turned, so the gain is reached at Nyquist and DC keeps
    // 1.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = twoPi * frequency / sampleRate;
    const double cw = std::cos (w);
    const double twoSqrtAAlpha = std::sin (w) * std::sqrt (2.0) * std::sqrt (A); // slope 1
    s.setCoefficients (normalised (A * ((A + 1.0) + (A - 1.0) * cw + twoSqrtAAlpha),
                                   -2.0 * A * ((A - 1.0) + (A + 1.0) * cw),
                                   A * ((A + 1.0) + (A - 1.0) * cw - twoSqrtAAlpha),
                                   (A + 1.0) - (A - 1.0) * cw + twoSqrtAAlpha,
                                   2.0 * ((A - 1.0) - (A + 1.0) * cw),
                                   (A + 1.0) - (A - 1.0) * cw - twoSqrtAAlpha));
}

void designPassThrough (Biquad& s)
{
    s.setCoefficients (BiquadCoefficients {});
}
