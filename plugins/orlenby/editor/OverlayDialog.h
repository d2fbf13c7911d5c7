#pragma once

#include "shared/platform/KeysWhileOpen.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orlenby::ui
{
// The in-window dialog over the whole editor: a preset name to save, a question, or a message.
// While it shows, nothing beneath it takes a click, and shown while its window does not have the
// keys, it takes them the moment its window does. Message thread.
class OverlayDialog : public juce::Component
{
public:
    enum Mode
    {
        closed = 0,
        save = 1,
        confirm = 2,
        info = 3
    };

    static constexpr int cardWidth = 380;
    static constexpr int saveCardHeight = 176;
    static constexpr int cardHeight = 150;

    OverlayDialog();
    ~OverlayDialog() override;

    // Asks for a name; one of existingNames (any letter case) is only replaced after a question.
    void showSave (const juce::String& initialName, const juce::StringArray& existingNames,
                   std::function<void (const juce::String&)> onSave);
    void showConfirm (const juce::String& title, const juce::String& message, const juce::String& confirmText,
                      std::function<void()> onConfirm);
    void showInfo (const juce::String& title, const juce::String& message);

    void close();
    // The action button, or Return in the name field.
    void confirmChoice();

    int getMode() const noexcept { return mode; }
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getMessage() const noexcept { return message; }
    juce::Rectangle<int> getCardBounds() const;

    // Return confirms and Escape closes in every mode, whichever button was touched last.
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextEditor nameEditor;
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton actionButton;

private:
    void present();

    int mode = closed;
    juce::String title;
    juce::String message;
    juce::StringArray existingNames;
    std::function<void (const juce::String&)> onSave;
    std::function<void()> onConfirm;
    // Last, so that it is gone before anything it calls.
    tolvane::platform::KeysWhileOpen keys { *this, [this] { return mode != closed; },
                                            [this] { mode == save ? nameEditor.grabKeyboardFocus() : grabKeyboardFocus(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayDialog)
};
} // namespace orlenby::ui
