#pragma once

#include "shared/effects/Effect.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Small building blocks every effect of the library shares.
namespace brnx::dsp
{

constexpr double twoPi = 6.283185307179586476925286766559;
constexpr double pi = 3.1415926535897932384626433832795;

// A phase in [0, 1) that wraps once per step.
inline void advancePhase (double& phase, double increment) noexcept
{
    phase += increment;
    if (phase >= 1.0)
        phase -= 1.0;
}

inline float sineOfPhase (double phase) noexcept
{
    return std::sin ((float) (twoPi * phase));
}

// 1 - exp(-2 pi f / rate): the share of the way a one-pole low-pass moves per sample.
inline float onePoleCoefficient (double frequency, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-twoPi * frequency / sampleRate));
}

// Linear read of a circular buffer `delay` samples behind the write index.
inline float readInterpolated (const std::vector<float>& buffer, int writeIndex, double delay) noexcept
{
    const int length = (int) buffer.size();
    double p = (double) writeIndex - delay;
    while (p < 0.0)
        p += length;
    while (p >= length)
        p -= length;
    const int i = (int) p;
    const int next = i + 1 == length ? 0 : i + 1;
    const float a = buffer[(size_t) i];
    const float b = buffer[(size_t) next];
    return a + (b - a) * (float) (p - i);
}

inline void wrapIndex (int& index, int length) noexcept
{
    if (++index >= length)
        index = 0;
}

// The host tempo as the tempo-based effects use it: 30..300 bpm.
inline double clampedBpm (double bpm) noexcept
{
    return std::isfinite (bpm) ? std::clamp (bpm, 30.0, 300.0) : 120.0;
}

inline double beatLengthSamples (const TransportInfo& transport) noexcept
{
    return transport.sampleRate * 60.0 / clampedBpm (transport.bpm);
}

inline double fractionalPart (double x) noexcept
{
    return x - std::floor (x);
}

inline void resizeAndClear (std::vector<float>& buffer, size_t length)
{
    buffer.assign (length, 0.0f);
}

inline void clearBuffer (std::vector<float>& buffer) noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

} // namespace brnx::dsp
