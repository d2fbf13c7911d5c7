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

float PitchShiftLine::process (float x, float ratio, float windowSamples) noexcept
{
    if (buffer.empty())
        return 0.0f;

    const int length = (int) buffer.size();
    const float w = windowSamples < 16.0f ? 16.0f : std::min (windowSamples, (float) (length - 4));
    buffer[(size_t) writeIndex] = x;

    const float advanced = phase + (1.0f - ratio) / w;
    phase = advanced - std::floor (advanced);
    const float shifted = phase + 0.5f;
    const float p2 = shifted - std::floor (shifted);

    const float pi = (float) dsp::pi;
    const float y = dsp::readInterpolated (buffer, writeIndex, p2 * w + 1.0f) * std::sin (pi * p2)
                  + dsp::readInterpolated (buffer, writeIndex, phase * w + 1.0f) * std::sin (pi * phase);

    dsp::wrapIndex (writeIndex, length);
    return y;
}

} // namespace brnx
