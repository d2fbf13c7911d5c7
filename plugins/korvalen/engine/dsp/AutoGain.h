#pragma once

#include <algorithm>
#include <cmath>

namespace krvn::dsp
{

// Keeps a module's output about as loud as its input, within the module's own limits.
struct AutoGain
{
    float powerSmoothing = 0.0f;
    float inputPower = 0.0f;
    float outputPower = 0.0f;
    float previousGain = 1.0f;
    float gain = 1.0f;
    float minimumGain = 0.25f;
    float maximumGain = 4.0f;
    float gainSmoothing = 0.1f;

    void configure (double powerCoefficient, double minGain, double maxGain) noexcept
    {
        powerSmoothing = static_cast<float> (powerCoefficient);
        minimumGain = static_cast<float> (minGain);
        maximumGain = static_cast<float> (maxGain);
    }

    void clear() noexcept
    {
        inputPower = outputPower = 0.0f;
        previousGain = gain = 1.0f;
    }

    // Once per block, before the samples.
    void update() noexcept
    {
        previousGain = gain;
        if (inputPower < 1.0e-9f)
            return;
        float target = maximumGain;
        if (outputPower > 1.0e-12f)
            target = std::clamp (std::sqrt (inputPower / outputPower), minimumGain, maximumGain);
        gain += (target - gain) * gainSmoothing;
    }

    // One sample's step of either power: a loop that holds a power in a register steps it here.
    float follow (float power, float mid) const noexcept { return power + (mid * mid - power) * powerSmoothing; }

    void trackInput (float mid) noexcept { inputPower = follow (inputPower, mid); }
    void trackOutput (float mid) noexcept { outputPower = follow (outputPower, mid); }

    // trackInput and trackOutput over a run, the powers held in registers through it.
    void trackRun (const float* inputMids, const float* outputMids, int count) noexcept
    {
        float in = inputPower, out = outputPower;
        for (int i = 0; i < count; ++i)
        {
            in = follow (in, inputMids[i]);
            out = follow (out, outputMids[i]);
        }
        inputPower = in;
        outputPower = out;
    }

    // The gain ramped linearly from the previous to the current gain at fraction h of the block.
    float gainAt (float h) const noexcept { return previousGain + (gain - previousGain) * h; }
};

} // namespace krvn::dsp
