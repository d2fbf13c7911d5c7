/*
 * Turns one input sample into one output sample through a delay line with its own clock, and holds
 * the low-pass gate stages that can follow it. The input is filtered and soft-clipped before the
 * buckets; the held output is averaged over the sample and filtered again. Call prepare() first,
 * since the filters and the tick count depend on the sample rate.
 */
#include "plugins/gattery/engine/BbdChannel.h"
#include "plugins/gattery/engine/Curves.h"

#include <cmath>

namespace gtry::dsp
{
namespace
{
constexpr float pi = 3.14159265358979f;
}

void designLowPass (Biquad& filter, float sampleRate, float cutoff, float q)
{
    // Keeps the cutoff below half the sample rate, where the design breaks down.
    auto f = std::min (0.45f * sampleRate, cutoff);
    auto w = 2.0f * pi * f / sampleRate;
    auto cosw = std::cos (w);
    auto alpha = std::sin (w) / (2.0f * q);
    auto a0 = 1.0f + alpha;
    filter.b0 = (1.0f - cosw) / 2.0f / a0;
    filter.b1 = (1.0f - cosw) / a0;
    filter.b2 = filter.b0;
    filter.a1 = -2.0f * cosw / a0;
    filter.a2 = (1.0f - alpha) / a0;
}

void BbdChannel::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    designLowPass (inputFilter, sampleRate, 6500.0f, 0.707f);
    designLowPass (outputFilter, sampleRate, 9000.0f, 0.6f);
    reset();
}

void BbdChannel::reset()
{
    buckets.fill (0.0f);
    writeIndex = 0;
    phase = 0.0f;
    heldOutput = 0.0f;
    previousInput = 0.0f;
    inputFilter.clear();
    outputFilter.clear();
}

float BbdChannel::process (float x, float clockHz)
{
    auto u = inputFilter.process (x);
    auto drive = 1.2f * softClip (u / 1.2f);

    auto ticks = clockHz / sampleRate;
    auto remaining = ticks;
    auto elapsed = 0.0f;
    auto acc = 0.0f;

    while (phase + remaining >= 1.0f)
    {
        // Weighs the old held value by its share of the sample. A 102400 Hz clock at 48000 Hz
        // gives 2.133 ticks: from phase 0, two weights of 0.469, then 0.133 is left as phase.
        auto w = (1.0f - phase) / ticks;
        remaining -= 1.0f - phase;
        phase = 0.0f;
        elapsed += w;
        acc += w * heldOutput;
        // Read before write: the bucket still holds what was stored 1024 ticks ago.
        heldOutput = buckets[(size_t) writeIndex];
        buckets[(size_t) writeIndex] = previousInput + (drive - previousInput) * std::min (elapsed, 1.0f);
        writeIndex = (writeIndex + 1) & (numBuckets - 1);
    }

    phase += remaining;
    previousInput = drive;

    auto out = acc + std::max (1.0f - elapsed, 0.0f) * heldOutput;
    return outputFilter.process (out);
}

float GateFilter::gainFor (float cutoff) const
{
    auto t = std::tan (pi * std::min (0.45f * sampleRate, cutoff) / sampleRate);
    return t / (1.0f + t);
}

float GateFilter::processWithGain (float y, float g)
{
    auto x = 1.5f * softClip (y / 1.5f);

    auto v = (x - s1) * g;
    auto y1 = v + s1;
    s1 = y1 + v;

    v = (y1 - s2) * g;
    auto y2 = v + s2;
    s2 = y2 + v;
    return y2;
}
} // namespace gtry::dsp
