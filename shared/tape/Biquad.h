#pragma once

// Normalised (a0 = 1) coefficients of one second-order section.
struct BiquadCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

// Audio EQ Cookbook designs, computed in double. The frequency is used as given: callers clamp it.
BiquadCoefficients designRbjLowPass (double sampleRate, double frequency, double q);
BiquadCoefficients designRbjHighPass (double sampleRate, double frequency, double q);
BiquadCoefficients designRbjPeak (double sampleRate, double frequency, double q, double gainDb);

// One section in transposed direct form II; a new one passes its input unchanged.
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;

    void setCoefficients (const BiquadCoefficients& c) noexcept
    {
        b0 = c.b0;
        b1 = c.b1;
        b2 = c.b2;
        a1 = c.a1;
        a2 = c.a2;
    }

    void clearState() noexcept { z1 = z2 = 0.0f; }

    float process (float x) noexcept
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};
