/*
 * Builds the settings menu, opens it without blocking and turns the chosen item's ID into a
 * callback; it also resizes an editor to a scale. Item IDs are the link between make and dispatch,
 * so both have to agree on them.
 */
#include "shared/decks/SettingsMenu.h"

#include "shared/decks/WindowScale.h"

namespace settingsMenu
{
juce::PopupMenu make (float currentScale)
{
    juce::PopupMenu menu;
    menu.addSubMenu ("Window Size", windowScale::makeMenu (currentScale), true);
    menu.addItem (manualId, "Manual");
    return menu;
}

void show (juce::Component& owner, juce::Component& settingsButton, juce::Component& surface, float currentScale,
           std::function<void()> onManual, std::function<void (float scale)> onScale)
{
    auto menu = make (currentScale);
    // A menu takes no look from the component it opens in, only from its own or JUCE's default one.
    menu.setLookAndFeel (&settingsButton.getLookAndFeel());
    // The call returns before anything is chosen, so the callbacks are moved into the handler. The
    // editor may be closed while the menu is open, which is why owner is held by a SafePointer.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&settingsButton).withParentComponent (&surface),
                        [safeOwner = juce::Component::SafePointer<juce::Component> (&owner), onManual = std::move (onManual),
                         onScale = std::move (onScale)] (int result)
                        {
                            if (safeOwner != nullptr)
                                dispatch (result, onManual, onScale);
                        });
}

bool dispatch (int result, const std::function<void()>& onManual, const std::function<void (float scale)>& onScale)
{
    if (result == manualId)
    {
        if (onManual != nullptr)
            onManual();

        return onManual != nullptr;
    }

    // A dismissed menu reports 0, which is no size item and ends in the return below. The item for
    // 150 % has ID 1150 and yields 1.5.
    const auto scale = windowScale::fromMenuResult (result);

    if (scale <= 0.0f || onScale == nullptr)
        return false;

    onScale (scale);
    return true;
}
} // namespace settingsMenu

namespace windowScale
{
void apply (juce::Component& editor, juce::Point<int> designSize, float scale)
{
    const auto size = windowSize (designSize, clamp (scale));

    if (editor.getWidth() == size.x && editor.getHeight() == size.y)
        editor.resized();
    else
        editor.setSize (size.x, size.y);
}
} // namespace windowScale
