#pragma once

#include "plugins/quenbry/editor/MenuLook.h"
#include "plugins/quenbry/editor/PlainButtons.h"
#include "shared/decks/PresetComboBox.h"

#include <functional>

class QuenbryProcessor;

namespace qnby::ui
{
// The preset box with a popup of its own: moods as submenus, upwards, 24 px rows, inside the
// plug-in window. Its answer goes through the shared box's result handler.
class PresetComboBox : public ::PresetComboBox
{
public:
    PresetComboBox();

    std::function<void()> onBeforePopup;

    // The menu as the popup shows it: the current item ticked, and its mood with it.
    juce::PopupMenu makePopupMenu();
    // Upwards, at least as wide as the box, one column of 24 px rows, inside the plug-in window.
    juce::PopupMenu::Options makePopupOptions();
    void showPopup() override;
};

// Steps through, chooses, saves, copies and pastes whole sounds; each change is one undo step.
class PresetBar : public juce::Component
{
public:
    static constexpr int copyId = 900, pasteId = 901, firstUserId = 1000;

    explicit PresetBar (QuenbryProcessor& processor);
    ~PresetBar() override;

    void rebuildPresetMenu();
    // From the editor's timer: rebuilds the box when the processor's preset name changed behind
    // the bar's back (a host's program, a state, an undo), so the box never shows a stale name.
    void refresh();
    void stepPreset (int direction);
    void handleMenuResult (int id);
    void savePreset();
    // The end of the save dialog: the file chosen, or an empty one when it was cancelled.
    void saveChosenFile (const juce::File& chosen);

    PresetComboBox& getBox() { return box; }
    FrameButton& getPreviousButton() { return previous; }
    FrameButton& getNextButton() { return next; }
    FrameButton& getSaveButton() { return save; }
    const juce::FileChooser* getSaveChooser() const { return saveChooser.get(); }
    // Where the bar's messages are shown (the window's message card); the title and the text.
    std::function<void (const juce::String&, const juce::String&)> onMessage;
    // The last message shown to the user, empty before the first.
    const juce::String& getLastMessage() const { return lastMessage; }

    void resized() override;

private:
    // Loads a menu item's preset; false when it could not be loaded.
    bool loadPreset (int id);
    void showSaveFailure();
    void say (const juce::String& text);

    QuenbryProcessor& processor;
    theme::MenuLook menuLook;
    FrameButton previous, next, save;
    PresetComboBox box;
    juce::Array<juce::File> userFiles;
    juce::String shownPresetName;
    std::unique_ptr<juce::FileChooser> saveChooser;
    juce::String lastMessage;
};
} // namespace qnby::ui
