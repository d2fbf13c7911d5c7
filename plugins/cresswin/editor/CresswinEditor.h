#pragma once

#include "plugins/cresswin/editor/CresswinLookAndFeel.h"
#include "plugins/cresswin/editor/Dialog.h"
#include "plugins/cresswin/editor/Display.h"
#include "plugins/cresswin/editor/Engage.h"
#include "plugins/cresswin/editor/ExtrasPanel.h"
#include "plugins/cresswin/editor/IconButton.h"
#include "plugins/cresswin/editor/Knob.h"
#include "plugins/cresswin/editor/PresetBox.h"
#include "plugins/cresswin/editor/Segmented.h"
#include "plugins/cresswin/editor/Surface.h"

class CresswinProcessor;

// The Cresswin window: one 900 x 560 board scaled as a whole to the stored window size.
// Message thread, except valueTreePropertyChanged (see there).
class CresswinEditor : public juce::AudioProcessorEditor, private juce::Timer, private juce::ValueTree::Listener
{
public:
    explicit CresswinEditor (CresswinProcessor&);
    ~CresswinEditor() override;

    static constexpr int designWidth = 900, designHeight = 560;

    // Clamped to 0.75..2 (non-finite gives 1); with save it is also kept in the settings file.
    void setUiScale (double scale, bool save);
    double getUiScale() const { return uiScale; }

    void paint (juce::Graphics&) override;
    void resized() override;

    // "Space + Time  ·  Mono sum" and the like, from the switches' shown states.
    juce::String getRoutingSummary() const;
    juce::String getOutputCaption() const;

    void showPresetMenu();
    // "<" and ">": the previous or next preset, or a word that it could not be loaded.
    void stepPreset (int delta);
    void presetMenuItemChosen (int id, const juce::StringArray& userNames, const juce::String& nameWhenBuilt);
    void showSaveDialog();
    void showSettingsMenu();
    void settingsMenuItemChosen (int id);
    void saveManual();

    // The menus as they would be shown now (tests read their items).
    juce::PopupMenu buildPresetMenu (juce::StringArray& userNames) const;
    juce::PopupMenu buildSettingsMenu() const;

    static juce::String manualFileName();
    // The temporary copy the manual is opened from; empty when no private folder can be made.
    static juce::File manualCopyFile();

    float getSpaceLampLevel() const { return spaceLampLevel; }
    float getTimeLampLevel() const { return timeLampLevel; }
    bool isChooserOpen() const { return fileChooser != nullptr; }

    CresswinProcessor& processor;
    ui::LookAndFeel lookAndFeel;
    ui::Surface surface;

    ui::Knob inputGainKnob, actionKnob, reactionKnob, rateKnob, depthKnob, manualKnob;
    ui::Segmented spaceShapeSwitch, timeShapeSwitch, outputSwitch;
    ui::Engage spaceEngage, timeEngage, loopEngage;
    ui::Display display;
    ui::ExtrasPanel extrasPanel;
    ui::Dialog presetDialog;
    ui::IconButton prevButton { 0 }, nextButton { 1 }, randomButton { 2 }, settingsButton { 3 };
    ui::PresetBox presetBox;
    juce::TextButton saveButton { "Save" }, loopTrigButton { "Loop & Trig" };

    void timerCallback() override;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    // A host's state restore replaces the whole tree, which arrives here and not as a property change.
    void valueTreeRedirected (juce::ValueTree&) override;
    void refreshPresetBoxLater();
    void showLoadFailure();
    void paintSurface (juce::Graphics&);

    double uiScale = 1.0;
    float spaceLampLevel = 0.0f, timeLampLevel = 0.0f;
    int lastRepaintState = -1;
    juce::Random random;
    juce::TooltipWindow tooltipWindow { &surface };
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CresswinEditor)
};
