#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The dark, warm style of the tape editors: colours of JUCE's standard widgets and the drawing of rotary knobs,
// toggle buttons and combo boxes. Each tape deliverable derives its own look-and-feel from it and adds its
// typeface look-up. Message thread.
class DeckLookAndFeel : public juce::LookAndFeel_V4
{
public:
    DeckLookAndFeel();

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;
    juce::Font getPopupMenuFont() override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool buttonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle,
                           float endAngle, juce::Slider& slider) override;
    juce::Label* createSliderTextBox (juce::Slider& slider) override;
};
