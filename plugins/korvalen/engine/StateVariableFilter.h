/*
 * Runs a two-integrator filter one sample at a time. setSvf derives the coefficients and leaves
 * the running state alone, process leaves low and band behind, and high needs the same x that
 * process has just taken.
 */
#pragma once

#include <algorithm>
#include <cmath>

namespace krvn::dsp
{

// Topology-preserving state-variable filter.
struct StateVariableFilter
{
    float k = 1.0f, a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
    float ic1 = 0.0f, ic2 = 0.0f;
    float low = 0.0f, band = 0.0f;

    void process (float x) noexcept
    {
        const float d = x - ic2;
        band = a1 * ic1 + a2 * d;
        low = ic2 + a2 * ic1 + a3 * d;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
    }

    float high (float x) const noexcept { return x - k * band - low; }
    void clear() noexcept { ic1 = ic2 = low = band = 0.0f; }
};

inline void setSvf (StateVariableFilter& state, double sampleRate, double frequency, double q)
{
    // Keeps the tangent short of its pole at half the sample rate: at 48 kHz a 30 kHz request
    // becomes 21600 Hz.
    const double f = std::clamp (frequency, 20.0, 0.45 * sampleRate);
    const double g = std::tan (3.141592653589793 * f / sampleRate);
    const double k = 1.0 / q;
    const double a1 = 1.0 / (1.0 + g * (g + k));
    state.k = static_cast<float> (k);
    state.a1 = static_cast<float> (a1);
    state.a2 = static_cast<float> (g * a1);
    state.a3 = static_cast<float> (g * g * a1);
}

} // namespace krvn::dsp
