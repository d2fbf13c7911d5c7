/*
 * Works out filter coefficients in double from a sample rate, a frequency and a shape. The biquad
 * designs hand their raw terms to one helper, which divides by a0 and narrows to the filter's
 * sample type; the crossover reuses the low-pass and high-pass designs. The one-pole functions
 * return a smoothing coefficient instead.
 */
#include "plugins/korvalen/engine/dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace krvn::dsp
{
namespace
{
template <typename Sample>
void store (BiquadOf<Sample>& bq, double b0, double b1, double b2, double a0, double a1, double a2)
{
    bq.b0 = static_cast<Sample> (b0 / a0);
    bq.b1 = static_cast<Sample> (b1 / a0);
    bq.b2 = static_cast<Sample> (b2 / a0);
    bq.a1 = static_cast<Sample> (a1 / a0);
    bq.a2 = static_cast<Sample> (a2 / a0);
}

template <typename Filter>
void designHighPass (Filter& bq, double fs, double frequency, double q)
{
    const double w = twoPi * frequency / fs;
    const double cw = std::cos (w), alpha = std::sin (w) / (2.0 * q);
    store (bq, (1.0 + cw) * 0.5, -(1.0 + cw), (1.0 + cw) * 0.5, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
}
} // namespace

void makeLowPass (Biquad& bq, double fs, double frequency, double q)
{
    // The cap keeps w below pi, where the sine and so alpha stay positive for a positive q: at 48
    // kHz, 30 kHz becomes 21.6 kHz.
    const double w = twoPi * std::min (0.45 * fs, frequency) / fs;
    const double cw = std::cos (w), alpha = std::sin (w) / (2.0 * q);
    store (bq, (1.0 - cw) * 0.5, 1.0 - cw, (1.0 - cw) * 0.5, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
}

void makeHighPass (Biquad& bq, double fs, double frequency, double q) { designHighPass (bq, fs, frequency, q); }

void makeHighPass (PreciseBiquad& bq, double fs, double frequency, double q) { designHighPass (bq, fs, frequency, q); }

void makePeaking (Biquad& bq, double fs, double frequency, double q, double gainDb)
{
    // Half the gain in dB, since the centre gain is a squared: 12 dB gives a = 1.995 and 3.98 at
    // the centre.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w = twoPi * std::min (0.45 * fs, frequency) / fs;
    const double cw = std::cos (w), alpha = std::sin (w) / (2.0 * q);
    store (bq, 1.0 + alpha * a, -2.0 * cw, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cw, 1.0 - alpha / a);
}

void makeCrossover (Biquad (&biquads)[4], double fs, double frequency)
{
    constexpr double butterworthQ = 1.0 / 1.41421356;
    makeLowPass (biquads[0], fs, std::min (frequency, 0.45 * fs), butterworthQ);
    makeLowPass (biquads[1], fs, std::min (frequency, 0.45 * fs), butterworthQ);
    makeHighPass (biquads[2], fs, frequency, butterworthQ);
    makeHighPass (biquads[3], fs, frequency, butterworthQ);
}

void makeShelfPair (Biquad& bq, double fs, double frequency, double boost, int variant)
{
    const double w = twoPi * frequency;
    // Prewarping: this k makes the bilinear transform land exactly on the requested frequency.
    const double k = w / std::tan (w / (2.0 * fs));
    // H(s) = (ns s + n0) / (ds s + d0)
    const double ns = variant == 0 ? 1.0 + boost : 1.0;
    const double ds = variant == 0 ? 1.0 : 1.0 + boost;
    const double n0 = w, d0 = w;
    // Gain is 1 at DC and ns / ds at Nyquist: boost 1 gives 2 or 0.5.
    store (bq, ns * k + n0, n0 - ns * k, 0.0, ds * k + d0, d0 - ds * k, 0.0);
}

double onePoleCoefficient (double fs, double frequency)
{
    return 1.0 - std::exp (-twoPi * std::min (0.49 * fs, frequency) / fs);
}

double timeCoefficient (double fs, double seconds)
{
    return 1.0 - std::exp (-1.0 / (seconds * fs));
}

double blockTimeCoefficient (int count, double fs, double seconds)
{
    // Equals count steps of timeCoefficient towards a constant target, 1 - (1 - c)^count.
    return 1.0 - std::exp (-static_cast<double> (count) / (seconds * fs));
}

} // namespace krvn::dsp
