/*
 * Seeds and restarts the modulation oscillator and renders runs of its left output. prepare has to
 * come first, since it sets the sample rate and seeds the two random states that reset goes on
 * drawing from. advanceLeftRun leaves the same state behind as n calls of advance, so a caller may
 * switch between them.
 */
#include "shared/tape/TapeOscillator.h"

#include "shared/tape/TapeMath.h"
#include "shared/tape/TapeRandom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

void TapeOscillator::prepare (double newSampleRate, int seed)
{
    sampleRate = newSampleRate;
    // Clamped rates are never negative, so -1 makes the next step work out phaseStep for the new
    // sample rate.
    stepRate = -1.0f;
    phase = 0.0f;
    fromLeft = 0.0f;
    upperHalf = 0;
    shape = 0;
    previousShape = 0;
    crossfade = 1.0f;
    crossfadeStep = static_cast<float> (1.0 / (sampleRate * 0.08));
    const auto s = static_cast<std::uint32_t> (seed);
    // A xorshift state of 0 would stay 0 for good, so a product that wraps round to 0 is replaced.
    stateLeft = tape_random::nonZero (s * 747796405u + 1u);
    stateRight = tape_random::nonZero (s * 2891336453u + 7u);
    toLeft = tape_random::draw (stateLeft);
    toRight = tape_random::draw (stateRight);
    fromRight = 0.0f;
}

void TapeOscillator::reset (int newShape)
{
    crossfade = 1.0f;
    phase = 0.0f;
    fromLeft = 0.0f;
    upperHalf = 0;
    shape = previousShape = clampShape (newShape);
    toLeft = tape_random::draw (stateLeft);
    fromRight = 0.0f;
    toRight = tape_random::draw (stateRight);
}

void TapeOscillator::advanceLeftRun (float rateHz, int newShape, float spread, float* left, int n)
{
    // The settings hold through the run, so they are taken once; the state stays in registers.
    TapeOscillator now = *this;
    if (! now.beginSineRun (rateHz, newShape))
    {
        float right = 0.0f;
        for (int i = 0; i < n; ++i)
            advance (rateHz, newShape, spread, left[i], right);
        return;
    }
    // left holds the phases for now; the sine pass below turns them into values in place.
    for (int i = 0; i < n; ++i)
        left[i] = now.nextSinePhase();
    *this = now;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        tape_math::Float4 p;
        std::memcpy (&p, left + i, sizeof p);
        p = tape_math::sinTurnsOfPhase (p);
        std::memcpy (left + i, &p, sizeof p);
    }
    for (; i < n; ++i)
        left[i] = tape_math::sinTurns (left[i]);
}
