#include "plugins/cresswin/engine/EchoLine.h"

#include <algorithm>
#include <cmath>

void EchoLine::prepare (double rate)
{
    sampleRate = (float) rate;
    buffer.assign ((size_t) std::floor (1.2 * rate) + 4, 0.0f);
    writePos = 0;
    delayCoefficient = 1.0f - std::exp (-1.0f / (0.12f * sampleRate));
    smoothedDelay = 0.33f * sampleRate;
    storedTone = -1.0f;
}

void EchoLine::clear()
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    toneFilter.clear();
}

float EchoLine::process (float input, float echoTimeMs, float repeats, float tone, float mix)
{
    if (std::abs (tone - storedTone) > 1.0e-4f)
    {
        designLowPass (toneFilter, std::min (0.45f * sampleRate, 1500.0f * std::pow (10.0f, tone)), sampleRate);
        storedTone = tone;
    }

    const auto n = (int) buffer.size();
    smoothedDelay += (echoTimeMs * 0.001f * sampleRate - smoothedDelay) * delayCoefficient;
    const auto delay = std::clamp (smoothedDelay, 2.0f, (float) (n - 3));

    auto r = (float) writePos - delay;
    if (r < 0.0f)
        r += (float) n;

    // min() keeps a position that rounds up to n inside the line.
    const auto i = std::min (n - 1, (int) std::floor (r));
    const auto frac = std::clamp (r - (float) i, 0.0f, 1.0f);
    const auto next = buffer[(size_t) (i + 1 == n ? 0 : i + 1)];
    const auto tap = buffer[(size_t) i] + frac * (next - buffer[(size_t) i]);

    const auto filtered = toneFilter.process (tap);
    buffer[(size_t) writePos] = std::tanh (filtered * repeats + input);
    writePos = writePos + 1 == n ? 0 : writePos + 1;

    return (1.0f - mix) * input + mix * filtered;
}
