#include "plugins/korvalen/engine/PhaseModule.h"

namespace krvn::dsp
{

void PhaseModule::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

void PhaseModule::reset()
{
    displayValue = 0.0f;
}

void PhaseModule::process (float*, float*, int, const ModuleContext&, const SoundSettings&, float weightStart,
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
