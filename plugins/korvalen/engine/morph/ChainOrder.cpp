/*
 * Numbers the permutations of eight modules in lexicographic order, with factorials as the place
 * values; encoding and decoding undo each other, and the swap goes through both.
 */
#include "plugins/korvalen/engine/morph/ChainOrder.h"

#include <algorithm>

namespace krvn
{

namespace
{
constexpr int factorial[8] = { 1, 1, 2, 6, 24, 120, 720, 5040 };
}

int getDefaultOrderIndex() noexcept { return 138; }

int encodeOrder (const int* order) noexcept
{
    bool used[8] = {};
    int index = 0;

    for (int p = 0; p < 8; ++p)
    {
        const int module = order[p];
        if (module < 0 || module > 7 || used[module])
            return getDefaultOrderIndex();

        // The digit is the count of smaller modules still unplaced. For 0, 1, 3, 2, 7, 4, 5, 6 the
        // digits are 0, 0, 1, 0, 3, 0, 0, 0, which makes 120 + 3 * 6 = 138.
        int rank = 0;
        for (int m = 0; m < module; ++m)
            if (! used[m])
                ++rank;

        used[module] = true;
        index += rank * factorial[7 - p];
    }

    return index;
}

void decodeOrder (int index, int* order) noexcept
{
    index = std::clamp (index, 0, ChainOrder::numOrders - 1);
    int remaining[8] = { 0, 1, 2, 3, 4, 5, 6, 7 };
    int count = 8;

    for (int p = 0; p < 8; ++p)
    {
        const int d = index / factorial[7 - p];
        index %= factorial[7 - p];
        order[p] = remaining[d];
        for (int j = d; j < count - 1; ++j)
            remaining[j] = remaining[j + 1];
        --count;
    }
}

int applyNeighbourSwap (int index, int position) noexcept
{
    if (position < 0)
        return index;

    int order[8];
    decodeOrder (index, order);
    // Place 6 is the last with a neighbour after it.
    const int p = std::min (position, 6);
    std::swap (order[p], order[p + 1]);
    return encodeOrder (order);
}

} // namespace krvn
