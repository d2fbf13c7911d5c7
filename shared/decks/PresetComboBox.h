#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A combo box whose popup ticks the current item, keeps one column at the box's width, and reports a choice of
// the already selected item again (through onChange at once), so that choosing it repeats its action.
class PresetComboBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    void showPopup() override;
    // With onItemChosen set, an arrow key steps to the neighbouring enabled item as a choice from the menu
    // would: the box never shows an item whose sound or action has not happened.
    bool keyPressed (const juce::KeyPress& key) override;
    // The popup's completion; public so that owners and tests can feed it a result.
    void handlePopupResult (int result);

    // When set, a chosen item is handed over at once as itself, instead of through onChange after an
    // asynchronous notification: by then a rebuilt menu or a host's program change may show another item.
    std::function<void (int itemId)> onItemChosen;

private:
    void choose (int itemId);
};
