/*
 * Replaces the popup and arrow keys of a combo box so that choices end in one of two callbacks.
 * With onItemChosen set, popup results and arrow keys go through choose; without it, popup results
 * go to onChange and keys to JUCE's own handling.
 */
#include "shared/decks/PresetComboBox.h"

void PresetComboBox::showPopup()
{
    // The ticks go into a copy, leaving the box's own menu as it was built.
    auto menu = *getRootMenu();
    const auto selected = getSelectedId();

    for (juce::PopupMenu::MenuItemIterator iterator (menu, true); iterator.next();)
    {
        auto& item = iterator.getItem();

        // Entries with ID 0 cannot be chosen; without this test they would be ticked whenever
        // nothing is selected.
        if (item.itemID != 0)
            item.isTicked = item.itemID == selected;
    }

    menu.setLookAndFeel (&getLookAndFeel());

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withItemThatMustBeVisible (selected)
                             .withInitiallySelectedItem (selected)
                             .withMinimumWidth (getWidth())
                             .withMaximumNumColumns (1)
                             .withStandardItemHeight (getHeight());

    // The menu closes later, perhaps after the box is gone, hence the SafePointer.
    menu.showMenuAsync (options,
                        [safeThis = juce::Component::SafePointer<PresetComboBox> (this)] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->handlePopupResult (result);
                        });
}

void PresetComboBox::handlePopupResult (int result)
{
    // Needed even after a cancel: JUCE otherwise regards the popup as still open and does not open
    // it again.
    hidePopup();

    if (result == 0)
        return;

    if (onItemChosen != nullptr)
    {
        choose (result);
        return;
    }

    // JUCE sends no notification when the ID stays the same, so a repeated choice calls onChange
    // directly.
    if (result != getSelectedId())
        setSelectedId (result, juce::sendNotificationAsync);
    else if (onChange)
        onChange();
}

bool PresetComboBox::keyPressed (const juce::KeyPress& key)
{
    const bool back = key == juce::KeyPress::upKey || key == juce::KeyPress::leftKey;
    const bool on = key == juce::KeyPress::downKey || key == juce::KeyPress::rightKey;

    // JUCE's own box would only move its selection, leaving it to show what never loaded.
    if (onItemChosen == nullptr || ! (back || on))
        return juce::ComboBox::keyPressed (key);

    const auto delta = back ? -1 : 1;

    for (int i = getSelectedItemIndex() + delta; juce::isPositiveAndBelow (i, getNumItems()); i += delta)
    {
        const auto id = getItemId (i);

        if (isItemEnabled (id))
        {
            choose (id);
            break;
        }
    }

    // The key counts as used even at the end of the list, where no item was chosen.
    return true;
}

void PresetComboBox::choose (int itemId)
{
    // The box shows the item before the callback runs, and silently, so onChange does not fire
    // too. Callers must have checked onItemChosen.
    setSelectedId (itemId, juce::dontSendNotification);
    onItemChosen (itemId);
}
