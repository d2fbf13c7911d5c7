#include "plugins/korvalen/engine/dsp/SlowSines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using krvn::dsp::slowSineAndCosine;
using krvn::dsp::slowSines;

namespace
{
struct AngleRange
{
    const char* name;
    double from, to;
};

// Where the modules' angles lie: a turn or two of a phase, the song clock's first seconds and its
// hours, both signs, and past the series' reach, where the library must answer to the bit.
const AngleRange angleRanges[] = {
    { "a turn", 0.0, 6.283185307179586 },
    { "a turn below zero", -6.283185307179586, 0.0 },
    { "the first minute of a 9 Hz flutter", 0.0, 3600.0 },
    { "an hour of a 9 Hz flutter", 2.0e5, 2.2e5 },
    { "just inside the reach", 0x1p20 - 50.0, 0x1p20 },
    { "past the reach", 0x1p20, 0x1p24 },
};

std::vector<double> anglesIn (const AngleRange& range, int count)
{
    std::vector<double> angles;
    std::uint32_t seed = 12345u;
    for (int k = 0; k < count; ++k)
    {
        seed = seed * 1664525u + 1013904223u;
        angles.push_back (range.from + (range.to - range.from) * std::ldexp (static_cast<double> (seed), -32));
    }
    // The quarter turns themselves and their neighbours, where the reduction changes quadrant.
    for (int k = -8; k <= 8; ++k)
    {
        const double quarter = k * 1.5707963267948966;
        for (const double a : { quarter, std::nextafter (quarter, -1.0e9), std::nextafter (quarter, 1.0e9) })
            if (a >= range.from && a <= range.to)
                angles.push_back (a);
    }
    return angles;
}
} // namespace

// Within about 1e-16 of the library's sines, as the library is of the true sine: a modulation's
// sine may replace it; beyond the series' reach the library's own value. An odd count leaves no
// lane out.
TEST (KorvalenSlowSines, SinesAndCosinesAreTheLibrarysToItsOwnAccuracy)
{
    constexpr double tolerance = 4.0e-16;
    for (const auto& range : angleRanges)
    {
        SCOPED_TRACE (range.name);
        const bool pastReach = range.from >= krvn::dsp::slowSineRange;
        const auto angles = anglesIn (range, 4001);
        std::vector<double> sines (angles.size());
        slowSines (angles.data(), sines.data(), static_cast<int> (angles.size()));
        int far = 0;
        for (size_t i = 0; i < angles.size(); ++i)
        {
            double sine = 0.0, cosine = 0.0;
            slowSineAndCosine (angles[i], sine, cosine);
            const double expectedSine = std::sin (angles[i]), expectedCosine = std::cos (angles[i]);
            if (pastReach)
            {
                far += sines[i] != expectedSine || sine != expectedSine || cosine != expectedCosine ? 1 : 0;
                continue;
            }
            far += std::abs (sines[i] - expectedSine) > tolerance ? 1 : 0;
            far += std::abs (sine - expectedSine) > tolerance ? 1 : 0;
            far += std::abs (cosine - expectedCosine) > tolerance ? 1 : 0;
        }
        EXPECT_EQ (far, 0);
    }
}

TEST (KorvalenSlowSines, ExactAtZeroAndNotANumberStaysSo)
{
    const double angles[3] = { 0.0, std::numeric_limits<double>::quiet_NaN(), 1.0 };
    double sines[3];
    slowSines (angles, sines, 3);
    EXPECT_EQ (sines[0], 0.0);
    EXPECT_TRUE (std::isnan (sines[1]));
    EXPECT_NEAR (sines[2], 0.8414709848078965, 1.0e-16);
    double sine = 1.0, cosine = 0.0;
    slowSineAndCosine (0.0, sine, cosine);
    EXPECT_EQ (sine, 0.0);
    EXPECT_EQ (cosine, 1.0);
}
