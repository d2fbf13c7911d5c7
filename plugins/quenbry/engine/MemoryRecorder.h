#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "plugins/quenbry/engine/ZeroedBuffer.h"

namespace qnby::dsp
{
// The last seconds of the recorded stereo signal, addressed by memory position (frames counted
// from the last prepare), plus a coarse level history for the editor's spiral.
// Audio thread writes; the editor reads the atomics and the level history without locks.
class MemoryRecorder
{
public:
    // Large enough for every sample rate: capacity / samplesPerLevel + 2 never exceeds this,
    // so the history is allocated once and never moves under a reader.
    static constexpr int maxLevelCount = 4577;

    MemoryRecorder();

    // Set-up thread, while no audio block runs.
    void prepare (double newSampleRate);

    // Audio thread.
    void setLength (double seconds);
    void write (float left, float right);
    void forget();
    std::int64_t available (std::int64_t now) const;
    float read (int channel, std::int64_t position, std::int64_t now) const;

    // Any thread.
    float levelAt (std::int64_t index) const;

    // Raw ring access for the stretch worker, which only reads ranges its request rules keep.
    float ringSample (int channel, std::int64_t position) const
    {
        return ring[(size_t) (channel != 0 ? 1 : 0)][(size_t) (position % capacity)];
    }

    int getCapacity() const { return capacity; }

    // Set-up threads: the ring's pages, of which prepare maps only the first seconds of each
    // channel; a helper maps the rest long before the writer reaches it.
    FreshPages<float>& ringPages() { return pages; }
    std::int64_t getLength() const { return length; }

    static int levelCountFor (double sampleRate);

    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<bool> frozen { false };
    std::atomic<std::int64_t> writePosition { 0 };
    std::atomic<std::int64_t> validCount { 0 };
    std::atomic<int> levelCount { 0 };
    std::atomic<int> samplesPerLevel { 960 };
    std::atomic<std::int64_t> levelWriteIndex { 0 };
    std::atomic<std::int64_t> validLevelCount { 0 };

private:
    FreshPages<float> pages;
    std::array<float*, 2> ring {};
    int capacity = 0;
    std::int64_t length = 0;
    std::int64_t writePositionBeforeLastWrite = 0;
    std::int64_t validCountBeforeLastWrite = 0;
    std::vector<std::atomic<float>> levelHistory;
    int levelCounter = 0;
    float levelPeak = 0.0f;
};
} // namespace qnby::dsp
