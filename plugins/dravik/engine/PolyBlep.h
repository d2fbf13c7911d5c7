#pragma once

namespace dravik::dsp
{
// Two-sample polynomial correction of a unit step at phase 0, for phase t and increment dt
// (both in cycles), with the reciprocal of dt given: a square wave corrects two steps with one
// increment. Both polynomials are evaluated and one is selected, as the caller's phases are as
// good as random and a branch here would mostly be mispredicted.
inline float polyBlep (double t, double dt, double inverseDt) noexcept
{
    const double rising = t * inverseDt;
    const double falling = (t - 1.0) * inverseDt;
    const double afterStep = 2.0 * rising - rising * rising - 1.0;
    const double beforeStep = falling * falling + 2.0 * falling + 1.0;
    return (float) (t < dt ? afterStep : (t > 1.0 - dt ? beforeStep : 0.0));
}

inline float polyBlep (double t, double dt) noexcept
{
    return polyBlep (t, dt, 1.0 / dt);
}
} // namespace dravik::dsp
