#pragma once

#include "plugins/wendrick/processor/TapeProcessor.h"
#include "shared/decks/IconButton.h"
#include "shared/decks/ModeSwitch.h"
#include "shared/decks/PresetComboBox.h"
#include "shared/decks/PresetDialog.h"
#include "shared/decks/ReelDisplay.h"
#include "shared/decks/Surface.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

// What sets one tape plug-in's window apart from another's, as far as the shared editor knows.
struct TapeEditorLayout
{
    const char* productName; // settings file, manual file name
    int designWidth;
    int designHeight;
    const char* title;          // the header's product name
    const char* subtitle;       // UTF-8, followed by the version label
    const char* presetCaption;  // the caption left of the preset bar; null for none
    int presetCaptionWidth;
    int presetBoxWidth;
};

// The window of a tape plug-in: laid out once at the design size on a Surface that carries the window
// scale, with the header (title, EASY/PRO switch, preset bar), the product's easy or pro page, and the preset
// dialog above all. A 33 ms timer keeps it in step with the processor. The product's editor builds its pages
// and then calls finishSetUp. Message thread only.
class TapeEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    static constexpr int headerHeight = 64;

    // Preset menu item IDs. User presets start far above the actions, so that no number of preset files can
    // make a preset's item stand for an action.
    static constexpr int noUserPresetsId = 999;
    static constexpr int savePresetId = 3001;
    static constexpr int deletePresetId = 3002;
    static constexpr int showPresetFolderId = 3003;
    static constexpr int firstUserPresetId = 10000;
    static constexpr int manualMenuId = 1;

    TapeEditor (TapeProcessor& processor, const TapeEditorLayout& layout);
    ~TapeEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // One display tick (every 33 ms).
    void timerCallback() override;

    void showPage (bool easy);

    // Preset bar.
    void rebuildPresetMenu();
    void updatePresetDisplay();
    // Acts on the item the box shows now.
    void presetMenuItemChosen();
    // Acts on the item chosen from the menu, whatever the box shows by then.
    void presetMenuItemChosen (int itemId);
    void stepPreset (int delta);
    void showSavePresetDialog();
    void savePresetNamed (const juce::String& name);
    void randomise();

    // Settings menu, window scale and manual.
    void showSettingsMenu();
    void settingsMenuItemChosen (int result);
    void setUiScale (float scale, bool store);
    // The export of the module's embedded manual.
    void saveManual();
    // The export with the manual's bytes given; no bytes shows that the build lacks the manual.
    void saveManual (const void* data, int size);

    float getUiScale() const noexcept { return uiScale; }
    int getShownPage() const noexcept { return shownPage; }
    const juce::Array<juce::File>& getListedPresetFiles() const noexcept { return userPresetFiles; }
    bool isManualChooserOpen() const noexcept { return manualChooser != nullptr; }
    // "<product>-v1.1.0-Manual.pdf" in the private folder the manual is opened from; empty without one.
    static juce::File manualExportFileFor (const juce::String& productName);

protected:
    // A reel on one of the pages and the processor's published values it turns with.
    struct ReelFeed
    {
        ReelDisplay* reel;
        const std::atomic<float>* speedRatio;
        const std::atomic<bool>* running;
    };

    // Adds the product's pages below the header controls, shows the page of the current mode, and sizes the
    // window from the stored scale; the product's constructor calls it once its pages exist. Each tick turns
    // the reels of the page shown.
    void finishSetUp (juce::Component& easyPage, juce::Component& proPage, std::vector<ReelFeed> easyPageReels,
                      std::vector<ReelFeed> proPageReels);
    // The rest of a tick while the easy page is shown: its offset display and motion knob.
    virtual void updateEasyPage() = 0;
    // The save chooser the manual is offered through when it cannot be opened.
    virtual std::unique_ptr<juce::FileChooser> makeManualChooser (const juce::File& start) = 0;

private:
    void paintHeader (juce::Graphics& g);
    void updateFromProcessor();

    TapeProcessor& processor;
    const TapeEditorLayout& layout;

public:
    // Children, public so that tests can reach them the way the user does.
    Surface surface;

private:
    float uiScale = 1.0f;
    juce::TooltipWindow tooltipWindow;

public:
    ModeSwitch modeSwitch;
    PresetComboBox presetBox;
    juce::Label presetLabel;
    IconButton previousButton, nextButton, randomButton, settingsButton;
    PresetDialog presetDialog;

private:
    juce::Component* easyPageShown = nullptr;
    juce::Component* proPageShown = nullptr;
    std::vector<ReelFeed> easyReels, proReels;
    std::unique_ptr<juce::FileChooser> manualChooser;
    juce::Array<juce::File> userPresetFiles;
    juce::String lastPresetName;
    int lastProgram = -2;
    int tickCount = 0;
    int shownPage = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapeEditor)
};
