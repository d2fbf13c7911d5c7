/*
 * Touches no samples and keeps only a sleep flag: both weights must be at or below zero to sleep,
 * and the state is cleared once on the way in.
 */
#include "plugins/korvalen/engine/SquashModule.h"

namespace krvn::dsp
{

void SquashModule::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

void SquashModule::reset()
{
    displayValue = 0.0f;
}

void SquashModule::process (float*, float*, int, const ModuleContext&, const SoundSettings&, float weightStart,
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
