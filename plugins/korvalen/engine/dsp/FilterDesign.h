#pragma once

#include "plugins/korvalen/engine/dsp/Biquad.h"

namespace krvn::dsp
{

constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;

// Coefficient design only; the states of the biquads are left alone.
void makeLowPass (Biquad& biquad, double sampleRate, double frequency, double q);
void makeHighPass (Biquad& biquad, double sampleRate, double frequency, double q);
void makeHighPass (PreciseBiquad& biquad, double sampleRate, double frequency, double q);
void makePeaking (Biquad& biquad, double sampleRate, double frequency, double q, double gainDb);

// Fourth-order Linkwitz-Riley: [0], [1] low-pass, [2], [3] high-pass.
void makeCrossover (Biquad (&biquads)[4], double sampleRate, double frequency);

// First-order shelf by the prewarped bilinear transform. Variant 0 boosts the treble by
// (1 + boost), variant 1 is its exact inverse.
void makeShelfPair (Biquad& biquad, double sampleRate, double frequency, double boost, int variant);

// One-pole coefficients: y += (x - y) c.
double onePoleCoefficient (double sampleRate, double frequency);
double timeCoefficient (double sampleRate, double seconds);
double blockTimeCoefficient (int count, double sampleRate, double seconds);

} // namespace krvn::dsp
