#pragma once

// Sines for the effects' per-sample paths, worked two at a time in double precision and rounded
// once to float: the error before that rounding is about 1e-16, so the result is the float
// nearest the true sine (the library's sinf is within 0.56 units in the last place), and 0 and
// the float nearest pi / 2 give exactly 0 and 1.
namespace brnx::dsp
{

using Double2 = double __attribute__ ((vector_size (16)));
using Int64x2 = long long __attribute__ ((vector_size (16)));

// sin (x) for |x| below 2^20.
inline Double2 sinOfDoubles (Double2 x) noexcept
{
    constexpr double twoOverPi = 0.63661977236758134308;
    constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    constexpr double halfPiHigh = 1.57079632673412561417; // pi / 2 in 33 bits, so k times it is exact
    constexpr double halfPiLow = 6.07710050650619224932e-11;

    // x = k pi / 2 + r with |r| <= pi / 4 (a hair more where the product rounds across a half).
    const Double2 k = (x * twoOverPi + shifter) - shifter;
    // k less the nearest multiple of 4: -2 .. 2, which picks the series and the sign. Worked in
    // doubles, whose comparisons the baseline instruction set has.
    const Double2 m = k - 4.0 * ((k * 0.25 + shifter) - shifter);
    const Double2 r = (x - k * halfPiHigh) - k * halfPiLow;
    const Double2 r2 = r * r;

    // Taylor series to r^15 and r^16: the first term left out is below 5e-17 at pi / 4.
    const Double2 s = r + r * r2 * (-1.0 / 6.0 + r2 * (1.0 / 120.0 + r2 * (-1.0 / 5040.0 + r2 * (1.0 / 362880.0
                    + r2 * (-1.0 / 39916800.0 + r2 * (1.0 / 6227020800.0 + r2 * (-1.0 / 1307674368000.0)))))));
    const Double2 c = 1.0 + r2 * (-0.5 + r2 * (1.0 / 24.0 + r2 * (-1.0 / 720.0 + r2 * (1.0 / 40320.0
                    + r2 * (-1.0 / 3628800.0 + r2 * (1.0 / 479001600.0 + r2 * (-1.0 / 87178291200.0
                    + r2 * (1.0 / 20922789888000.0))))))));

    const Int64x2 odd = m * m == 1.0;
    const Int64x2 negative = m < -0.5 || m > 1.5;
    const Double2 v = odd ? c : s;
    return negative ? -v : v;
}

// out[i] = sin (x[i]) for n floats, |x| below 2^20; out may be x.
inline void sines (const float* x, float* out, int n) noexcept
{
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        const Double2 s = sinOfDoubles (Double2 { x[i], x[i + 1] });
        out[i] = (float) s[0];
        out[i + 1] = (float) s[1];
    }
    if (i < n)
        out[i] = (float) sinOfDoubles (Double2 { x[i], 0.0 })[0];
}

} // namespace brnx::dsp
