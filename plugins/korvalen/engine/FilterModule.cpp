/*
 * Reads no audio; the block weights alone drive it. Going from awake to no weight clears the
 * display value once, and a positive weight at either end wakes it again.
 */
#include "plugins/korvalen/engine/FilterModule.h"

namespace krvn::dsp
{

void FilterModule::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

void FilterModule::reset()
{
    displayValue = 0.0f;
}

void FilterModule::process (float*, float*, int, const ModuleContext&, const SoundSettings&, float weightStart,
                  float weightEnd)
{
    if (weightStart <= 0.0f && weightEnd <= 0.0f)
    {
        if (! asleep)
        {
            reset();
            asleep = true;
        }
        return;
    }
    asleep = false;
}

} // namespace krvn::dsp
