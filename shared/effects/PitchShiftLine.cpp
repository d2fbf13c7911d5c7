#include "shared/effects/PitchShiftLine.h"

#include "shared/effects/EffectDsp.h"
#include "shared/effects/EffectMath.h"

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

void PitchShiftLine::planRun (int n, float ratio, float windowSamples) noexcept
{
    if (buffer.empty())
        return;

    n = std::clamp (n, 0, maxRun);
    const int length = (int) buffer.size();
    const float w = windowSamples < 16.0f ? 16.0f : std::min (windowSamples, (float) (length - 4));
    const float increment = (1.0f - ratio) / w;
    const float pi = 3.14159265358979323846f;

    for (int i = 0; i < n; ++i)
    {
        phase = wrappedTurn (phase + increment);
        const float shifted = phase + 0.5f;
        const float p2 = shifted < 1.0f ? shifted : shifted - 1.0f;
        delayA[i] = p2 * w + 1.0f;
        weightA[i] = pi * p2;
        delayB[i] = phase * w + 1.0f;
        weightB[i] = pi * phase;
    }
    dsp::sines (weightA, weightA, n);
    dsp::sines (weightB, weightB, n);
}

} // namespace brnx
