/*
 * Dresses the editor's popup menus, alert messages and text buttons in the theme's colours and
 * fonts. Colours are stored once, in the constructor, under JUCE's own ids, so stock drawing code
 * picks them up too. Fonts are made from the Riso typefaces each time they are asked for. The Riso
 * is not owned and must outlive this object; it may be null, and theme::font is then given no
 * typeface.
 */
#include "Look.h"

#include "shared/fonts/MenuAndTooltipText.h"

namespace krvn::ui
{
Look::Look (const theme::Riso* risoToUse) : riso (risoToUse)
{
    setColour (juce::PopupMenu::backgroundColourId, theme::colour (theme::paper));
    setColour (juce::PopupMenu::textColourId, theme::colour (theme::ink));
    setColour (juce::PopupMenu::headerTextColourId, theme::colour (theme::inkSoft));
    // The highlighted row swaps ink and paper.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, theme::colour (theme::ink));
    setColour (juce::PopupMenu::highlightedTextColourId, theme::colour (theme::paper));

    setColour (juce::AlertWindow::backgroundColourId, theme::colour (theme::paper));
    setColour (juce::AlertWindow::textColourId, theme::colour (theme::ink));
    setColour (juce::AlertWindow::outlineColourId, theme::colour (theme::rule));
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

namespace krvn::ui
{
juce::Font Look::getAlertWindowTitleFont()
{
    return theme::font (riso != nullptr ? riso->semi : nullptr, 16.0f);
}

juce::Font Look::getAlertWindowMessageFont()
{
    return theme::font (riso != nullptr ? riso->book : nullptr, 14.0f);
}

juce::Font Look::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Half the button's height, up to 13: a 20 pixel button gets 10, and one of 30 pixels gets 13
    // instead of 15.
    return theme::font (riso != nullptr ? riso->medium : nullptr, juce::jmin (13.0f, (float) buttonHeight * 0.5f), 0.02f);
}

void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    // A button that is toggled on is drawn like one held down. The colour JUCE passes in is
    // ignored.
    theme::drawKey (g, button.getLocalBounds().toFloat(), down || button.getToggleState(), highlighted, 5.0f);
}

void Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    // This has to stay the same test as in drawButtonBackground, or the text could take the colour
    // meant for the other state.
    const auto lit = down || button.getToggleState();
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (theme::colour (lit ? theme::paper : theme::ink));
    // The text sinks by one pixel between the raised and the pressed state.
    g.drawText (button.getButtonText(), button.getLocalBounds().toFloat().translated (0.0f, lit ? 0.5f : -0.5f),
                juce::Justification::centred, false);
}
} // namespace krvn::ui
