#pragma once

#include "Theme.h"

namespace krvn::ui
{
// The editor's look-and-feel: paper popups framed by a rule line, items in Book. Installed on the
// editor, so its children and the menus it shows use it.
class Look : public juce::LookAndFeel_V4
{
public:
    explicit Look (const theme::Riso* riso);

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    // JUCE emboldens the item font for headers, which drops an embedded typeface; Semi is the
    // nearest weight we carry.
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName,
                                                const juce::PopupMenu::Options& options) override;

    // The in-window messages: a paper card, Jost, and keys drawn as the editor's own.
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;

private:
    const theme::Riso* riso;
};
} // namespace krvn::ui
