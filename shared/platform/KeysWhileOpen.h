#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tolvane::platform
{
// Keeps the keys with a card laid over its window while the card is open. A card shown while its
// window has not the keys (another window holds them: a viewer the card reports on, the host's
// own) grabs them in vain, and when the window gets them back it hands them to the control it
// had before, or to its first, beneath the card: Return would press that. So whenever the focus
// lands elsewhere in the card's window while it is open, `takeKeys` takes them back (for the
// card, or for its name field). Message thread only.
class KeysWhileOpen : private juce::FocusChangeListener
{
public:
    KeysWhileOpen (juce::Component& card, std::function<bool()> isOpen, std::function<void()> takeKeys);
    ~KeysWhileOpen() override;

private:
    void globalFocusChanged (juce::Component* focused) override;

    juce::Component& card;
    std::function<bool()> isOpen;
    std::function<void()> takeKeys;

    JUCE_DECLARE_NON_COPYABLE (KeysWhileOpen)
};
} // namespace tolvane::platform
