#pragma once

#include "plugins/brannix_morvel/processor/MorvelProcessor.h"

#include <gtest/gtest.h>

namespace morvel::testing
{
// Removes slots from the end, or adds the first types the rack takes, until it holds `count`.
inline void setSlotCount (MorvelProcessor& processor, int count)
{
    while (processor.getRack().numSlots > count)
        processor.removeSlot (processor.getRack().numSlots - 1);
    for (int type = 0; type < 16 && processor.getRack().numSlots < count; ++type)
        processor.addEffect (type);
    ASSERT_EQ (processor.getRack().numSlots, count);
}
} // namespace morvel::testing
