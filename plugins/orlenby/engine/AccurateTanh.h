#pragma once

#include <cstdint>
#include <cstring>

// tanh for the saturators of the chorus input and the echo's repeats: worked in double through
// e^(2|x|) and rounded once to float, so it is within one unit in the last place of the true
// value (almost always the correctly rounded float), and inline with no library call on the
// per-sample paths.
inline float accurateTanh (float input) noexcept
{
    const double x = (double) input;
    const double a = x < 0.0 ? -x : x;
    if (! (a >= 0x1p-13))
        return input; // this close to 0 tanh x rounds to x itself (and NaN stays NaN)
    if (a >= 9.0)
        return input < 0.0f ? -1.0f : 1.0f; // 1 - tanh is below half a unit of the float 1 here

    // e^y = 2^k e^r with |r| <= ln 2 / 2; the series to r^11 is good to about 1e-15.
    const double y = 2.0 * a;
    const double shifter = 6755399441055744.0; // 1.5 x 2^52: adding it rounds to a whole number
    const double k = (y * 1.4426950408889634 + shifter) - shifter;
    const double r = (y - k * 0.6931471803691238) - k * 1.9082149292705877e-10; // ln 2 in two parts
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double p01 = 1.0 + r;
    const double p23 = 0.5 + r * (1.0 / 6.0);
    const double p45 = (1.0 / 24.0) + r * (1.0 / 120.0);
    const double p67 = (1.0 / 720.0) + r * (1.0 / 5040.0);
    const double p89 = (1.0 / 40320.0) + r * (1.0 / 362880.0);
    const double p1011 = (1.0 / 3628800.0) + r * (1.0 / 39916800.0);
    const double p = (p01 + r2 * p23) + r4 * ((p45 + r2 * p67) + r4 * (p89 + r2 * p1011));
    const std::uint64_t bits = (std::uint64_t) ((std::int64_t) k + 1023) << 52;
    double scale;
    std::memcpy (&scale, &bits, sizeof scale);

    // Above 2^-13 the cancellation in 1 - 2 / (e + 1) costs at most about 1e-12 relative.
    const double t = 1.0 - 2.0 / (p * scale + 1.0);
    return (float) (input < 0.0f ? -t : t);
}

// accurateTanh on two values at once, worked lane for lane in the same order, so each lane gives
// the scalar result to the bit.
namespace accurate_tanh_detail
{
using Double2 = double __attribute__ ((vector_size (16)));
using Int64x2 = std::int64_t __attribute__ ((vector_size (16)));

inline Double2 magnitudes (Double2 a) noexcept
{
    const Double2 y = 2.0 * a;
    const double shifter = 6755399441055744.0;
    const Double2 shifted = y * 1.4426950408889634 + shifter;
    const Double2 k = shifted - shifter;
    const Double2 r = (y - k * 0.6931471803691238) - k * 1.9082149292705877e-10;
    const Double2 r2 = r * r;
    const Double2 r4 = r2 * r2;
    const Double2 p01 = 1.0 + r;
    const Double2 p23 = 0.5 + r * (1.0 / 6.0);
    const Double2 p45 = (1.0 / 24.0) + r * (1.0 / 120.0);
    const Double2 p67 = (1.0 / 720.0) + r * (1.0 / 5040.0);
    const Double2 p89 = (1.0 / 40320.0) + r * (1.0 / 362880.0);
    const Double2 p1011 = (1.0 / 3628800.0) + r * (1.0 / 39916800.0);
    const Double2 p = (p01 + r2 * p23) + r4 * ((p45 + r2 * p67) + r4 * (p89 + r2 * p1011));

    // The shifted sum holds k as a whole number in its low mantissa bits (in range, |k| < 2^51),
    // so adding the exponent bias there and shifting gives 2^k without a conversion.
    Int64x2 kBits;
    std::memcpy (&kBits, &shifted, sizeof kBits);
    const Int64x2 bits = (kBits + 1023) << 52;
    Double2 scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return 1.0 - 2.0 / (p * scale + 1.0);
}
} // namespace accurate_tanh_detail

// out[i] = accurateTanh (x[i]) for n values, two at a time; out may be x.
inline void accurateTanhs (const float* x, float* out, int n) noexcept
{
    using namespace accurate_tanh_detail;
    for (int i = 0; i < n; i += 2)
    {
        const float x0 = x[i];
        const float x1 = i + 1 < n ? x[i + 1] : 0.0f;
        const Double2 v { (double) x0, (double) x1 };
        const Int64x2 negative = v < 0.0;
        const Double2 a = negative ? -v : v;
        const Int64x2 tiny = ! (a >= 0x1p-13);
        const Int64x2 clipped = a >= 9.0;
        const Double2 t = magnitudes ((tiny | clipped) ? Double2 {} + 1.0 : a); // lanes taken below kept in range
        const Double2 one = Double2 {} + 1.0;
        const Double2 magnitude = clipped ? one : t;
        const Double2 result = negative ? -magnitude : magnitude;
        out[i] = tiny[0] ? x0 : (float) result[0];
        if (i + 1 < n)
            out[i + 1] = tiny[1] ? x1 : (float) result[1];
    }
}
