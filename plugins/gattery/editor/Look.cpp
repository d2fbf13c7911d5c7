/*
 * Dresses JUCE's popup menus, alert windows and text buttons in the colours and fonts of one Riso
 * theme. The constructor copies theme colours into JUCE's colour table for the parts JUCE draws
 * itself, while the overrides read the theme again at each call. Only a reference to the theme is
 * kept, so the theme must outlive this object.
 */
#include "plugins/gattery/editor/Look.h"

#include "shared/fonts/MenuAndTooltipText.h"

namespace gtry::ui
{
Look::Look (const theme::Riso& riso) : theme (riso)
{
    setColour (juce::PopupMenu::backgroundColourId, theme.paper);
    setColour (juce::PopupMenu::textColourId, theme.ink);
    setColour (juce::PopupMenu::headerTextColourId, theme.blue);
    // The uint8 cast picks the 0 to 255 overload of withAlpha rather than the 0 to 1 float one:
    // 0x40 is 64 of 255, about a quarter.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, theme.pink.withAlpha ((juce::uint8) 0x40));
    setColour (juce::PopupMenu::highlightedTextColourId, theme.ink);

    setColour (juce::AlertWindow::backgroundColourId, theme.paperLight);
    setColour (juce::AlertWindow::textColourId, theme.ink);
    setColour (juce::AlertWindow::outlineColourId, theme.ink.withAlpha ((juce::uint8) 153));
    setColour (juce::TextButton::textColourOffId, theme.ink);
    setColour (juce::TextButton::textColourOnId, theme.ink);
}

void Look::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (theme.paper);
    g.setColour (theme.ink.withAlpha ((juce::uint8) 153));
    g.drawRect (0, 0, width, height, 1);
}

juce::Font Look::getPopupMenuFont() { return theme.menuFont; }

juce::Font Look::getSectionHeaderFont() const
{
    // Takes its height from the menu font, so headers and items keep one size if that font
    // changes.
    return theme::Riso::makeFont (theme.monoSemiBold, theme.menuFont.getHeight(), 0.0f);
}

void Look::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  const juce::String& sectionName, const juce::PopupMenu::Options&)
{
    tolvane::fonts::drawPopupSectionHeader (g, area, sectionName, getSectionHeaderFont(),
                                            findColour (juce::PopupMenu::headerTextColourId));
}

juce::Font Look::getAlertWindowTitleFont() { return theme.helpFont; }

juce::Font Look::getAlertWindowMessageFont() { return theme.menuFont; }

void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    // Half a pixel in on each side, so the one-pixel outline, centred on this edge, stays inside
    // the component.
    const auto area = button.getLocalBounds().toFloat().reduced (0.5f);
    // Down is tested first because a pressed button is usually highlighted too.
    g.setColour (down ? theme.pink.withAlpha ((juce::uint8) 0x59) : highlighted ? theme.pink.withAlpha ((juce::uint8) 0x26) : theme.paper);
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (theme.ink.withAlpha ((juce::uint8) 191));
    g.drawRoundedRectangle (area, 3.0f, 1.0f);
}

juce::Font Look::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Scales with the button up to a cap: a height of 24 gives 11.52, and 28 would give 13.44 but
    // stops at 13.
    return theme.valueFont.withHeight (juce::jmin (0.48f * (float) buttonHeight, 13.0f));
}
} // namespace gtry::ui
