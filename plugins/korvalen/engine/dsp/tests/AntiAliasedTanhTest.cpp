#include "plugins/korvalen/engine/dsp/AntiAliasedTanh.h"
#include "plugins/korvalen/engine/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using namespace krvn::dsp;
using krvn::dsp::testing::bitsOf;

namespace
{
float floatOf (std::uint32_t b)
{
    float x;
    std::memcpy (&x, &b, sizeof x);
    return x;
}

double laneLogCosh (float u)
{
    return _mm_cvtsd_f64 (logcosh::lanes (_mm_set1_pd (static_cast<double> (u))));
}

struct Signal
{
    const char* name;
    std::function<float (int, int)> sample; // (index, channel)
};

float pseudoNoise (int i, int channel)
{
    std::uint32_t h = static_cast<std::uint32_t> (i) * 2654435761u + static_cast<std::uint32_t> (channel) * 40503u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return static_cast<float> (h >> 8) / 8388608.0f - 1.0f;
}

// The true value of the shaper for one sample, worked in long double: the tanh of the midpoint
// where the input barely moves, otherwise the difference quotient of log cosh.
long double trueShaper (double x, double previous)
{
    const auto logCosh = [] (long double u) {
        const long double a = std::abs (u);
        return a + std::log1p (std::exp (-2.0L * a)) - 0.693147180559945309417232121458176568L;
    };
    if (std::abs (x - previous) < 1.0e-5)
        return std::tanh ((static_cast<long double> (x) + previous) * 0.5L);
    return (logCosh (x) - logCosh (previous)) / (static_cast<long double> (x) - previous);
}

// How far a shaper worked in double may lie from the true value: the float it rounds to, and the
// error of each log cosh (a few units of 2^-52 of |u| + 1, for the library as for the lanes)
// divided by the step.
double allowedError (double x, double previous, long double truth)
{
    const float rounded = static_cast<float> (truth);
    const double unit = std::nextafter (std::abs (rounded), std::numeric_limits<float>::infinity()) - std::abs (rounded);
    const double step = std::abs (x - previous);
    if (step < 1.0e-5)
        return unit;
    return unit + 16.0 * 0x1p-52 * (std::abs (x) + std::abs (previous) + 2.0) / step;
}
} // namespace

// The stereo shaper is as accurate as the library shaper whatever the input does: loud and quiet
// noise, sweeps, held values (the tanh branch), steps just past the steady threshold (where the
// quotient is most sensitive), signed zeros and inputs far into the flat part of the curve. Both
// stay within the error their log cosh allows of the true value, and the pair mostly gives the
// library shaper's very floats.
TEST (KorvalenAntiAliasedTanhPair, IsAsAccurateAsTheLibraryShaper)
{
    const std::vector<Signal> signals {
        { "noise 0.003", [] (int i, int c) { return 0.003f * pseudoNoise (i, c); } },
        { "noise 0.1", [] (int i, int c) { return 0.1f * pseudoNoise (i, c); } },
        { "noise 1", [] (int i, int c) { return pseudoNoise (i, c); } },
        { "noise 8", [] (int i, int c) { return 8.0f * pseudoNoise (i, c); } },
        { "noise 60", [] (int i, int c) { return 60.0f * pseudoNoise (i, c); } },
        { "sweep", [] (int i, int c) { return 3.0f * static_cast<float> (std::sin (1.0e-6 * i * i + c)); } },
        { "held then stepped", [] (int i, int c) { return (i / 97) % 2 == 0 ? 0.4f + 0.1f * c : -0.7f; } },
        { "creeping", [] (int i, int c) { return -0.5f + static_cast<float> (i) * (c == 0 ? 1.2e-5f : 9.0e-6f); } },
        { "signed zeros", [] (int i, int c) { return (i + c) % 3 == 0 ? -0.0f : ((i % 5) == 0 ? 0.0f : 1.0e-7f * pseudoNoise (i, c)); } },
        { "huge", [] (int i, int c) { return 1.0e4f * pseudoNoise (i, c) + (c == 0 ? 25.0f : -25.0f); } },
    };

    for (const auto& signal : signals)
    {
        AntiAliasedTanh left, right;
        AntiAliasedTanhPair pair;
        double worstPair = 0.0, worstLibrary = 0.0;
        int differing = 0, count = 0;
        double previous[2] = { 0.0, 0.0 };
        for (int i = 0; i < 200000; ++i)
        {
            if (i == 150000)
            {
                left.clear();
                right.clear();
                pair.clear();
                previous[0] = previous[1] = 0.0;
            }
            const float in[2] = { signal.sample (i, 0), signal.sample (i, 1) };
            float out[2] = { in[0], in[1] };
            pair.process (out[0], out[1]);
            const float library[2] = { left.process (in[0]), right.process (in[1]) };
            for (int c = 0; c < 2; ++c)
            {
                const long double truth = trueShaper (in[c], previous[c]);
                const double allowed = allowedError (in[c], previous[c], truth);
                worstPair = std::max (worstPair, static_cast<double> (std::abs (out[c] - truth)) / allowed);
                worstLibrary = std::max (worstLibrary, static_cast<double> (std::abs (library[c] - truth)) / allowed);
                differing += bitsOf (out[c]) != bitsOf (library[c]) ? 1 : 0;
                ++count;
                previous[c] = in[c];
            }
        }
        EXPECT_LE (worstPair, 1.0) << signal.name;
        EXPECT_LE (worstLibrary, 1.0) << signal.name;
        EXPECT_LT (differing, count / 100) << signal.name;
    }
}

// The lanes' log cosh stays within a small part of the error the stereo shaper's test allows each
// log cosh, from the library form, over every 997th float from 0 up to 1e4 and the same below zero.
TEST (KorvalenAntiAliasedTanhPair, LaneLogCoshStaysCloseToTheLibrary)
{
    const std::uint32_t top = bitsOf (1.0e4f);
    double worst = 0.0;
    for (std::uint32_t b = 0; b <= top; b += 997)
    {
        for (const float u : { floatOf (b), -floatOf (b) })
        {
            const double error = std::abs (laneLogCosh (u) - AntiAliasedTanh::logCosh (u));
            worst = std::max (worst, error / ((std::abs (static_cast<double> (u)) + 1.0) * 0x1p-52));
        }
    }
    // In units of (|u| + 1) 2^-52; the shaper's test allows 16.
    EXPECT_LT (worst, 2.0);
    EXPECT_EQ (laneLogCosh (0.0f), 0.0);
}

// The table's series must hold the same reach of the library form as the lanes above, both over
// spread floats and where each series is stretched furthest, halfway between its point and the
// next, and past the table's end.
TEST (KorvalenAntiAliasedTanhPair, SeriesLogCoshStaysCloseToTheLibrary)
{
    const auto seriesLogCosh = [] (double u) { return _mm_cvtsd_f64 (logcosh::fromSeries (_mm_set1_pd (u))); };
    const auto error = [&] (double u) {
        return std::abs (seriesLogCosh (u) - AntiAliasedTanh::logCosh (u)) / ((std::abs (u) + 1.0) * 0x1p-52);
    };
    double worst = 0.0;
    const std::uint32_t top = bitsOf (1.0e4f);
    for (std::uint32_t b = 0; b <= top; b += 997)
        for (const float u : { floatOf (b), -floatOf (b) })
            worst = std::max (worst, error (u));
    for (int i = 0; i < 20 * 64 + 64; ++i)
        for (const double u : { (i + 0.5) / 64.0, -(i + 0.5) / 64.0, std::nextafter ((i + 0.5) / 64.0, 0.0) })
            worst = std::max (worst, error (u));
    EXPECT_LT (worst, 2.0);
    EXPECT_EQ (seriesLogCosh (0.0), 0.0);
    EXPECT_EQ (seriesLogCosh (-0.0), 0.0);
}
