#pragma once

namespace dravik::dsp
{
// sin y and cos y of x or of its reflection y = pi / 2 - x, whichever is at most pi / 4, for
// 0 <= x < pi / 2: both series then have their next terms below 1e-19. The half pi is split in
// two so the reflection loses nothing.
struct ReducedSineCosine
{
    double sine, cosine;
    bool reflected; // y = pi / 2 - x
};

inline ReducedSineCosine reducedSineCosine (double x) noexcept
{
    constexpr double quarterPi = 0.78539816339744830962;
    constexpr double halfPiHigh = 1.5707963267948966192;
    constexpr double halfPiLow = 6.123233995736766036e-17;
    // (-1)^n / (2n + 1)! and (-1)^n / (2n)!, from n = 8 down to n = 1.
    constexpr double sineTerms[] = { 1.0 / 355687428096000.0, -1.0 / 1307674368000.0, 1.0 / 6227020800.0, -1.0 / 39916800.0,
                                     1.0 / 362880.0,          -1.0 / 5040.0,          1.0 / 120.0,        -1.0 / 6.0 };
    constexpr double cosineTerms[] = { 1.0 / 20922789888000.0, -1.0 / 87178291200.0, 1.0 / 479001600.0, -1.0 / 3628800.0,
                                       1.0 / 40320.0,          -1.0 / 720.0,         1.0 / 24.0,        -0.5 };

    const bool reflected = x > quarterPi;
    const double y = reflected ? (halfPiHigh - x) + halfPiLow : x;
    const double y2 = y * y;
    double sineSeries = 0.0, cosineSeries = 0.0;
    for (int n = 0; n < 8; ++n)
    {
        sineSeries = sineTerms[n] + y2 * sineSeries;
        cosineSeries = cosineTerms[n] + y2 * cosineSeries;
    }
    return { y + y * y2 * sineSeries, 1.0 + y2 * cosineSeries, reflected };
}

// tan x for 0 <= x < pi / 2, within a few units in the last place of a double, in a form the
// compiler can run in lanes.
inline double tangent (double x) noexcept
{
    const auto r = reducedSineCosine (x);
    return r.reflected ? r.cosine / r.sine : r.sine / r.cosine;
}

// tan x / (1 + tan x) for 0 <= x < pi / 2, the gain of a trapezoidal one-pole stage, as
// sin x / (sin x + cos x): one division where the tangent and the ratio would take two.
inline double tangentOverOnePlusTangent (double x) noexcept
{
    const auto r = reducedSineCosine (x);
    return (r.reflected ? r.cosine : r.sine) / (r.sine + r.cosine);
}

// 2^m for |m| <= 0.7, within a unit or two in the last place of a double, in a form the compiler
// can run in lanes: the exponential's series in m ln 2, whose next term lies below 1e-18.
inline double twoToThe (double m) noexcept
{
    constexpr double ln2 = 0.69314718055994530942;
    // 1 / n! from n = 15 down to n = 2.
    constexpr double terms[] = { 1.0 / 1307674368000.0, 1.0 / 87178291200.0, 1.0 / 6227020800.0, 1.0 / 479001600.0,
                                 1.0 / 39916800.0,      1.0 / 3628800.0,     1.0 / 362880.0,     1.0 / 40320.0,
                                 1.0 / 5040.0,          1.0 / 720.0,         1.0 / 120.0,        1.0 / 24.0,
                                 1.0 / 6.0,             0.5 };
    const double z = m * ln2;
    double series = 0.0;
    for (const double term : terms)
        series = term + z * series;
    return 1.0 + z + z * z * series;
}
} // namespace dravik::dsp
