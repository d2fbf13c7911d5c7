#pragma once

#include <array>

namespace dravik::dsp
{
// Three chains of eight first-order all-passes swept by a slow and a fast sine, each chain a
// third of a cycle apart; turns the mono strings into a stereo pair.
class ChorusPhaser
{
public:
    void prepare (double newSampleRate) noexcept { sampleRate = newSampleRate; }

    // Clears the all-pass states; the LFO phases run on.
    void reset() noexcept;

    // rate scales both LFOs (0.5 with the synth through the chorus).
    void process (float x, double rate, float& left, float& right) noexcept;

private:
    struct AllPassState
    {
        float previousInput = 0.0f;
        float previousOutput = 0.0f;
    };

    double sampleRate = 44100.0;
    double slowPhase = 0.0;
    double fastPhase = 0.0;
    std::array<std::array<AllPassState, 8>, 3> chains {};
};
} // namespace dravik::dsp
