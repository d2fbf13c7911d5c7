#include "plugins/korvalen/engine/rotor/PlateRoom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using krvn::dsp::PlateRoom;

// The room run a block at a time gives the samples of the room run sample by sample, with its
// decay moving and its modulation anchored afresh between blocks as the cabinet does.
TEST (KorvalenPlateRoom, BlockGivesTheSamplesOfSampleBySample)
{
    struct Case
    {
        double sampleRate;
        int block;
    };
    for (const auto c : { Case { 48000.0, 32 }, Case { 44100.0, 7 }, Case { 96000.0, 32 }, Case { 22050.0, 1 }, Case { 192000.0, 19 } })
    {
        SCOPED_TRACE (c.sampleRate);
        SCOPED_TRACE (c.block);
        PlateRoom bySample, byBlock;
        bySample.prepare (c.sampleRate);
        byBlock.prepare (c.sampleRate);

        const auto n = static_cast<size_t> (2.0 * c.sampleRate);
        std::vector<float> input (n), expectedLeft (n), expectedRight (n), left (n), right (n);
        std::uint32_t seed = 4242u;
        for (auto& x : input)
        {
            seed = seed * 1664525u + 1013904223u;
            x = 0.5f * (static_cast<float> (seed >> 8) / 8388608.0f - 1.0f);
        }

        for (size_t pos = 0; pos < n; pos += static_cast<size_t> (c.block))
        {
            const int k = static_cast<int> (std::min (n - pos, static_cast<size_t> (c.block)));
            const auto decay = static_cast<float> (0.32 + 0.1 * std::sin (static_cast<double> (pos) / c.sampleRate * 3.0));
            for (auto* room : { &bySample, &byBlock })
            {
                room->setDecay (decay);
                room->anchorModulation();
            }
            for (int i = 0; i < k; ++i)
            {
                const auto out = bySample.process (input[pos + static_cast<size_t> (i)]);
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
        EXPECT_GT (*std::max_element (left.begin(), left.end()), 0.01f); // the room did ring
    }
}
