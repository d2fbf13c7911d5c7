#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace krvn::dsp
{

// Three analysis rings the audio thread overwrites; readers take the write count and read the
// newest frames backwards from it. Ring 0: the latency-aligned input mid; rings 1 and 2: output L, R.
struct ScopeBuffers
{
    static constexpr int ringSize = 8192;
    static constexpr std::uint32_t ringMask = ringSize - 1;

    std::array<std::array<float, ringSize>, 3> rings {};

    // Frames stored so far. Unsigned and wrapping: at 48 kHz a signed count would overflow after
    // about 12 hours, while slot = count & mask stays right across the wrap.
    std::atomic<std::uint32_t> writeCount { 0 };
    // One frame in every `decimation` samples (1, 2 or 4). Set by prepare on the host's thread and
    // read by the analysers on the message thread to know the frames' rate.
    std::atomic<int> decimation { 1 };
    int decimationCounter = 0; // audio thread only

    // Audio thread: stores one frame, then publishes it by advancing the count.
    void push (float mid, float left, float right) noexcept
    {
        const auto count = writeCount.load (std::memory_order_relaxed);
        const auto slot = count & ringMask;
        rings[0][slot] = mid;
        rings[1][slot] = left;
        rings[2][slot] = right;
        writeCount.store (count + 1u, std::memory_order_release);
    }

    // Any thread: the frame `age` frames before the newest (age 0 is the newest) of a ring.
    float read (int ring, std::uint32_t count, std::uint32_t age) const noexcept
    {
        return rings[(size_t) ring][(count - 1u - age) & ringMask];
    }
};

} // namespace krvn::dsp
