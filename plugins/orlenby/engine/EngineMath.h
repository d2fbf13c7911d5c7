#pragma once

#include <algorithm>
#include <cmath>

// Constants and the one-pole step the engine's stages share.
namespace orlenby_math
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr float twoPiF = 6.2831853071795864769f;

// 1 - exp (-2 pi hz / rate), the corner held below 0.49 x the rate: the share of the way a
// one-pole low-pass moves per sample.
inline float onePoleCoefficient (double sampleRate, double hz)
{
    return (float) (1.0 - std::exp (-twoPi * std::min (0.49 * sampleRate, hz) / sampleRate));
}
} // namespace orlenby_math
