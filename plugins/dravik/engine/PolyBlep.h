#pragma once

namespace dravik::dsp
{
// Two-sample polynomial correction of a unit step at phase 0, for phase t and increment dt
// (both in cycles). Both polynomials are evaluated and one is selected: the caller's phases are
// as good as random, so a branch here would mostly be mispredicted.
inline float polyBlep (double t, double dt) noexcept
{
    const double rising = t / dt;
    const double falling = (t - 1.0) / dt;
    const double afterStep = 2.0 * rising - rising * rising - 1.0;
    const double beforeStep = falling * falling + 2.0 * falling + 1.0;
    const double value = t < dt ? afterStep : (t > 1.0 - dt ? beforeStep : 0.0);
    return (float) value;
}
} // namespace dravik::dsp
