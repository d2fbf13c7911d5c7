#include "shared/effects/PitchShiftLine.h"

#include "shared/effects/EffectDsp.h"

namespace brnx
{

void PitchShiftLine::resize (double sampleRate, float maxWindowMs)
{
    dsp::resizeAndClear (buffer, (size_t) (int) (sampleRate * maxWindowMs * 0.0015) + 8);
    clear();
}

void PitchShiftLine::clear() noexcept
{
    dsp::clearBuffer (buffer);
    writeIndex = 0;
    phase = 0.0f;
}

} // namespace brnx
