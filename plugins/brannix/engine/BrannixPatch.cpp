#include "plugins/brannix/engine/BrannixPatch.h"

#include <algorithm>

namespace brannix
{

brnx::ChainSpec toChainSpec (const BrannixPatch& patch)
{
    brnx::ChainSpec spec;
    spec.count = std::clamp (patch.numSlots, 0, maxPatchSlots);
    for (int i = 0; i < spec.count; ++i)
    {
        auto& slot = spec.slots[i];
        slot.type = patch.slots[i].type;
        slot.variant = patch.slots[i].variant;
        std::copy (patch.slots[i].values, patch.slots[i].values + 4, slot.values);
        slot.bypassed = false;
    }
    spec.hue = patch.hue;
    spec.spread = patch.spread;
    spec.heat = patch.heat;
    spec.seed = patch.seed;
    return spec;
}

} // namespace brannix
