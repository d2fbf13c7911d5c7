#include "Look.h"

#include "shared/fonts/MenuAndTooltipText.h"

namespace krvn::ui
{
Look::Look (const theme::Riso* risoToUse) : riso (risoToUse)
{
    setColour (juce::PopupMenu::backgroundColourId, theme::colour (theme::paper));
    setColour (juce::PopupMenu::textColourId, theme::colour (theme::ink));
    setColour (juce::PopupMenu::headerTextColourId, theme::colour (theme::inkSoft));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, theme::colour (theme::ink));
    setColour (juce::PopupMenu::highlightedTextColourId, theme::colour (theme::paper));
}

void Look::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (theme::colour (theme::rule));
    g.drawRect (0, 0, width, height, 1);
}

juce::Font Look::getPopupMenuFont()
{
    return theme::font (riso != nullptr ? riso->book : nullptr, 14.0f);
}

void Look::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  const juce::String& sectionName, const juce::PopupMenu::Options&)
{
    tolvane::fonts::drawPopupSectionHeader (g, area, sectionName, theme::font (riso != nullptr ? riso->semi : nullptr, 14.0f),
                                            findColour (juce::PopupMenu::headerTextColourId));
}
} // namespace krvn::ui
