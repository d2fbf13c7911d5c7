#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace gtry::dsp
{
struct DisplayEntry
{
    float modulation = 0.0f, smoothed = 0.0f, gate = 0.0f;
};

// Single writer (audio thread), single reader (the tide view's timer). When nobody reads, the
// ring fills up and later entries are dropped: the writer never waits.
class DisplayFifo
{
public:
    static constexpr int capacity = 1024;
    static constexpr int maxRead = 256;

    void push (float modulation, float smoothed, float gate);

    // Copies up to maxRead waiting entries, oldest first; returns how many.
    int read (DisplayEntry* destination);

    int getNumReady() const { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo { capacity };
    std::array<DisplayEntry, capacity> entries {};
};
} // namespace gtry::dsp
