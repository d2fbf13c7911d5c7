/*
 * Produces one channel's flutter signal, repeatable from a seed. reset must run first, since the
 * steps and coefficients are 0 until it derives them from the sample rate. After that next,
 * nextRun and advanceSilently all move the same state by the same step, so they can be mixed
 * freely without disturbing the sequence.
 */
#include "shared/tape/WowFlutterLfo.h"

#include "shared/tape/TapeMath.h"
#include "shared/tape/TapeRandom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

void WowFlutterLfo::reset (std::uint32_t seed, double newSampleRate)
{
    state = tape_random::nonZero (seed);
    const std::uint32_t w1 = tape_random::step (state);
    const std::uint32_t w2 = tape_random::step (state);
    state = w2;
    // Maps -1 to 1 onto a phase in turns: -0.5 becomes 0.25.
    phaseA = (tape_random::valueOf (w1) + 1.0f) / 2.0f;
    phaseB = (tape_random::valueOf (w2) + 1.0f) / 2.0f;
    noise1 = noise2 = 0.0f;
    gain = 1.0f;
    noiseCoeff = static_cast<float> (1.0 - std::exp (-2.0 * std::numbers::pi * 14.0 / newSampleRate));
    gainCoeff = static_cast<float> (1.0 - std::exp (-2.0 * std::numbers::pi * 0.7 / newSampleRate));
    sampleRate = newSampleRate;
    stepA = static_cast<float> (7.3 / sampleRate);
    stepB = static_cast<float> (11.9 / sampleRate);
}

void WowFlutterLfo::advanceSilently()
{
    step();
}

float WowFlutterLfo::next()
{
    step();
    return valueFrom (phaseA, phaseB, noise2, gain);
}

// Each step needs the one before, so stepping stays serial, while outputs depend only on the saved
// values. More than maxRun would overrun the arrays.
void WowFlutterLfo::nextRun (float* out, int n) noexcept
{
    using tape_math::Float4;
    alignas (16) float a[maxRun], b[maxRun], noise[maxRun], g[maxRun];
    for (int i = 0; i < n; ++i)
    {
        step();
        a[i] = phaseA;
        b[i] = phaseB;
        noise[i] = noise2;
        g[i] = gain;
    }
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        Float4 pa, pb, pn, pg;
        std::memcpy (&pa, a + i, sizeof pa);
        std::memcpy (&pb, b + i, sizeof pb);
        std::memcpy (&pn, noise + i, sizeof pn);
        std::memcpy (&pg, g + i, sizeof pg);
        const Float4 v = valueFrom (pa, pb, pn, pg);
        std::memcpy (out + i, &v, sizeof v);
    }
    for (; i < n; ++i)
        out[i] = valueFrom (a[i], b[i], noise[i], g[i]);
}
