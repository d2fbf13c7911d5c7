#include "plugins/korvalen/engine/TapeModule.h"

#include <algorithm>
#include <cmath>

namespace krvn::dsp
{

int TapeModule::computeBaseDelay (double fs) noexcept
{
    return std::max (4, static_cast<int> (std::nearbyint (0.01 * fs)));
}

void TapeModule::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    baseDelay = computeBaseDelay (sampleRate);
    const int length = static_cast<int> (0.47274 * sampleRate) + 8;
    lineLeft.setMinimumLength (length);
    lineRight.setMinimumLength (length);
    reset();
}

void TapeModule::reset()
{
    lineLeft.clear();
    lineRight.clear();
    displayValue = 0.0f;
}

void TapeModule::process (float* left, float* right, int count, const ModuleContext&, const SoundSettings&,
                          float weightStart, float weightEnd)
{
    if (weightStart <= 0.0f && weightEnd <= 0.0f)
        asleep = true;
    else
        asleep = false;
    for (int i = 0; i < count; ++i)
    {
        lineLeft.write (left[i]);
        lineRight.write (right[i]);
        left[i] = lineLeft.read (baseDelay + 1);
        right[i] = lineRight.read (baseDelay + 1);
    }
}

} // namespace krvn::dsp
