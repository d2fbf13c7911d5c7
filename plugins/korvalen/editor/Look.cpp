#include "Look.h"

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
    g.setFont (theme::font (riso != nullptr ? riso->semi : nullptr, 14.0f));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}
} // namespace krvn::ui
