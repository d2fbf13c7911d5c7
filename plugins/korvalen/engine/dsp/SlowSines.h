#pragma once

#include "shared/effects/EffectMath.h"

#include <cmath>

namespace krvn::dsp
{

// The sines a module takes once per sub-block for its slow modulations, two at a time from the
// series, which lies within about 1e-16 of the true value as the library's does. Its reduction
// holds for angles below 2^20 (five hours of a 9 Hz flutter on the song clock); beyond, the
// library answers.
inline constexpr double slowSineRange = 0x1p20;

inline void slowSines (const double* angles, double* out, int count) noexcept
{
    for (int i = 0; i < count; i += 2)
    {
        const bool both = i + 1 < count;
        const double first = angles[i], second = both ? angles[i + 1] : 0.0;
        if (std::abs (first) < slowSineRange && std::abs (second) < slowSineRange)
        {
            const brnx::dsp::Double2 pair = brnx::dsp::sinOfDoubles (brnx::dsp::Double2 { first, second });
            out[i] = pair[0];
            if (both)
                out[i + 1] = pair[1];
            continue;
        }
        out[i] = std::sin (first);
        if (both)
            out[i + 1] = std::sin (second);
    }
}

// sin and cos of one angle from one reduction, as accurate as slowSines.
inline void slowSineAndCosine (double angle, double& sine, double& cosine) noexcept
{
    if (! (std::abs (angle) < slowSineRange))
    {
        sine = std::sin (angle);
        cosine = std::cos (angle);
        return;
    }
    brnx::dsp::Double2 cosines, sines;
    brnx::dsp::cosinesAndSines (brnx::dsp::Double2 { angle, angle }, cosines, sines);
    sine = sines[0];
    cosine = cosines[0];
}

} // namespace krvn::dsp
