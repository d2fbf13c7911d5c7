#pragma once

#include <cstring>

// Sines, tangents and powers of two for the effects' per-sample paths, worked two at a time in
// double precision and rounded once to float: the error before that rounding is about 1e-16, so
// the result is the float nearest the true value (the library's float functions are within about
// half a unit in the last place too), and sin 0 and the sine of the float nearest pi / 2 are
// exactly 0 and 1.
namespace brnx::dsp
{

using Double2 = double __attribute__ ((vector_size (16)));
using Int64x2 = long long __attribute__ ((vector_size (16)));

namespace detail
{
    // x = k pi / 2 + r with |r| <= pi / 4 (a hair more where the product rounds across a half);
    // m is k less the nearest multiple of 4 (-2 .. 2), kept in doubles, whose comparisons the
    // baseline instruction set has. |x| below 2^20.
    struct Quadrants
    {
        Double2 s, c, m; // sin r, cos r
    };

    inline Quadrants quadrants (Double2 x) noexcept
    {
        constexpr double twoOverPi = 0.63661977236758134308;
        constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
        constexpr double halfPiHigh = 1.57079632673412561417; // pi / 2 in 33 bits, so k times it is exact
        constexpr double halfPiLow = 6.07710050650619224932e-11;

        const Double2 k = (x * twoOverPi + shifter) - shifter;
        const Double2 m = k - 4.0 * ((k * 0.25 + shifter) - shifter);
        const Double2 r = (x - k * halfPiHigh) - k * halfPiLow;
        const Double2 r2 = r * r;

        // Taylor series to r^15 and r^16: the first term left out is below 5e-17 at pi / 4.
        const Double2 s = r + r * r2 * (-1.0 / 6.0 + r2 * (1.0 / 120.0 + r2 * (-1.0 / 5040.0 + r2 * (1.0 / 362880.0
                        + r2 * (-1.0 / 39916800.0 + r2 * (1.0 / 6227020800.0 + r2 * (-1.0 / 1307674368000.0)))))));
        const Double2 c = 1.0 + r2 * (-0.5 + r2 * (1.0 / 24.0 + r2 * (-1.0 / 720.0 + r2 * (1.0 / 40320.0
                        + r2 * (-1.0 / 3628800.0 + r2 * (1.0 / 479001600.0 + r2 * (-1.0 / 87178291200.0
                        + r2 * (1.0 / 20922789888000.0))))))));
        return { s, c, m };
    }
} // namespace detail

// sin (x) for |x| below 2^20. x = k pi + r with |r| <= pi / 2, so one odd series serves every
// lane and only k's parity picks the sign; the series runs to r^21 (the first term left out is
// below 2e-18 at pi / 2).
inline Double2 sinOfDoubles (Double2 x) noexcept
{
    constexpr double oneOverPi = 0.31830988618379067154;
    constexpr double shifter = 6755399441055744.0;
    constexpr double piHigh = 3.14159265346825122834; // pi in 33 bits, so k times it is exact
    constexpr double piLow = 1.21542010130123844986e-10;

    const Double2 k = (x * oneOverPi + shifter) - shifter;
    const Double2 odd = k - 2.0 * ((k * 0.5 + shifter) - shifter); // -1, 0 or 1
    const Double2 r = (x - k * piHigh) - k * piLow;
    const Double2 r2 = r * r;
    const Double2 s = r + r * r2 * (-1.0 / 6.0 + r2 * (1.0 / 120.0 + r2 * (-1.0 / 5040.0 + r2 * (1.0 / 362880.0
                    + r2 * (-1.0 / 39916800.0 + r2 * (1.0 / 6227020800.0 + r2 * (-1.0 / 1307674368000.0
                    + r2 * (1.0 / 355687428096000.0 + r2 * (-1.0 / 121645100408832000.0
                    + r2 * (1.0 / 51090942171709440000.0))))))))));
    const Int64x2 negative = odd * odd == 1.0;
    return negative ? -s : s;
}

// tan (x) for |x| below 2^20: sin r / cos r, or -cos r / sin r a quarter turn on.
inline Double2 tanOfDoubles (Double2 x) noexcept
{
    const auto q = detail::quadrants (x);
    const Int64x2 odd = q.m * q.m == 1.0;
    // The quotient picked before dividing: one division for both kinds of lane.
    return (odd ? -q.c : q.s) / (odd ? q.s : q.c);
}

// cos (x) and sin (x) of two angles from one reduction, |x| below 2^20: an odd quarter turn swaps
// the two series, and the signs follow the quadrant.
inline void cosinesAndSines (Double2 x, Double2& cosine, Double2& sine) noexcept
{
    const auto q = detail::quadrants (x);
    const Int64x2 odd = q.m * q.m == 1.0;
    const Int64x2 negativeCosine = (q.m > 0.5) | (q.m < -1.5);
    const Int64x2 negativeSine = (q.m > 1.5) | (q.m < -0.5);
    const Double2 c = odd ? q.s : q.c;
    const Double2 s = odd ? q.c : q.s;
    cosine = negativeCosine ? -c : c;
    sine = negativeSine ? -s : s;
}

// 2^x for |x| below 1000: 2^k times e^(f ln 2), |f| <= 1/2, the series to the 12th power (the
// first term left out is below 2e-16).
inline Double2 exp2OfDoubles (Double2 x) noexcept
{
    constexpr double shifter = 6755399441055744.0;
    const Double2 k = (x + shifter) - shifter;
    const Double2 u = (x - k) * 0.69314718055994530942;
    const Double2 p = 1.0 + u * (1.0 + u * (1.0 / 2.0 + u * (1.0 / 6.0 + u * (1.0 / 24.0 + u * (1.0 / 120.0
                    + u * (1.0 / 720.0 + u * (1.0 / 5040.0 + u * (1.0 / 40320.0 + u * (1.0 / 362880.0
                    + u * (1.0 / 3628800.0 + u * (1.0 / 39916800.0 + u * (1.0 / 479001600.0))))))))))));
    const Int64x2 bits = (__builtin_convertvector (k, Int64x2) + 1023) << 52;
    Double2 scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return p * scale;
}

namespace detail
{
    template <Double2 (*function) (Double2)>
    inline void overFloats (const float* x, float* out, int n) noexcept
    {
        int i = 0;
        for (; i + 2 <= n; i += 2)
        {
            const Double2 y = function (Double2 { x[i], x[i + 1] });
            out[i] = (float) y[0];
            out[i + 1] = (float) y[1];
        }
        if (i < n)
            out[i] = (float) function (Double2 { x[i], 0.0 })[0];
    }
} // namespace detail

// out[i] = sin (x[i]), tan (x[i]) or 2^x[i] for n floats, within the ranges above; out may be x.
inline void sines (const float* x, float* out, int n) noexcept { detail::overFloats<sinOfDoubles> (x, out, n); }
inline void tangents (const float* x, float* out, int n) noexcept { detail::overFloats<tanOfDoubles> (x, out, n); }
inline void powersOfTwo (const float* x, float* out, int n) noexcept { detail::overFloats<exp2OfDoubles> (x, out, n); }

} // namespace brnx::dsp
