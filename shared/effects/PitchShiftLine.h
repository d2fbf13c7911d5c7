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
        planRun (1, ratio, windowSamples);
        return processPlanned (x, 0);
    }

    // The same a run at a time: the heads' sweep does not hang on the signal, so planRun works
    // out the next n (at most maxRun) samples' delays and window weights at once, and
    // processPlanned (x, i) then takes the run's samples i = 0, 1, ... in turn.
    static constexpr int maxRun = 32;

    void planRun (int n, float ratio, float windowSamples) noexcept;

    // The next run's plan taken from a line planned with the same ratio and window, for a line
    // of the same length that sweeps in step with it (the two stereo lines of one effect): the
    // sweep does not hang on the signal, so the plan is the one this line would have made.
    void followPlan (const PitchShiftLine& leader, int n) noexcept
    {
        n = std::clamp (n, 0, maxRun);
        phase = leader.phase;
        std::copy (leader.delayA, leader.delayA + n, delayA);
        std::copy (leader.weightA, leader.weightA + n, weightA);
        std::copy (leader.delayB, leader.delayB + n, delayB);
        std::copy (leader.weightB, leader.weightB + n, weightB);
    }

    float processPlanned (float x, int i) noexcept
    {
        if (buffer.empty())
            return 0.0f;

        buffer[(size_t) writeIndex] = x;
        const float y = read (delayA[i]) * weightA[i] + read (delayB[i]) * weightB[i];
        if (++writeIndex >= (int) buffer.size())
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
    float delayA[maxRun] = {}, weightA[maxRun] = {};
    float delayB[maxRun] = {}, weightB[maxRun] = {};
};

} // namespace brnx
