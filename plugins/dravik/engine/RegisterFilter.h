#pragma once

namespace dravik::dsp
{
struct RegisterCoefficients
{
    float g = 0.0f, k = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
};

// Trapezoidal state-variable low-pass; k = 1 / Q. The cutoff is kept below 0.45 of the rate.
RegisterCoefficients designRegisterLowPass (double cutoffHz, double k, double sampleRate) noexcept;

// State-variable low-pass in topology-preserving form, low-pass output only.
struct RegisterFilter
{
    RegisterCoefficients c;
    float ic1 = 0.0f, ic2 = 0.0f;

    float process (float x) noexcept
    {
        const float d = x - ic2;
        const float band = c.a1 * ic1 + c.a2 * d;
        const float low = ic2 + c.a2 * ic1 + c.a3 * d;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        return low;
    }

    void reset() noexcept { ic1 = ic2 = 0.0f; }
};
} // namespace dravik::dsp
