#pragma once

#include "shared/tape/Biquad.h"

// Designs of the strip's filters, on the tape core's cookbook forms (computed in double,
// stored as float). They set coefficients only: the section's state is kept, so a stage can
// move its corner while audio runs through it.

// Low-pass; the corner is limited to 0.45 x sampleRate.
void designLowPass (Biquad& section, double sampleRate, double frequency, double q);

// High-pass; the corner is used as given.
void designHighPass (Biquad& section, double sampleRate, double frequency, double q);

// Shelves of slope 1 and a peaking bell; gains in dB, frequencies used as given.
void designLowShelf (Biquad& section, double sampleRate, double frequency, double gainDb);
void designHighShelf (Biquad& section, double sampleRate, double frequency, double gainDb);
void designPeak (Biquad& section, double sampleRate, double frequency, double q, double gainDb);

// b0 1, everything else 0.
void designPassThrough (Biquad& section);
