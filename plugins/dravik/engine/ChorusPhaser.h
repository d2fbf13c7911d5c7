#pragma once

#include <array>

namespace dravik::dsp
{
// Three chains of eight first-order all-passes swept by a slow and a fast sine, each chain a
// third of a cycle apart; turns the mono strings into a stereo pair.
class ChorusPhaser
{
public:
    // The most samples one chunk of coefficients covers.
    static constexpr int maxChunk = 64;

    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        stepRate = -1.0;
    }

    // Clears the all-pass states; the LFO phases run on.
    void reset() noexcept;

    // Advances both LFOs through the next count (at most maxChunk) samples and works out the
    // chains' coefficients for each; rate scales both LFOs (0.5 with the synth through the chorus).
    void beginChunk (int count, double rate) noexcept;

    // Sample n of the chunk.
    void process (float x, int n, float& left, float& right) noexcept;

private:
    // A fourth lane runs idle beside the three chains so they fill whole registers.
    static constexpr int lanes = 4;
    using PerLane = std::array<float, lanes>;

    double sampleRate = 44100.0;
    double slowPhase = 0.0;
    double fastPhase = 0.0;
    // Sines and cosines of k increments of each LFO, k = 1 .. maxChunk, for the rate stepRate.
    double stepRate = -1.0;
    std::array<double, maxChunk> slowStepSin {}, slowStepCos {}, fastStepSin {}, fastStepCos {};
    alignas (16) std::array<PerLane, maxChunk> coefficients {};
    alignas (16) std::array<PerLane, 8> previousInputs {};
    alignas (16) std::array<PerLane, 8> previousOutputs {};
};
} // namespace dravik::dsp
