#pragma once

namespace dravik::dsp
{
// Two-sample polynomial correction of a unit step at phase 0, for phase t and increment dt
// (both in cycles).
inline float polyBlep (double t, double dt) noexcept
{
    if (t < dt)
    {
        const double x = t / dt;
        return (float) (2.0 * x - x * x - 1.0);
    }
    if (t > 1.0 - dt)
    {
        const double x = (t - 1.0) / dt;
        return (float) (x * x + 2.0 * x + 1.0);
    }
    return 0.0f;
}
} // namespace dravik::dsp
