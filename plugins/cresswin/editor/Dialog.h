#pragma once

#include "shared/platform/KeysWhileOpen.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui
{
// The editor's modal overlay: asks for a preset name (a second click confirms replacing an
// existing one) or asks to confirm an action. While it is open it holds the keyboard: Return
// confirms, Escape cancels and Tab never takes the focus to the controls behind it; shown while
// its window does not have the keys, it takes them the moment its window does. Message thread.
class Dialog : public juce::Component
{
public:
    Dialog();

    // onSave answers whether the preset was written: on false the dialog stays open and says so.
    // fileNameOf, when given, tells what is left of a name as a file name: a name of which
    // nothing is left is refused like an empty one.
    void showSave (const juce::String& initialName, std::function<bool (const juce::String&)> nameExists,
                   std::function<bool (const juce::String&)> onSave,
                   std::function<juce::String (const juce::String&)> fileNameOf = {});
    // onConfirm answers whether the action worked: on false the dialog stays open and shows
    // failureText.
    void showConfirm (const juce::String& title, const juce::String& confirmText, std::function<bool()> onConfirm,
                      const juce::String& failureText);
    // Says what needs no answer: the text on the dialog's line and one button that closes it.
    void showNotice (const juce::String& title, const juce::String& text);
    void dismiss();

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    // Box geometry for a dialog of the component's size.
    juce::Rectangle<int> getBoxBounds() const;

    const juce::String& getTitle() const { return title; }
    const juce::String& getMessage() const { return message; }
    bool isAskingName() const { return askingName; }

    juce::TextEditor nameEditor;
    juce::TextButton confirmButton, cancelButton { "Cancel" };

private:
    void runPrimaryAction();
    void submitName (const std::function<bool (const juce::String&)>& nameExists,
                     const std::function<bool (const juce::String&)>& onSave,
                     const std::function<juce::String (const juce::String&)>& fileNameOf);
    void nameEdited();
    void close();
    void takeTheKeys();

    juce::String title, message;
    std::function<void()> primaryAction;
    bool askingName = false;
    // Last, so that it is gone before anything it calls.
    tolvane::platform::KeysWhileOpen keys { *this, [this] { return isVisible(); }, [this] { takeTheKeys(); } };
};
} // namespace ui
