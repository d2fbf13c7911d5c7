#pragma once

#include "plugins/gattery/editor/Riso.h"

namespace gtry::ui
{
// The editor's look-and-feel: popup menus and text buttons printed with the theme. Message thread.
class Look : public juce::LookAndFeel_V4
{
public:
    explicit Look (const theme::Riso& theme);

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    // Headers in the monospaced semibold: JUCE's own bolded menu font would drop the embedded face.
    juce::Font getSectionHeaderFont() const;
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics&, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName, const juce::PopupMenu::Options&) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    // The in-window messages: printed on paper, the title in the serif, the text in the mono.
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                               bool down) override;

private:
    const theme::Riso& theme;
};
} // namespace gtry::ui
