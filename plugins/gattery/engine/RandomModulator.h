#pragma once

#include <cstdint>

namespace gtry::dsp
{
// Jumps to a random level of random sign, holds it, rebounds smaller to the other side, then
// rests at 0 until the next step. One xorshift32 stream, so a seed replays the same pattern.
class RandomModulator
{
public:
    void prepare (double sampleRate, std::uint32_t seed);
    void setRate (float rate, float smoothingSeconds);
    float next();

    float getValue() const { return value; }
    float getStepInterval() const { return stepInterval; }

private:
    float draw();

    std::uint32_t state = 1;
    double sampleRate = 48000.0;
    float stepInterval = 1.0f;
    float stepCountdown = 0.0f;
    float holdCountdown = 0.0f;
    float smoothingSamples = 0.0f;
    float holdLength = 0.0f;
    bool inRebound = false;
    float value = 0.0f;
};
} // namespace gtry::dsp
