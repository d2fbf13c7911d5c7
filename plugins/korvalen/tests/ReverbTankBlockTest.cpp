#include "plugins/korvalen/engine/ReverbTank.h"

#include <gtest/gtest.h>

#include <algorithm>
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

std::vector<float> noise (size_t n, std::uint32_t seed)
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
        const auto input = noise (n, 777u);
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
