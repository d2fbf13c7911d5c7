#pragma once

#include "shared/tape/TapeMath.h"
#include "shared/tape/TapeRandom.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

// The flutter source of one channel: two sines (7.3 Hz, 11.9 Hz) plus filtered noise under a
// slowly wandering gain, clipped to -1 to 1.
struct WowFlutterLfo
{
    std::uint32_t state = 0x9E3779B9u;
    float phaseA = 0.0f, phaseB = 0.0f;
    float noise1 = 0.0f, noise2 = 0.0f;
    float gain = 1.0f;
    float noiseCoeff = 0.0f, gainCoeff = 0.0f;
    double sampleRate = 48000.0;
    float stepA = 0.0f, stepB = 0.0f; // 7.3 and 11.9 Hz in turns per sample

    // Random start phases and a fresh sequence from the seed.
    void reset (std::uint32_t seed, double newSampleRate);
    float next();
    // next() n times, the values into out: the steps one by one, the sines four at a time.
    // n is 1 to maxRun.
    static constexpr int maxRun = 256;
    void nextRun (float* out, int n) noexcept;
    // The same step without the output, for a deck whose flutter is exactly 0 this sample.
    void advanceSilently();
    // The step alone, inline, for a caller that steps other sources in the same loop and takes
    // the values from the state it leaves (valueFrom). Within stepsWithinTurn of the last wrap
    // test neither phase can reach 1, and a step may leave the tests out (mayTurn false).
    template <bool mayTurn = true>
    void step() noexcept;
    // The step in its two parts: a step's two random words give its noise and gain draws, on
    // one word or on four lanes, and the rest of the step takes them. A caller that draws the
    // words itself leaves state at the last one it gave.
    template <typename W>
    static auto drawsFrom (W noiseWord, W gainWord) noexcept;
    template <bool mayTurn = true>
    void stepWith (float noiseDraw, float gainDraw) noexcept;
    int stepsWithinTurn (int most) const noexcept
    {
        return std::min (tape_math::stepsSurelyBelow (phaseA, stepA, 1.0f, most),
                         tape_math::stepsSurelyBelow (phaseB, stepB, 1.0f, most));
    }

    // The output once a step has left these values, on one value or on four lanes.
    template <typename V>
    static V valueFrom (V phaseA, V phaseB, V noise2, V gain) noexcept
    {
        const V v = (0.5f * tape_math::sinTurnsOfPhase (phaseA) + 0.3f * tape_math::sinTurnsOfPhase (phaseB) + noise2) * gain;
        return tape_math::clipToUnit (v);
    }
};

template <typename W>
[[gnu::always_inline]] inline auto WowFlutterLfo::drawsFrom (W noiseWord, W gainWord) noexcept
{
    // A draw is (k - 2^23) * 2^-23 exactly for the word's top 24 bits k, so its scaling by 3 or
    // by 0.25 folds into that power of two: the same floats, one operation fewer.
    const auto centred = [] (W word) {
        if constexpr (std::is_same_v<W, std::uint32_t>)
            return static_cast<float> (static_cast<std::int32_t> (word >> 8) - 8388608);
        else
            return __builtin_convertvector ((tape_math::Int4) (word >> 8) - 8388608, tape_math::Float4);
    };
    const auto noiseDraw = centred (noiseWord) * (3.0f / 8388608.0f);
    const auto gainDraw = centred (gainWord) * (0.25f / 8388608.0f) + 0.75f;
    return std::pair { noiseDraw, gainDraw };
}

template <bool mayTurn>
[[gnu::always_inline]] inline void WowFlutterLfo::step() noexcept
{
    const std::uint32_t noiseWord = tape_random::step (state);
    const std::uint32_t gainWord = tape_random::step (state);
    const auto [noiseDraw, gainDraw] = drawsFrom (noiseWord, gainWord);
    stepWith<mayTurn> (noiseDraw, gainDraw);
}

template <bool mayTurn>
[[gnu::always_inline]] inline void WowFlutterLfo::stepWith (float noiseDraw, float gainDraw) noexcept
{
    phaseA += stepA;
    if (mayTurn && phaseA >= 1.0f)
        phaseA -= 1.0f;
    phaseB += stepB;
    if (mayTurn && phaseB >= 1.0f)
        phaseB -= 1.0f;

    noise1 += (noiseDraw - noise1) * noiseCoeff;
    noise2 += (noise1 - noise2) * noiseCoeff;
    gain += (gainDraw - gain) * gainCoeff;
}
