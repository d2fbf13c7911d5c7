/*
 * Listens to the desktop's focus changes from construction to destruction and calls back when
 * focus lands beside an open card in the same window.
 */
#include "shared/platform/KeysWhileOpen.h"

namespace tolvane::platform
{
KeysWhileOpen::KeysWhileOpen (juce::Component& c, std::function<bool()> open, std::function<void()> take)
    : card (c), isOpen (std::move (open)), takeKeys (std::move (take))
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KeysWhileOpen::~KeysWhileOpen()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void KeysWhileOpen::globalFocusChanged (juce::Component* focused)
{
    // Focus on the card or its children ends here, so takeKeys moving it there does not trigger
    // another call.
    if (focused == nullptr || focused == &card || card.isParentOf (focused) || ! card.isShowing() || ! isOpen())
        return;
    if (focused->getTopLevelComponent() == card.getTopLevelComponent())
        takeKeys();
}
} // namespace tolvane::platform
