#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace brnx
{

// Delay-line pitch shifter: two read heads half a window apart sweep the window at 1 - ratio,
// each under a sine window that is 0 where its delay jumps back.
class PitchShiftLine
{
public:
    // One and a half times the longest window, plus a margin. Allocates.
    void resize (double sampleRate, float maxWindowMs);
    void clear() noexcept;

    // One sample in, one shifted sample out. Windows below 16 samples act as 16; longer than the
    // buffer as its length - 4.
    float process (float x, float ratio, float windowSamples) noexcept
    {
        if (buffer.empty())
            return 0.0f;

        const int length = (int) buffer.size();
        const float w = windowSamples < 16.0f ? 16.0f : std::min (windowSamples, (float) (length - 4));
        buffer[(size_t) writeIndex] = x;

        phase = wrappedTurn (phase + (1.0f - ratio) / w);
        const float shifted = phase + 0.5f;
        const float p2 = shifted < 1.0f ? shifted : shifted - 1.0f;

        const float pi = 3.14159265358979323846f;
        const float y = read (p2 * w + 1.0f) * std::sin (pi * p2) + read (phase * w + 1.0f) * std::sin (pi * phase);

        if (++writeIndex >= length)
            writeIndex = 0;
        return y;
    }

    int getLength() const noexcept { return (int) buffer.size(); }

private:
    // t - floor (t), with the floor spared for the usual t in [0, 1).
    static float wrappedTurn (float t) noexcept
    {
        return t >= 0.0f && t < 1.0f ? t : t - std::floor (t);
    }

    // The line read linearly `delay` samples behind the write index; a window's delays lie within
    // 1 .. length - 3, so one wrap at most.
    float read (float delay) const noexcept
    {
        const int length = (int) buffer.size();
        double p = (double) writeIndex - delay;
        if (p < 0.0)
            p += length;
        const int i = (int) p;
        const int next = i + 1 == length ? 0 : i + 1;
        const float a = buffer[(size_t) i];
        const float b = buffer[(size_t) next];
        return a + (b - a) * (float) (p - i);
    }

    std::vector<float> buffer;
    int writeIndex = 0;
    float phase = 0.0f;
};

} // namespace brnx
