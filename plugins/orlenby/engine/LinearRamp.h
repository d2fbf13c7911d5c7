#pragma once

#include <algorithm>

// A value that walks to its target in a fixed number of equal steps, so every amount change
// takes the same 50 ms whatever its size. Audio thread only.
struct LinearRamp
{
    float value = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int remaining = 0;
    int length = 1;

    // 50 ms at the given rate, at least one step.
    void setLengthForRate (double sampleRate) { length = std::max (1, (int) (0.05 * sampleRate)); }

    // Value and target both at v, no ramp running.
    void rest (float v)
    {
        value = target = v;
        step = 0.0f;
        remaining = 0;
    }

    // The same target again must not restart the ramp: hosts resend unchanged values every block.
    void setTarget (float t)
    {
        if (t == target)
            return;

        target = t;
        remaining = length;
        step = (t - value) / (float) length;
    }

    void stepSample()
    {
        if (remaining <= 0)
            return;

        value += step;
        if (--remaining == 0)
            value = target; // land exactly, whatever rounding the steps collected
    }

    void stepBlock (int k)
    {
        if (remaining <= 0)
            return;

        if (k < remaining)
        {
            remaining -= k;
            value += (float) k * step;
        }
        else
        {
            remaining = 0;
            value = target;
        }
    }

    bool isActive (float restValue) const { return remaining > 0 || value != restValue; }

    void applyGain (float* a, float* b, int n)
    {
        if (remaining < 1 && value == 1.0f)
            return;

        for (int i = 0; i < n; ++i)
        {
            stepSample();
            a[i] *= value;
            if (b != nullptr)
                b[i] *= value;
        }
    }
};
