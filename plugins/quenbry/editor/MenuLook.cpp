/*
 * Gives JUCE's menus, message windows, buttons and combo boxes the colours and fonts of the
 * current look. Two routes are used: refreshColours copies palette entries into JUCE's colour
 * table for what JUCE draws itself, while the drawing overrides read the palette at each paint.
 * The copied colours stay as they are until refreshColours runs again, so it has to follow a
 * change of look.
 */
#include "plugins/quenbry/editor/MenuLook.h"

#include "shared/fonts/MenuAndTooltipText.h"

namespace qnby::theme
{
MenuLook::MenuLook() : fonts (getSharedFonts()) { refreshColours(); }

void MenuLook::refreshColours()
{
    const auto& p = palette (currentLook.load());
    setColour (juce::PopupMenu::backgroundColourId, p[1]);
    setColour (juce::PopupMenu::textColourId, p[4]);
    setColour (juce::PopupMenu::headerTextColourId, p[5]);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, p[4]);
    setColour (juce::PopupMenu::highlightedTextColourId, p[1]);
    setColour (juce::AlertWindow::backgroundColourId, p[1]);
    setColour (juce::AlertWindow::textColourId, p[4]);
    setColour (juce::AlertWindow::outlineColourId, p[2]);
}

void MenuLook::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                  bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                  const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                  const juce::Colour* textColour)
{
    // The shortcut text is held back with an empty string, so the base class draws the rest of the
    // row and the text can be added below in its own font and colour.
    juce::LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                             {}, icon, textColour);

    if (isSeparator || shortcutKeyText.isEmpty())
        return;

    auto r = area.reduced (1);
    // The side inset shrinks on narrow menus: 3 pixels at a width of 60, and 5 from 100 upwards.
    r = r.reduced (juce::jmin (5, area.getWidth() / 20), 0);
    r.removeFromRight (4);
    const auto& p = palette (currentLook.load());
    g.setFont (fonts->withHeight (7, 11.5f));
    g.setColour (isHighlighted ? p[1].withAlpha ((juce::uint8) 178) : p[5]);
    g.drawFittedText (shortcutKeyText, r, juce::Justification::centredRight, 1);
}

juce::Font MenuLook::getPopupMenuFont() { return fonts->withHeight (7, 13.0f); }

void MenuLook::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                      const juce::String& sectionName, const juce::PopupMenu::Options&)
{
    tolvane::fonts::drawPopupSectionHeader (g, area, sectionName, getPopupMenuFont(),
                                            findColour (juce::PopupMenu::headerTextColourId));
}

juce::Font MenuLook::getAlertWindowTitleFont() { return (*fonts)[4]; }

juce::Font MenuLook::getAlertWindowMessageFont() { return (*fonts)[8]; }

juce::Font MenuLook::getTextButtonFont (juce::TextButton&, int) { return (*fonts)[7]; }

void MenuLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    // Comes before currentLook is read, so that the palette is picked for the window this button
    // is in.
    useLookOf (&button);
    const auto& p = palette (currentLook.load());
    // Half the 1.3-pixel line width, so the outline is not clipped at the button's edge.
    const auto area = button.getLocalBounds().toFloat().reduced (0.65f);
    if (down || highlighted)
    {
        // A pressed button is usually highlighted too, so down is tested first and gives the
        // stronger fill.
        g.setColour (p[2].withAlpha (down ? 0.6f : 0.3f));
        g.fillRoundedRectangle (area, 5.0f);
    }
    g.setColour (p[2]);
    g.drawRoundedRectangle (area, 5.0f, 1.3f);
}

void MenuLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    useLookOf (&button);
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (palette (currentLook.load())[4]);
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

juce::Component* MenuLook::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // With a parent component JUCE shows the menu inside that component instead of in a desktop
    // window of its own. The target's window comes first; the parent named in the options counts
    // only when there is no target.
    if (auto* target = options.getTargetComponent())
        return target->getTopLevelComponent();
    return options.getParentComponent();
}

void MenuLook::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    useLookOf (&box);
    const auto& p = palette (currentLook.load());
    // The box shows its text through a child label, so the ink is handed over as a colour and not
    // drawn here.
    box.setColour (juce::ComboBox::textColourId, p[4]);

    const auto w = (float) width, h = (float) height;
    g.setColour (p[2]);
    // The limits keep the size from going negative when the box is smaller than the line.
    g.drawRoundedRectangle (0.65f, 0.65f, juce::jmax (w - 1.3f, 0.0f), juce::jmax (h - 1.3f, 0.0f), 5.0f, 1.3f);

    juce::Path chevron;
    chevron.startNewSubPath (w - 17.0f, h / 2.0f - 2.0f);
    chevron.lineTo (w - 13.0f, h / 2.0f + 2.0f);
    chevron.lineTo (w - 9.0f, h / 2.0f - 2.0f);
    g.setColour (p[4]);
    g.strokePath (chevron, juce::PathStrokeType (1.3f));
}

juce::Font MenuLook::getComboBoxFont (juce::ComboBox&) { return (*fonts)[7]; }

void MenuLook::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Ends 18 pixels from the right edge, just before the chevron that starts at 17: in a box 120
    // wide the label covers 8 to 102 and the chevron begins at 103.
    label.setBounds (8, 0, box.getWidth() - 26, box.getHeight());
    label.setFont (getComboBoxFont (box));
}

void MenuLook::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    // While editing, the label's text editor shows the text, and drawing it here as well would
    // double it.
    if (label.isBeingEdited())
        return;
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
    g.setFont (getLabelFont (label));
    g.drawText (label.getText(), getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()),
                label.getJustificationType(), true);
}
} // namespace qnby::theme
