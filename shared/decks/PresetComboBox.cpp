#include "shared/decks/PresetComboBox.h"

void PresetComboBox::showPopup()
{
    auto menu = *getRootMenu();
    const auto selected = getSelectedId();

    for (juce::PopupMenu::MenuItemIterator iterator (menu, true); iterator.next();)
    {
        auto& item = iterator.getItem();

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

    menu.showMenuAsync (options,
                        [safeThis = juce::Component::SafePointer<PresetComboBox> (this)] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->handlePopupResult (result);
                        });
}

void PresetComboBox::handlePopupResult (int result)
{
    hidePopup();

    if (result == 0)
        return;

    if (onItemChosen != nullptr)
    {
        setSelectedId (result, juce::dontSendNotification);
        onItemChosen (result);
        return;
    }

    if (result != getSelectedId())
        setSelectedId (result, juce::sendNotificationAsync);
    else if (onChange)
        onChange();
}
