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
    // out the next n (at most maxRun) samples' delays, read places and window weights at once,
    // and processPlanned (x, i) then takes the run's samples i = 0, 1, ... in turn.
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
        if (leader.writeIndex == writeIndex && leader.length == length)
        {
            std::copy (leader.placeA, leader.placeA + n, placeA);
            std::copy (leader.fractionA, leader.fractionA + n, fractionA);
            std::copy (leader.placeB, leader.placeB + n, placeB);
            std::copy (leader.fractionB, leader.fractionB + n, fractionB);
        }
        else
        {
            planPlaces (delayA, placeA, fractionA, n);
            planPlaces (delayB, placeB, fractionB, n);
        }
    }

    float processPlanned (float x, int i) noexcept
    {
        if (length == 0)
            return 0.0f;

        float* const b = buffer.data();
        b[writeIndex] = x;
        // The sample past the end mirrors the first, so a read's neighbour needs no wrap.
        if (writeIndex == 0)
            b[length] = x;
        const float y = read (b, placeA[i], fractionA[i]) * weightA[i] + read (b, placeB[i], fractionB[i]) * weightB[i];
        if (++writeIndex >= length)
            writeIndex = 0;
        return y;
    }

    int getLength() const noexcept { return length; }

private:
    // t - floor (t), with the floor spared for the usual t in [0, 1).
    static float wrappedTurn (float t) noexcept
    {
        return t >= 0.0f && t < 1.0f ? t : t - std::floor (t);
    }

    // The line read linearly `delay` samples behind the write index of the run's sample i: the
    // place and fraction of p = write index - delay, wrapped once (a window's delays lie within
    // 1 .. length - 3), worked out for the run before it is played.
    void planPlaces (const float* delays, int* places, float* fractions, int n) const noexcept;

    static float read (const float* b, int place, float fraction) noexcept
    {
        const float a = b[place];
        const float next = b[place + 1];
        return a + (next - a) * fraction;
    }

    std::vector<float> buffer; // length samples and the mirror of the first
    int length = 0;
    int writeIndex = 0;
    float phase = 0.0f;
    float delayA[maxRun] = {}, delayB[maxRun] = {};
    int placeA[maxRun] = {}, placeB[maxRun] = {};
    float fractionA[maxRun] = {}, weightA[maxRun] = {};
    float fractionB[maxRun] = {}, weightB[maxRun] = {};
};

} // namespace brnx
