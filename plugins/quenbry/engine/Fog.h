#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "plugins/quenbry/engine/MemoryRecorder.h"
#include "plugins/quenbry/engine/Rng.h"

namespace qnby::dsp
{
struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};

// A quiet carpet of short windowed grains read at random from the memory. Audio thread; the
// published grain positions and levels are read by the editor.
class Fog
{
public:
    static constexpr int numGrains = 24;

    Fog();

    void prepare (double newSampleRate);
    void reseed (std::uint64_t seed);
    StereoSample render (const MemoryRecorder& memory, std::int64_t now);
    void publishGrains();

    float amount = 0.0f;
    float grainLengthFactor = 1.0f;

    std::array<std::atomic<std::int64_t>, numGrains> grainPositions;
    std::array<std::atomic<float>, numGrains> grainLevels;

private:
    struct Grain
    {
        bool active = false;
        std::int64_t start = 0;
        std::int32_t length = 0;
        std::int32_t age = 0;
        float gain = 0.0f;
        float leftGain = 0.0f;
        float rightGain = 0.0f;
    };

    void spawnGrain (const MemoryRecorder& memory, std::int64_t now);

    double sampleRate = 48000.0;
    std::int64_t countdown = 0;
    std::array<Grain, numGrains> grains {};
    Rng rng;
};
} // namespace qnby::dsp
