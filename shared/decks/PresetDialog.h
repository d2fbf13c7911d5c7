#pragma once

#include "shared/platform/KeysWhileOpen.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The overlay an editor lays over its whole area for preset work: naming a preset before it is saved,
// confirming an action, or a short message with one OK. It never touches files; it hands the name or the
// confirmation to the caller's function. Shown while its window does not have the keys, it takes them
// the moment its window does. Message thread only.
class PresetDialog : public juce::Component
{
public:
    // nameRule turns a typed name into the preset's file name (empty when nothing usable is left); it decides
    // whether Save is possible and whether an existing preset would be replaced.
    explicit PresetDialog (std::function<juce::String (const juce::String&)> nameRule);
    ~PresetDialog() override;

    void showSave (const juce::String& name, const juce::StringArray& existingNames,
                   std::function<void (const juce::String&)> onSave);
    void showMessage (const juce::String& title, const juce::String& text, const juce::String& confirmText,
                      std::function<void()> onConfirm);
    void showInfo (const juce::String& title, const juce::String& text);

    void confirm();
    void dismiss();
    void updateOverwriteWarning();
    juce::Rectangle<int> getCardArea() const;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getMessage() const noexcept { return message; }
    const juce::String& getWarning() const noexcept { return warning; }
    bool isSaveMode() const noexcept { return saveMode; }

private:
    std::function<juce::String (const juce::String&)> nameRule;
    juce::String title, message, warning;
    juce::StringArray existingNames;
    bool saveMode = false;

public:
    juce::TextEditor nameEditor;
    juce::TextButton actionButton, cancelButton { "Cancel" };

private:
    void takeTheKeys();

    std::function<void (const juce::String&)> onSave;
    std::function<void()> onConfirm;
    // Last, so that it is gone before anything it calls.
    tolvane::platform::KeysWhileOpen keys { *this, [this] { return isVisible(); }, [this] { takeTheKeys(); } };
};
