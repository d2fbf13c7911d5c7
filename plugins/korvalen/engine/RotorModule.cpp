/*
 * Delays both channels by latencySamples, using 16-slot rings that carry their contents across
 * calls, so the delay runs on unbroken between runs.
 */
#include "plugins/korvalen/engine/RotorModule.h"

namespace krvn::dsp
{

void RotorModule::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

void RotorModule::reset()
{
    for (int i = 0; i < 16; ++i)
        dryRingLeft[i] = dryRingRight[i] = 0.0f;
    ringIndex = 0;
    displayValue = 0.0f;
}

void RotorModule::process (float* left, float* right, int count, const ModuleContext&, const SoundSettings&,
                           float weightStart, float weightEnd)
{
    asleep = weightStart <= 0.0f && weightEnd <= 0.0f;
    for (int i = 0; i < count; ++i)
    {
        dryRingLeft[ringIndex] = left[i];
        dryRingRight[ringIndex] = right[i];
        // The mask wraps negative positions: ringIndex 2 gives -2 & 15 = 14, the slot written four
        // samples earlier.
        const int old = (ringIndex - latencySamples) & 15;
        left[i] = dryRingLeft[old];
        right[i] = dryRingRight[old];
        ringIndex = (ringIndex + 1) & 15;
    }
}

} // namespace krvn::dsp
