/*
 * Passes the audio through untouched and tracks sleep: when both weights are zero or below, an
 * awake module resets once and sleeps until a weight rises above zero.
 */
#include "plugins/korvalen/engine/EchoModule.h"

namespace krvn::dsp
{

void EchoModule::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

void EchoModule::reset()
{
    displayValue = 0.0f;
}

void EchoModule::process (float*, float*, int, const ModuleContext&, const SoundSettings&, float weightStart,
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
