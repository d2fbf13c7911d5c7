#pragma once

#include "shared/tape/Biquad.h"
#include "shared/tape/TapeMath.h"
#include "shared/tape/TapeSaturator.h"
#include "shared/tape/WowFlutterLfo.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// One channel of a deck: its delay line, cut filters, drive stage, drift and flutter sources.
struct TapeChannel
{
    std::vector<float> delayBuffer; // power-of-two size, sized only in TapeMachine::prepare
    int mask = 0;
    int writeIndex = 0;

    Biquad highCut;
    Biquad lowCut;
    TapeSaturator saturator;
    Biquad driveLowPass;
    Biquad driveBell;
    bool driveActive = false;

    std::uint32_t driftState = 0x9E3779B9u;
    float driftFrom = 0.0f, driftTo = 0.0f;
    int driftLength = 1, driftPosition = 1;
    float driftValue = 0.0f;

    WowFlutterLfo wowFlutter;
    float wowFlutterValue = 0.0f;

    void write (float x) noexcept
    {
        writeIndex = (writeIndex + 1) & mask;
        delayBuffer[(size_t) writeIndex] = x;
    }

    // 4-point cubic Hermite read, delaySamples behind the newest sample.
    float readHermite (float delaySamples) const noexcept
    {
        const float d = std::clamp (delaySamples, 0.0f, static_cast<float> (mask - 4));
        const int i = static_cast<int> (d);
        const float f = d - static_cast<float> (i);
        const float* line = delayBuffer.data();
        const int slot = (writeIndex - i) & mask;
        const float x0 = line[slot];
        if (f <= 0.0f)
            return x0;
        const float xm1 = i < 1 ? x0 : line[(slot + 1) & mask];
        const float x1 = line[(slot - 1) & mask];
        const float x2 = line[(slot - 2) & mask];
        const float c1 = 0.5f * (x1 - xm1);
        const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
        const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
        return x0 + f * (c1 + f * (c2 + f * c3));
    }

    // One step of the wow drift: raised-cosine glides between random values, 0.15 to 0.6 s each.
    float stepDrift (double sampleRate) noexcept;
    // stepDrift n times, the values into out: the steps one by one, the glides four at a time.
    // n is 1 to maxRun.
    static constexpr int maxRun = 256;
    void stepDriftRun (double sampleRate, float* out, int n) noexcept;
    // The glide's value at position of length samples, on one value or on four lanes.
    template <typename V>
    static V glide (V from, V to, V position, V length) noexcept
    {
        // cosTurns of half the glide's way, which lies in [0, 0.5), so its sine argument is a phase.
        return from + (to - from) * (0.5f - 0.5f * tape_math::sinTurnsOfPhase (0.5f * position / length + 0.25f));
    }
    // The same step without the glide value, for a deck whose wow is exactly 0 this sample.
    void stepDriftSilently (double sampleRate) noexcept;
    void startDriftSegmentIfDue (double sampleRate) noexcept;
};
