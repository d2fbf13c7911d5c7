#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace krvn::dsp
{

// Buffers that must read as silence before their owner runs again, zeroed a slice at a time. A
// chain or module that falls asleep holds megabytes of lines (an echo line alone is 4 s), and
// zeroing them all in the sub-block it falls asleep in made that one small host block several
// times as long as any other. Its owner queues the buffers here, its chain works them off a
// slice per sub-block while it sleeps, and whoever wakes first takes the rest at once.
class SpreadClear
{
public:
    // Floats a chain zeroes per sub-block: 16 KB, a microsecond or two, so a sleeping chain's
    // 2.5 MB (at 48 kHz) is silent again within about a tenth of a second.
    static constexpr std::size_t floatsPerStep = 4096;

    // Queues `count` floats from `data`. A full queue zeroes the span at once, which is still
    // correct, only not spread.
    void add (float* data, std::size_t count) noexcept
    {
        if (count == 0)
            return;
        if (size == spans.size())
        {
            std::fill (data, data + count, 0.0f);
            return;
        }
        spans[size++] = { data, count };
    }

    // Zeroes up to `budget` floats; returns what is left of the budget.
    std::size_t step (std::size_t budget) noexcept
    {
        while (budget > 0 && size > 0)
        {
            auto& span = spans[size - 1];
            const std::size_t n = std::min (budget, span.count);
            // From the span's end backwards, so a partly done span keeps its start pointer.
            span.count -= n;
            std::fill (span.data + span.count, span.data + span.count + n, 0.0f);
            budget -= n;
            if (span.count == 0)
                --size;
        }
        return budget;
    }

    // Zeroes everything still queued: before the owner reads or writes its buffers again.
    void finish() noexcept
    {
        if (size > 0)
            step (static_cast<std::size_t> (-1));
    }

    bool isPending() const noexcept { return size > 0; }

private:
    struct Span
    {
        float* data = nullptr;
        std::size_t count = 0;
    };
    // A module's lines: the space module has the most, its early line and three tanks of 13.
    std::array<Span, 48> spans {};
    std::size_t size = 0;
};

} // namespace krvn::dsp
