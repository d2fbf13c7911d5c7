/*
 * Checks the mapping between a permutation of the eight modules and its index, from 0 to 40319 (8!
 * - 1), in both directions and after a swap of neighbours.
 */
#include "plugins/korvalen/engine/morph/ChainOrder.h"

#include <gtest/gtest.h>

namespace
{
TEST (KorvalenChainOrder, EncodesPermutationsAndRefusesOthers)
{
    struct Case
    {
        const char* name;
        int order[8];
        int expected;
    };
    // Input that is not a permutation of 0..7 gets the default index, 138.
    const Case cases[] = {
        { "default", { 0, 1, 3, 2, 7, 4, 5, 6 }, 138 },
        { "identity", { 0, 1, 2, 3, 4, 5, 6, 7 }, 0 },
        { "reverse", { 7, 6, 5, 4, 3, 2, 1, 0 }, 40319 },
        { "repeated entry", { 0, 0, 1, 2, 3, 4, 5, 6 }, 138 },
        { "entry out of range", { 0, 1, 2, 3, 4, 5, 6, 8 }, 138 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (krvn::encodeOrder (c.order), c.expected) << c.name;
    EXPECT_EQ (krvn::getDefaultOrderIndex(), 138);
}

TEST (KorvalenChainOrder, DecodeClampsAndInvertsEncode)
{
    EXPECT_EQ (krvn::decodeOrder (-5).modules, (std::array<int, 8> { 0, 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_EQ (krvn::decodeOrder (50000).modules, (std::array<int, 8> { 7, 6, 5, 4, 3, 2, 1, 0 }));

    for (int index = 0; index < krvn::ChainOrder::numOrders; ++index)
        ASSERT_EQ (krvn::encodeOrder (krvn::decodeOrder (index)), index);
}

TEST (KorvalenChainOrder, NeighbourSwapExchangesOnePair)
{
    // Swapping positions 2 and 3 puts 2 before 3 again, which takes 1 * 5! = 120 off the index:
    // 138 - 120 = 18. Position -1 leaves the order as it is.
    EXPECT_EQ (krvn::applyNeighbourSwap (138, 2), 18);
    EXPECT_EQ (krvn::decodeOrder (18).modules, (std::array<int, 8> { 0, 1, 2, 3, 7, 4, 5, 6 }));
    EXPECT_EQ (krvn::applyNeighbourSwap (138, -1), 138);
}
} // namespace
