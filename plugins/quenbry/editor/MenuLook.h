#pragma once

#include "plugins/quenbry/editor/Theme.h"

namespace qnby::theme
{
// Dresses the editor's popup menus and the preset box in the current look. Message thread.
class MenuLook : public juce::LookAndFeel_V4
{
public:
    MenuLook();

    // Takes the colours of the current look; menu owners call it (after useLookOf) before showing a menu.
    void refreshColours();

    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    // "FREEZE · CC 7" and the like in the menu's mono: JUCE's own would bold it into a system sans.
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName,
                                                const juce::PopupMenu::Options& options) override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    // The box's text on one line, shortened with an ellipsis: a long name never wraps under the chevron.
    void drawLabel (juce::Graphics& g, juce::Label& label) override;

    // The in-window messages: the look's panel and ink, the display italic for the title and the
    // sans for the text, buttons framed as the preset bar's.
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;

private:
    std::shared_ptr<Fonts> fonts;
};
} // namespace qnby::theme
