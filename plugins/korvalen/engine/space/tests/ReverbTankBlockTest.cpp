#include "plugins/korvalen/engine/space/ReverbTank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

using krvn::dsp::ReverbTank;

namespace
{
struct TankCase
{
    const char* name;
    double sampleRate;
    float scale, preDelayMs, dampingHz, tapGain; // the character
    float modDepth, sharedDepth, dampingFactor;  // its modulation and damping at some kaputt
    int block;
};

// The three characters at rest and at full kaputt, at the block sizes a host hands over.
const TankCase tankCases[] = {
    { "box at rest", 48000.0, 0.075f, 0.3f, 5200.0f, 0.0f, 0.15f, 0.0f, 0.0f, 32 },
    { "box at full kaputt", 48000.0, 0.075f, 0.3f, 5200.0f, 0.0f, 1.65f, 2.0f, 0.0f, 32 },
    { "box at full kaputt, short blocks", 44100.0, 0.075f, 0.3f, 5200.0f, 0.0f, 1.65f, 2.0f, 0.0f, 5 },
    { "chamber", 48000.0, 0.32f, 1.5f, 6500.0f, 0.0f, 1.4f, 1.5f, 0.8f, 7 },
    { "plate with its taps", 48000.0, 1.0f, 2.0f, 8500.0f, 0.5f, 3.0f, 5.0f, 0.8f, 32 },
    { "plate, one sample a block", 96000.0, 1.0f, 2.0f, 8500.0f, 0.5f, 0.5f, 0.0f, 0.8f, 1 },
};

std::vector<float> monoNoise (size_t n, std::uint32_t seed)
{
    std::vector<float> x (n);
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = 0.4f * (static_cast<float> (seed >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}
} // namespace

// A block through processBlock gives the very samples of the same block fed one sample at a time,
// whether the lines' reads all lie behind the block or the modulation brings one inside it.
TEST (KorvalenReverbTank, BlockGivesTheSamplesOfSampleBySample)
{
    for (const auto& c : tankCases)
    {
        SCOPED_TRACE (c.name);
        ReverbTank bySample, byBlock;
        bySample.prepare (c.sampleRate, c.scale, c.preDelayMs, c.dampingHz, c.tapGain);
        byBlock.prepare (c.sampleRate, c.scale, c.preDelayMs, c.dampingHz, c.tapGain);

        const auto n = static_cast<size_t> (3.0 * c.sampleRate);
        const auto input = monoNoise (n, 777u);
        std::vector<float> expectedLeft (n), expectedRight (n), left (n), right (n);
        int closeBlocks = 0, farBlocks = 0;
        for (size_t pos = 0; pos < n; pos += static_cast<size_t> (c.block))
        {
            const int k = static_cast<int> (std::min (n - pos, static_cast<size_t> (c.block)));
            const double seconds = static_cast<double> (pos) / c.sampleRate;
            // The decay time sweeps so that the feedback gains change on the way.
            const auto decay = static_cast<float> (1.0 + 0.9 * std::sin (seconds * 2.1));
            bySample.update (decay, c.modDepth, c.sharedDepth, seconds, k, c.dampingFactor);
            byBlock.update (decay, c.modDepth, c.sharedDepth, seconds, k, c.dampingFactor);

            float nearest = 1.0e9f;
            for (int line = 0; line < 8; ++line)
                nearest = std::min ({ nearest, byBlock.readDelay (line, 0.0f), byBlock.readDelay (line, 1.0f) });
            ++(nearest < static_cast<float> (k + 2) ? closeBlocks : farBlocks);

            for (int i = 0; i < k; ++i)
            {
                const auto out = bySample.process (input[pos + static_cast<size_t> (i)], static_cast<float> (i) * (1.0f / static_cast<float> (k)));
                expectedLeft[pos + static_cast<size_t> (i)] = out.left;
                expectedRight[pos + static_cast<size_t> (i)] = out.right;
            }
            byBlock.processBlock (input.data() + pos, left.data() + pos, right.data() + pos, k);
        }
        // The index of the first sample that differs: n when none does.
        const auto agreeing = [] (const std::vector<float>& a, const std::vector<float>& b) {
            return static_cast<size_t> (std::mismatch (a.begin(), a.end(), b.begin()).first - a.begin());
        };
        EXPECT_EQ (agreeing (left, expectedLeft), n);
        EXPECT_EQ (agreeing (right, expectedRight), n);
        EXPECT_GT (farBlocks, 0);
        if (c.sharedDepth >= 2.0f && c.scale < 0.1f)
        {
            EXPECT_GT (closeBlocks, 0); // the box's modulation reaches inside a block
        }
    }
}

// Each line's modulation target is the float that the library's sines give, from the first seconds
// of a song to two days into it, where the song clock's angles have left the range of the tank's
// own sines. The depths keep every target inside one block's step, so the offset after one update
// from rest is the target itself.
TEST (KorvalenReverbTank, ModulationTargetsAreTheLibrarySinesFloats)
{
    constexpr double fs = 48000.0, twoPi = 6.283185307179586;
    constexpr float scale = 0.075f, modDepth = 0.15f, sharedDepth = 0.015f;
    constexpr float rates[8] = { 0.63f, 0.79f, 0.91f, 1.0f, 1.07f, 1.19f, 1.31f, 1.43f };
    ReverbTank tank;
    tank.prepare (fs, scale, 0.3f, 5200.0f, 0.0f);

    std::vector<double> times = { 0.0, 1.0e-9, 0.5, 1.0 / 3.0, 59.999, 3600.0, 86399.5, 145000.0, 145900.0, 150000.0, 172800.25 };
    std::uint32_t seed = 99u;
    for (int k = 0; k < 20000; ++k)
    {
        seed = seed * 1664525u + 1013904223u;
        times.push_back (std::ldexp (static_cast<double> (seed), -32) * (k % 2 == 0 ? 20.0 : 20000.0));
    }
    int differing = 0;
    for (const double seconds : times)
    {
        tank.clear();
        tank.update (1.0f, modDepth, sharedDepth, seconds, 32, 0.0f);
        const double shared = sharedDepth * std::sin (twoPi * 0.3 * seconds);
        for (int i = 0; i < 8; ++i)
        {
            const auto expected = static_cast<float> (
                (modDepth * scale * std::sin (twoPi * 0.8 * rates[i] * seconds + 0.83 * i) + shared) * 0.001 * fs);
            ASSERT_LT (std::abs (expected), 1.6f);
            if (std::bit_cast<std::uint32_t> (tank.getModulationOffset (i)) != std::bit_cast<std::uint32_t> (expected))
            {
                if (++differing <= 5)
                    ADD_FAILURE() << "line " << i << " at " << seconds << " s: " << tank.getModulationOffset (i) << " for " << expected;
            }
        }
    }
    EXPECT_EQ (differing, 0);
}
