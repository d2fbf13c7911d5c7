#pragma once

#include "plugins/wendrick/editor/WendrickLookAndFeel.h"
#include "plugins/wendrick/processor/WendrickProcessor.h"
#include "shared/decks/EasyPage.h"
#include "shared/decks/IconButton.h"
#include "shared/decks/ModeSwitch.h"
#include "shared/decks/PresetComboBox.h"
#include "shared/decks/PresetDialog.h"
#include "shared/decks/ProPage.h"
#include "shared/decks/Surface.h"
#include "shared/decks/VersionLabel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The Wendrick window: laid out once at 1040 x 532 on a Surface that carries the window scale, with the
// header (title, EASY/PRO switch, preset bar), the easy or the pro page, and the preset dialog above all.
// A 33 ms timer keeps it in step with the processor. Message thread only.
class WendrickEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    static constexpr int designWidth = 1040;
    static constexpr int designHeight = 532;
    static constexpr int headerHeight = 64;

    // Preset menu item IDs. User presets start far above the actions, so that no number of preset files can
    // make a preset's item stand for an action.
    static constexpr int noUserPresetsId = 999;
    static constexpr int savePresetId = 3001;
    static constexpr int deletePresetId = 3002;
    static constexpr int showPresetFolderId = 3003;
    static constexpr int firstUserPresetId = 10000;
    static constexpr int manualMenuId = 1;

    // The module's default look-and-feel while any Wendrick editor is open.
    struct DefaultLookAndFeel
    {
        DefaultLookAndFeel();
        ~DefaultLookAndFeel();

        WendrickLookAndFeel lookAndFeel;
    };

    explicit WendrickEditor (WendrickProcessor& processor);
    ~WendrickEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // One display tick (every 33 ms).
    void timerCallback() override;

    void showPage (bool easy);

    // Preset bar.
    void rebuildPresetMenu();
    void updatePresetDisplay();
    void presetMenuItemChosen();
    void stepPreset (int delta);
    void showSavePresetDialog();
    void savePresetNamed (const juce::String& name);
    void randomise();

    // Settings menu, window scale and manual.
    void showSettingsMenu();
    void settingsMenuItemChosen (int result);
    void setUiScale (float scale, bool store);
    void saveManual();
    // The export with the manual's bytes given; no bytes shows that the build lacks the manual.
    void saveManual (const void* data, int size);

    float getUiScale() const noexcept { return uiScale; }
    int getShownPage() const noexcept { return shownPage; }
    const juce::Array<juce::File>& getListedPresetFiles() const noexcept { return userPresetFiles; }
    bool isManualChooserOpen() const noexcept { return manualChooser != nullptr; }
    // The file the manual is exported to before it is opened.
    static juce::File getManualExportFile();

private:
    void paintHeader (juce::Graphics& g);
    void updateFromProcessor();
    void offerManualSaveDialog (const void* data, int size);

    WendrickProcessor& processor;
    std::shared_ptr<DefaultLookAndFeel> defaultLookAndFeel;
    WendrickLookAndFeel lookAndFeel;

public:
    // Children, public so that tests can reach them the way the user does.
    Surface surface;

private:
    float uiScale = 1.0f;
    juce::TooltipWindow tooltipWindow;

public:
    EasyPage easyPage;
    ProPage proPage;
    ModeSwitch modeSwitch;
    PresetComboBox presetBox;
    juce::Label presetLabel;
    IconButton previousButton, nextButton, randomButton, settingsButton;
    PresetDialog presetDialog;

private:
    std::unique_ptr<juce::FileChooser> manualChooser;
    juce::Array<juce::File> userPresetFiles;
    juce::String lastPresetName;
    int lastProgram = -2;
    int tickCount = 0;
    int shownPage = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WendrickEditor)
};

// The module's live default look-and-feel, made when none is alive; each editor holds a share.
std::shared_ptr<WendrickEditor::DefaultLookAndFeel> getSharedDefaultLookAndFeel();
