/*
 * Only the weights matter here, not the samples: losing all weight resets an awake module a single
 * time, and the asleep flag spares later weightless blocks the repeat.
 */
#include "plugins/korvalen/engine/PanModule.h"

namespace krvn::dsp
{

void PanModule::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

void PanModule::reset()
{
    displayValue = 0.0f;
}

void PanModule::process (float*, float*, int, const ModuleContext&, const SoundSettings&, float weightStart,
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
