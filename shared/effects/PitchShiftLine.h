#pragma once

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
    float process (float x, float ratio, float windowSamples) noexcept;

    int getLength() const noexcept { return (int) buffer.size(); }

private:
    std::vector<float> buffer;
    int writeIndex = 0;
    float phase = 0.0f;
};

} // namespace brnx
