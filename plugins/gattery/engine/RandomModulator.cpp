/*
 * Produces a stepped random control signal, one value per call of next(). Two countdowns run side
 * by side: one times the hold and the rebound, the other the wait for the next step, which is put
 * off while a hold or rebound lasts. prepare() must come first; setRate() may be called again
 * between samples.
 */
#include "plugins/gattery/engine/RandomModulator.h"
#include "plugins/gattery/engine/Curves.h"

#include <algorithm>

namespace gtry::dsp
{
float RandomModulator::draw()
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (float) (state >> 8) * (1.0f / 16777216.0f);
}

void RandomModulator::prepare (double newSampleRate, std::uint32_t seed)
{
    sampleRate = newSampleRate;
    state = seed != 0 ? seed : 0x9E3779B9u;
    value = 0.0f;
    holdCountdown = 0.0f;
    holdLength = 0.0f;
    inRebound = false;
    setRate (0.2f, 0.02f);
    // Drawn after setRate() because it needs the new stepInterval. The first step comes after 0.1
    // to 1 interval.
    stepCountdown = (0.1f + 0.9f * draw()) * stepInterval;
}

void RandomModulator::setRate (float rate, float smoothingSeconds)
{
    auto sr = (float) sampleRate;
    stepInterval = sr / rateToHz (rate);
    smoothingSamples = smoothingSeconds * 1.2f * sr;
    // A faster rate takes effect at once rather than after a long wait left from a slow one.
    stepCountdown = std::min (stepCountdown, 1.75f * stepInterval);
}

float RandomModulator::next()
{
    if (holdCountdown > 0.0f)
    {
        holdCountdown -= 1.0f;

        if (holdCountdown <= 0.0f)
        {
            if (inRebound)
            {
                inRebound = false;
                value = 0.0f;
            }
            else
            {
                auto r1 = draw();
                auto r2 = draw();
                value = -value * (0.15f + 0.3f * r1);
                inRebound = true;
                holdCountdown = (0.5f + 0.5f * r2) * holdLength;
            }
        }
    }

    stepCountdown -= 1.0f;

    // A step never cuts a hold or rebound short.
    if (stepCountdown > 0.0f || holdCountdown > 0.0f)
        return value;

    auto r1 = draw();
    auto r2 = draw();
    auto r3 = draw();
    auto r4 = draw();
    auto sign = r1 < 0.5f ? -1.0f : 1.0f;
    auto sr = (float) sampleRate;
    value = sign * (0.35f + 0.65f * r2);
    inRebound = false;
    // The cap leaves room for the rebound, which lasts at most as long as the hold. At 20 steps a
    // second and 48000 Hz it gives 1080 samples, although the random part alone asks for at least
    // 2880.
    holdLength = std::min (0.45f * stepInterval, std::max (smoothingSamples, (0.06f + 0.1f * r3) * sr));
    holdCountdown = holdLength;
    stepCountdown = (0.25f + 1.5f * r4) * stepInterval;
    return value;
}
} // namespace gtry::dsp
