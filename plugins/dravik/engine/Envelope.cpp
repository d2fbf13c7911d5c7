/*
 * Turns stage times into the per-sample factors of stepEnvelope; zero seconds gives attack 1 and
 * fall 0, an instant change.
 */
#include "plugins/dravik/engine/Envelope.h"

#include <cmath>

namespace dravik::dsp
{
float attackCoefficient (double seconds, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-1.466 / (seconds * sampleRate)));
}

float fallCoefficient (double seconds, double sampleRate) noexcept
{
    return (float) std::exp (-4.6 / (seconds * sampleRate));
}
} // namespace dravik::dsp
