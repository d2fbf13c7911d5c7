#pragma once

#include <array>

namespace krvn
{

// Module numbers, used in chain orders, the readout, solo and the menus.
enum ModuleId : int
{
    tapeModule = 0,
    squashModule = 1,
    phaseModule = 2,
    filterModule = 3,
    echoModule = 4,
    spaceModule = 5,
    panModule = 6,
    rotorModule = 7,
    numModules = 8
};

// A chain order: a permutation of the eight module numbers (first processed first) and its
// index 0..40319, which is the value of the "order" parameter.
struct ChainOrder
{
    static constexpr int numOrders = 40320;
    std::array<int, 8> modules { 0, 1, 2, 3, 4, 5, 6, 7 };
};

// Pure functions, any thread.
int getDefaultOrderIndex() noexcept;                     // tape, squash, filter, phase, rotor, echo, space, pan
int encodeOrder (const int* order) noexcept;             // not a permutation of 0..7: the default index
void decodeOrder (int index, int* order) noexcept;       // the index is clamped to 0..40319
int applyNeighbourSwap (int index, int position) noexcept; // position < 0: the index itself

inline int encodeOrder (const ChainOrder& order) noexcept { return encodeOrder (order.modules.data()); }
inline ChainOrder decodeOrder (int index) noexcept
{
    ChainOrder order;
    decodeOrder (index, order.modules.data());
    return order;
}

} // namespace krvn
