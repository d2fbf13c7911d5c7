/*
 * Rounds samples to a coarse grid and repeats each one until a phase counter reaches 1, then mixes
 * the result with the input. The held pair and the phase carry over between calls.
 */
#include "shared/effects/CrusherFx.h"

#include <algorithm>
#include <cmath>

namespace brnx
{

void CrusherFx::prepare (double)
{
    reset();
}

void CrusherFx::reset()
{
    heldL = heldR = 0.0f;
    holdPhase = 1.0f;
}

void CrusherFx::process (float* left, float* right, int numSamples, const float* values,
                         const float*, int, const TransportInfo&)
{
    // BITS is continuous, so the step size changes smoothly with the knob.
    const float levels = std::pow (2.0f, values[0] - 1.0f);
    // A factor of 4 adds 0.25 per sample, so one in four is taken; factors below 1 act as 1.
    const float step = 1.0f / std::max (values[1], 1.0f);
    const float mix = values[2];

    for (int i = 0; i < numSamples; ++i)
    {
        holdPhase += step;
        if (holdPhase >= 1.0f)
        {
            holdPhase -= 1.0f;
            heldL = std::round (levels * left[i]) / levels;
            heldR = std::round (levels * right[i]) / levels;
        }
        left[i] += (heldL - left[i]) * mix;
        right[i] += (heldR - right[i]) * mix;
    }
}

} // namespace brnx
