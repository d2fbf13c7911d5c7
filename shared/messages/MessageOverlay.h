#pragma once

#include "shared/platform/KeysWhileOpen.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tolvane::messages
{
// The keys of every in-window dialog: Return confirms, Escape closes, Tab is kept so the focus
// never leaves for the controls beneath; true when the key was one of them. Other keys (and
// these with command or alt) are left to the window and the host.
bool answerDialogKey (const juce::KeyPress& key, const std::function<void()>& confirm, const std::function<void()>& close);

// A short message with "OK", or a question with a confirm button and "Cancel", laid as a card over
// the whole of the component it is a child of (the editor's scaled surface), so it is drawn at the
// window's scale, inside the window, with the look-and-feel that component inherits: the card in
// the AlertWindow background, outline and text colours, the title and message in the alert title
// and message fonts, the buttons as that look draws text buttons. While it shows, nothing beneath
// takes a click; Return confirms and Escape closes, whichever button was last touched. It never
// enters JUCE's process-wide modal state, so other plug-in windows in the host stay usable.
// Shown while its window does not have the keys (another window holds them, or it is not on the
// screen yet), it takes them the moment its window does. Message thread only.
class MessageOverlay : public juce::Component
{
public:
    MessageOverlay();
    ~MessageOverlay() override;

    // A message with one "OK". A show while open replaces what it says (and drops a pending question).
    void showMessage (const juce::String& title, const juce::String& text);
    // A question: onConfirm runs only when it is confirmed, after the overlay has closed.
    void showQuestion (const juce::String& title, const juce::String& text, const juce::String& confirmText,
                       std::function<void()> onConfirm);

    // The action button and Return: closes, then runs a question's callback.
    void confirm();
    // "Cancel", "OK" of a message, and Escape: closes without the callback.
    void close();

    bool isOpen() const noexcept { return isVisible(); }
    bool isQuestion() const noexcept { return question; }
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getMessage() const noexcept { return message; }
    // The card, in the overlay's (its parent's) coordinates.
    juce::Rectangle<int> getCardBounds() const;

    // Told each time a message or question opens (tests and owners that log what the user saw).
    std::function<void()> onShown;

    juce::TextButton actionButton, cancelButton { "Cancel" };

    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentSizeChanged() override;

private:
    void present();
    juce::TextLayout layoutMessage (float width) const;

    juce::String title, message;
    bool question = false;
    std::function<void()> onConfirm;
    // Last, so that it is gone before anything it calls.
    tolvane::platform::KeysWhileOpen keys { *this, [this] { return isOpen(); }, [this] { grabKeyboardFocus(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageOverlay)
};
} // namespace tolvane::messages
