#include "plugins/korvalen/engine/rotor/TubePreamp.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using krvn::dsp::TubePreamp;

namespace
{
// Doubles as integers in the order of their values, so a difference counts units in the last place.
std::int64_t orderOf (double x)
{
    const auto bits = std::bit_cast<std::int64_t> (x);
    return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
}

bool sameBits (const TubePreamp::Curve& a, const TubePreamp::Curve& b)
{
    return std::bit_cast<std::uint32_t> (a.inputGain) == std::bit_cast<std::uint32_t> (b.inputGain)
           && std::bit_cast<std::uint32_t> (a.outputGain) == std::bit_cast<std::uint32_t> (b.outputGain)
           && std::bit_cast<std::uint32_t> (a.makeUp) == std::bit_cast<std::uint32_t> (b.makeUp);
}
} // namespace

TEST (KorvalenTubeCurve, OwnTanhIsWithinAFewUnitsOfTheLibrary)
{
    std::vector<double> xs;
    // Densely over what the curve asks for (the inner argument reaches about 3.1), both signs.
    for (int i = 0; i <= 400000; ++i)
        xs.push_back (-6.5 + 13.0 * i / 400000.0);
    // Small sizes, where e^(-2 x) - 1 would cancel, and the ends of the table's steps.
    for (int e = -70; e <= 0; ++e)
        for (double m : { 1.0, 1.0000000000000002, 1.2345678901234567, 1.5, 1.9999999999999998 })
            for (double s : { 1.0, -1.0 })
                xs.push_back (s * std::ldexp (m, e));
    for (int k = 1; k <= 64 * 20; ++k)
        for (double d : { -1.0e-15, 0.0, 1.0e-15 })
            xs.push_back (k * 0.6931471805599453 / 128.0 + d);

    std::vector<double> ys (xs);
    TubePreamp::curveTanhs (ys.data(), static_cast<int> (ys.size()));
    std::int64_t worst = 0;
    double worstAt = 0.0;
    for (size_t i = 0; i < xs.size(); ++i)
    {
        const auto units = std::abs (orderOf (ys[i]) - orderOf (std::tanh (xs[i])));
        if (units > worst)
        {
            worst = units;
            worstAt = xs[i];
        }
    }
    EXPECT_LE (worst, 4) << "at " << worstAt;
}

TEST (KorvalenTubeCurve, OwnTanhKeepsTheEdges)
{
    struct Case
    {
        double x, expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = { { 0.0, 0.0 }, { -0.0, -0.0 }, { 25.0, 1.0 }, { -25.0, -1.0 }, { 1.0e300, 1.0 },
                           { -inf, -1.0 }, { inf, 1.0 }, { 4.9e-324, 4.9e-324 } };
    for (const auto& c : cases)
    {
        double y = c.x;
        TubePreamp::curveTanhs (&y, 1);
        EXPECT_EQ (std::bit_cast<std::uint64_t> (y), std::bit_cast<std::uint64_t> (c.expected)) << "tanh " << c.x;
    }
    double y = nan;
    TubePreamp::curveTanhs (&y, 1);
    EXPECT_TRUE (std::isnan (y));
}

TEST (KorvalenTubeCurve, CurveIsTheLibrarysToTheBit)
{
    std::vector<float> drives = { 0.0f, -0.0f, 1.0f, std::nextafter (1.0f, 2.0f), std::nextafter (0.0f, 1.0f),
                                  std::numeric_limits<float>::min(), -1.0e-30f, -1.0f, 2.0f, 1.0e30f,
                                  std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN() };
    // Every drive in [0, 1] by steps of a few thousand units, and every one next to both ends.
    const auto one = std::bit_cast<std::uint32_t> (1.0f);
    for (std::uint32_t b = 0; b <= one; b += 3001)
        drives.push_back (std::bit_cast<float> (b));
    for (std::uint32_t b = 0; b < 2000; ++b)
    {
        drives.push_back (std::bit_cast<float> (b));
        drives.push_back (std::bit_cast<float> (one - b));
    }

    int fallbacks = 0;
    for (float drive : drives)
    {
        const auto expected = TubePreamp::computeCurveWithLibrary (drive);
        const auto curve = TubePreamp::computeCurve (drive);
        if (std::isnan (drive))
            EXPECT_TRUE (std::isnan (curve.makeUp));
        else
            EXPECT_TRUE (sameBits (curve, expected)) << "drive " << drive << ": make-up " << curve.makeUp << " against " << expected.makeUp;
        if (! TubePreamp::computeCurveWithOwnTanh (drive).has_value())
            ++fallbacks;
    }
    // The library is asked only where the make-up lies within a hair of a float's rounding edge.
    EXPECT_LE (fallbacks, static_cast<int> (drives.size()) / 1000 + 1);
}
