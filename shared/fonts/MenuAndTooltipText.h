#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvane::fonts
{
// JUCE 7 draws popup section headers with getPopupMenuFont().boldened(), which drops an embedded
// typeface: this draws the header where JUCE places it (x + 12, width - 16, the upper 0.8 of the
// row, bottom-left, one line), in the font given.
void drawPopupSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& text,
                             const juce::Font& font, juce::Colour colour);

// JUCE 7 lays tooltips out in a plain bold font that only the default look-and-feel resolves:
// the same centred, balanced layout (at most 400 wide) in the font given.
juce::TextLayout layoutTooltip (const juce::String& text, const juce::Font& font, juce::Colour colour);

// Where JUCE puts a tooltip of that layout: beside the mouse, towards the parent's centre.
juce::Rectangle<int> placeTooltip (const juce::TextLayout& layout, juce::Point<int> screenPos,
                                   juce::Rectangle<int> parentArea);
} // namespace tolvane::fonts
