/*
 * Copies a patch into the form the effect engines and the mirror view's complexity measure take.
 */
#include "plugins/brannix/engine/BrannixPatch.h"

#include <algorithm>

namespace brannix
{

brnx::ChainSpec toChainSpec (const BrannixPatch& patch)
{
    brnx::ChainSpec chainSpec;
    // Limits the count before it bounds the loop: 9 becomes 6, so no slot past the patch's array
    // is read.
    chainSpec.count = std::clamp (patch.numSlots, 0, maxPatchSlots);
    for (int i = 0; i < chainSpec.count; ++i)
    {
        auto& slot = chainSpec.slots[i];
        slot.type = patch.slots[i].type;
        slot.variant = patch.slots[i].variant;
        std::copy (patch.slots[i].values, patch.slots[i].values + 4, slot.values);
        slot.bypassed = false;
    }
    chainSpec.hue = patch.hue;
    chainSpec.spread = patch.spread;
    chainSpec.heat = patch.heat;
    chainSpec.seed = patch.seed;
    return chainSpec;
}

} // namespace brannix
