#include "plugins/orlenby/engine/SlapEcho.h"
#include "plugins/orlenby/engine/AccurateTanh.h"

#include <algorithm>
#include <cmath>

void SlapEcho::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    buffer.assign ((std::size_t) ((int) (0.4 * sampleRate) + 8), 0.0f);
    writeIndex = 0;
    amount.rest (0.0f);
    amount.setLengthForRate (sampleRate);
    delaySamples = (float) (0.1 * sampleRate);
    delayCoeff = (float) (1.0 - std::exp (-1.0 / (0.3 * sampleRate)));
    // The echo time is in samples of the old rate until the amount is looked at again.
    lastAmount = -1.0f;
    designHighPass (highPass, sampleRate, 150.0, 0.707);
    designLowPass (lowPass, sampleRate, 4500.0, 0.707);
    reset();
}

void SlapEcho::reset()
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    highPass.clearState();
    lowPass.clearState();
}

float SlapEcho::readDelayed (float delay) const
{
    const auto size = (std::int64_t) buffer.size();

    // In single precision a delay a hair above a whole number rounds writeIndex - delay + size
    // up to exactly size; doing it in double and wrapping once more keeps the index in range.
    double r = (double) writeIndex - (double) delay;
    if (r < 0.0)
        r += (double) size;
    if (r >= (double) size)
        r -= (double) size;

    auto i = (std::int64_t) r;
    const float fraction = (float) (r - (double) i);
    i = std::clamp<std::int64_t> (i, 0, size - 1);
    const float a = buffer[(std::size_t) i];
    const float b = i + 1 == size ? buffer[0] : buffer[(std::size_t) (i + 1)];
    return a + (b - a) * fraction;
}

void SlapEcho::process (const float* in, float* out, int n)
{
    const auto size = (std::int64_t) buffer.size();

    for (int i = 0; i < n; ++i)
    {
        amount.stepSample();
        const float b = amount.value;

        if (b != lastAmount)
        {
            lastAmount = b;
            const float seconds = b <= 0.5f ? 0.1f + 0.1f * b
                                            : 0.15f + 0.2f * std::pow (2.0f * (b - 0.5f), 1.2f);
            targetDelaySamples = seconds * (float) sampleRate;
            feedback = 0.08f + 0.34f * std::pow (b, 1.3f);
            wet = 0.4f * std::sqrt (b);
        }

        delaySamples += (targetDelaySamples - delaySamples) * delayCoeff;

        const float y = readDelayed (delaySamples);
        const float z = lowPass.process (highPass.process (y));

        buffer[(std::size_t) writeIndex] = accurateTanh ((z * feedback + in[i]) * 1.25f) * 0.8f;
        if (++writeIndex >= size)
            writeIndex = 0;

        out[i] = z * wet;
    }
}
