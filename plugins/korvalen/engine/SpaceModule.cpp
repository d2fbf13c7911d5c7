/*
 * Leaves the audio samples as they arrive and tracks only sleep: the first block with both weights
 * at or below zero clears the state, later silent blocks skip that.
 */
#include "plugins/korvalen/engine/SpaceModule.h"

namespace krvn::dsp
{

void SpaceModule::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

void SpaceModule::reset()
{
    displayValue = 0.0f;
}

void SpaceModule::process (float*, float*, int, const ModuleContext&, const SoundSettings&, float weightStart,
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
