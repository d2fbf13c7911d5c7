#pragma once

#include "plugins/brannix_morvel/processor/MorvelProcessor.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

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

// A menu's items as tests read them (separators left out).
struct MenuLine
{
    int id;
    juce::String text;
    bool enabled, ticked, header;
};

inline std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSeparator)
            lines.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSectionHeader });
    }
    return lines;
}
} // namespace morvel::testing
