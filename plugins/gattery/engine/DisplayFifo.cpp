/*
 * Passes modulation and gate values from one writing thread to one reading thread through a ring
 * that drops new entries when it is full.
 */
#include "plugins/gattery/engine/DisplayFifo.h"

namespace gtry::dsp
{
void DisplayFifo::push (float modulation, float smoothed, float gate)
{
    if (fifo.getFreeSpace() < 1)
        return;

    const auto scope = fifo.write (1);
    auto index = scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2;
    entries[(size_t) index] = { modulation, smoothed, gate };
}

int DisplayFifo::read (DisplayEntry* destination)
{
    const auto count = juce::jmin (maxRead, fifo.getNumReady());
    if (count <= 0)
        return 0;

    const auto scope = fifo.read (count);
    for (int i = 0; i < scope.blockSize1; ++i)
        destination[i] = entries[(size_t) (scope.startIndex1 + i)];
    // The part that wrapped round: 100 entries from index 1000 come as 24, then 76.
    for (int i = 0; i < scope.blockSize2; ++i)
        destination[scope.blockSize1 + i] = entries[(size_t) (scope.startIndex2 + i)];

    return count;
}
} // namespace gtry::dsp
