#pragma once

#include "plugins/dravik/editor/DravikLookAndFeel.h"
#include "plugins/dravik/editor/Fader.h"
#include "plugins/dravik/editor/Keyboard.h"
#include "plugins/dravik/editor/Knob.h"
#include "plugins/dravik/editor/PresetComboBox.h"
#include "plugins/dravik/editor/Rocker.h"
#include "plugins/dravik/editor/Surface.h"
#include "shared/messages/MessageOverlay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DravikProcessor;

// The instrument's window: one 1240 x 600 board scaled as a whole (75 % to 200 %), five panels
// with a control for every parameter, the preset bar, and the on-screen keyboard. Message thread.
class DravikEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    static constexpr int designWidth = 1240;
    static constexpr int designHeight = 600;

    explicit DravikEditor (DravikProcessor& processorToEdit);
    ~DravikEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // Clamps the scale (not finite: 1), sizes the window and, with store, remembers the scale.
    void setUiScale (float scale, bool store);
    float getUiScale() const { return uiScale; }

    // The preset bar.
    void rebuildPresetMenu();
    void updatePresetDisplay (const juce::String& name);
    // Loads the item chosen from the menu, whatever the box shows by then.
    void presetChosen (int itemId);
    // A press of an arrow: a preset that cannot be loaded is passed over to the next one.
    void stepPreset (int delta);
    void showSavePresetDialog();
    void savePresetDialogFinished (int result, const juce::String& typedName);
    void showDeletePresetDialog();
    void deletePresetConfirmed (int result, const juce::String& name);

    // The "?" button: window size and manual.
    void showSettingsMenu();
    void settingsMenuItemChosen (int result);
    void saveManual();

    // The name box of a save goes through here: JUCE's own alert window, drawn with the
    // editor's look, centred on the editor, asynchronous and deleted once answered. With
    // nameText the box carries a text field "name" holding it. onResult receives the button's
    // result and the still open window, and is skipped when the editor has gone meanwhile.
    // Messages and the delete question lie on the board instead (getMessage).
    void showDialog (const juce::MessageBoxOptions& options, std::optional<juce::String> nameText,
                     std::function<void (int result, juce::AlertWindow& window)> onResult);

    // For tests: told of every alert window as it opens, with what it asks.
    std::function<void (juce::AlertWindow& window, const juce::MessageBoxOptions& options)> onDialogShown;

    dravik::ui::PresetComboBox& getPresetBox() { return presetBox; }
    dravik::ui::Keyboard& getKeyboard() { return keyboard; }
    dravik::ui::Surface& getSurface() { return surface; }
    tolvane::messages::MessageOverlay& getMessage() { return message; }
    juce::FileChooser* getManualChooser() const { return manualChooser.get(); }
    const juce::StringArray& getUserPresetNames() const { return userPresetNames; }

private:
    void paintSurface (juce::Graphics& g);
    void paintSplitMarker (juce::Graphics& g);
    void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title);
    void layoutFaderRow (std::vector<std::unique_ptr<dravik::ui::Fader>>& faders, juce::Rectangle<int> area);

    void addFader (std::vector<std::unique_ptr<dravik::ui::Fader>>& list, const juce::String& parameterId,
                   const juce::String& label, juce::Colour capColour);
    void addKnob (std::vector<std::unique_ptr<dravik::ui::Knob>>& list, const juce::String& parameterId,
                  const juce::String& label);
    void addRocker (const juce::String& parameterId, const juce::String& label, const juce::String& offText,
                    const juce::String& onText);

    // Loads a box item's preset; false when it could not be loaded (the sound stays).
    bool loadPreset (int itemId);
    juce::String currentPresetName() const;
    bool rangeIsFull() const;
    int splitKey() const;
    void showFailure (const juce::String& title, const juce::String& text);
    void tellHostProgramChanged();

    DravikProcessor& processor;
    dravik::ui::LookAndFeel lookAndFeel;
    dravik::ui::Surface surface;
    float uiScale = 1.0f;

    std::vector<std::unique_ptr<dravik::ui::Fader>> stringFaders;
    std::vector<std::unique_ptr<dravik::ui::Fader>> synthFaders;
    std::unique_ptr<dravik::ui::Fader> bassFader;
    std::vector<std::unique_ptr<dravik::ui::Rocker>> synthRockers;
    std::unique_ptr<dravik::ui::Rocker> staccatoRocker, rangeRocker;
    std::vector<std::unique_ptr<dravik::ui::Knob>> keyboardKnobs;
    std::vector<std::unique_ptr<dravik::ui::Knob>> outputKnobs;

    dravik::ui::PresetComboBox presetBox;
    juce::TextButton prevButton { "<" }, nextButton { ">" }, saveButton { "Save" }, deleteButton { "Delete" },
        settingsButton { "?" };

    std::unique_ptr<juce::FileChooser> manualChooser;
    juce::StringArray userPresetNames;
    juce::String lastPresetName;

    dravik::ui::Keyboard keyboard;

    juce::Rectangle<int> stringsArea, synthArea, bassArea, keyboardArea, outputArea;
    int lastSplitKey = -1;
    int lastRangeFull = -1;

    juce::Component::SafePointer<juce::AlertWindow> openDialog;
    // Failures and the delete question, on the board above every control, so they scale with it.
    tolvane::messages::MessageOverlay message;
    // A plug-in window has no tooltip window of its host's; this one lies on the board, so tips scale with it.
    juce::TooltipWindow tooltipWindow { &surface };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravikEditor)
};
