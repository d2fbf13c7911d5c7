#pragma once

#include "plugins/brannix/engine/BrannixPatch.h"

#include <algorithm>
#include <initializer_list>

namespace brannix::testing
{
// A patch of the given slot types in order, every knob at its middle but the first, at k0.
inline BrannixPatch patchOf (std::initializer_list<int> types, float k0 = 0.5f)
{
    BrannixPatch patch;
    for (int type : types)
    {
        auto& slot = patch.slots[patch.numSlots++];
        slot.type = type;
        std::fill (slot.values, slot.values + 4, 0.5f);
        slot.values[0] = k0;
    }
    return patch;
}
} // namespace brannix::testing
