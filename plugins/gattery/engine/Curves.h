#pragma once

#include <algorithm>
#include <cmath>

namespace gtry::dsp
{
// The curves that map the six 0..1 controls to what the engine runs on; the processor's value
// texts use the same ones, so what a knob reads is what the engine does.
inline float clampUnit (float v) { return std::clamp (v, 0.0f, 1.0f); }

inline float rateToHz (float v) { return 0.2f * std::pow (100.0f, clampUnit (v)); }
inline float dampToSeconds (float v) { return 0.05f * std::pow (20.0f, clampUnit (v)); }
inline float depthCurve (float v) { v = clampUnit (v); return v * std::sqrt (v); }
inline float volumeGain (float v) { v = clampUnit (v); return 4.0f * v * v; }

inline float softClip (float x)
{
    auto d = std::clamp (x, -3.0f, 3.0f);
    return d * (d * d + 27.0f) / (9.0f * d * d + 27.0f);
}

inline float levelToUnit (float x)
{
    return std::clamp ((20.0f * std::log10 (std::max (x, 0.000001f)) + 36.0f) / 24.0f, 0.0f, 1.0f);
}

// lpg (clamped to 0..1) to the power 0.75: the part of gateOpenness a caller may keep while lpg holds.
inline float gateLpgPower (float lpg) { return std::pow (clampUnit (lpg), 0.75f); }

inline float gateOpenness (float lpg, float lpgPower, float level)
{
    lpg = clampUnit (lpg);
    return std::clamp (lpg + (1.0f - lpg) * 1.05f * lpgPower * std::clamp (level, 0.0f, 1.0f), 0.0f, 1.0f);
}

inline float gateOpenness (float lpg, float level) { return gateOpenness (lpg, gateLpgPower (lpg), level); }

inline float hissShape (float gate) { return (0.6f * gate * std::sqrt (gate) + 0.2f) * 0.9f; }

// 1024 buckets: a clock of 102400 Hz is a 10 ms delay; +1 stretches it to 100 ms, -1 to 5 ms.
inline float clockForModulation (float m)
{
    m = std::clamp (m, -1.0f, 1.0f);
    auto factor = m >= 0.0f ? std::pow (10.0f, m) : std::pow (0.5f, -m);
    return 1024.0f / (0.01f * factor);
}
} // namespace gtry::dsp
