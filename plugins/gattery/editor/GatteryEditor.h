#pragma once

#include "plugins/gattery/editor/Help.h"
#include "plugins/gattery/editor/Knob.h"
#include "plugins/gattery/editor/Look.h"
#include "plugins/gattery/editor/PresetStrip.h"
#include "plugins/gattery/editor/Riso.h"
#include "plugins/gattery/editor/TideView.h"
#include "shared/messages/MessageOverlay.h"

#include <juce_audio_processors/juce_audio_processors.h>

class GatteryProcessor;

// Gattery's fixed 520 x 700 window printed in the riso style: title, preset strip, tide view,
// six knobs and the help button, with the preset menu, the save dialog and the manual export.
// Message thread.
class GatteryEditor : public juce::AudioProcessorEditor
{
public:
    explicit GatteryEditor (GatteryProcessor&);
    ~GatteryEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    enum MenuId
    {
        firstFactoryId = 1,
        firstUserId = 10000, // clear of the action ids however many presets there are
        savePresetId = 2000,
        showFolderId = 2001,
        manualId = 1
    };

    juce::PopupMenu makePresetMenu (const juce::StringArray& userNames);
    void handlePresetMenuResult (int result, const juce::StringArray& userNames);
    juce::File suggestedPresetFile() const;

    void showPresetMenu();
    void showSavePresetDialog();
    // The save chooser's end: writes the preset to the chosen file, or says that it could not.
    void finishPresetSave (const juce::File& chosen);
    void showHelpMenu();
    void exportManual();

    gtry::theme::Riso& getTheme() const { return *theme; }
    gtry::ui::Look& getLook() { return editorLook; }
    const juce::FileChooser* getFileChooser() const { return fileChooser.get(); }

    // Every message to the user goes through here: a card over the window, printed as it is.
    void showMessage (const juce::String& title, const juce::String& text);
    const juce::String& getLastMessage() const { return lastMessage; }
    tolvane::messages::MessageOverlay& getMessage() { return message; }

private:
    void showLoadFailure();

    GatteryProcessor& processor;
    std::shared_ptr<gtry::theme::Riso> theme;
    gtry::ui::Look editorLook;
    gtry::ui::TideView tideView;
    gtry::ui::PresetStrip presetStrip;
    gtry::ui::Knob rateKnob, dampKnob, depthKnob, lpgKnob, mixKnob, volumeKnob;
    gtry::ui::Help helpButton;
    tolvane::messages::MessageOverlay message;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::String lastMessage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GatteryEditor)
};
