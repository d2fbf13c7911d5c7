#pragma once

#include "plugins/orlenby/editor/Knob.h"
#include "plugins/orlenby/editor/Meters.h"
#include "plugins/orlenby/editor/OrlenbyLookAndFeel.h"
#include "plugins/orlenby/editor/OverlayDialog.h"
#include "plugins/orlenby/editor/PresetBarButtons.h"
#include "plugins/orlenby/processor/OrlenbyProcessor.h"
#include "shared/decks/Surface.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The Orlenby window: a 760 x 438 design on a Surface that carries the window scale, with the
// header and preset bar, the seven stage knobs, the meters and the output knob, and the dialog
// above all. A 33 ms timer follows the processor. Message thread only.
class OrlenbyEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int designWidth = 760;
    static constexpr int designHeight = 438;

    // Preset menu IDs. Factory programs are their list index + 1; user presets start far above
    // the actions, so no number of preset files can make a preset's item stand for an action.
    static constexpr int noUserPresetsId = -1;
    static constexpr int savePresetId = 10000;
    static constexpr int deletePresetId = 10001;
    static constexpr int showPresetFolderId = 10002;
    static constexpr int firstUserPresetId = 20000;

    struct StageKnob
    {
        const char* parameter;
        const char* label;
        int centreX, centreY;
        juce::uint32 colour;
        const char* mix;
    };

    static const StageKnob stageKnobs[7];

    explicit OrlenbyEditor (OrlenbyProcessor& processor);
    ~OrlenbyEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // One display tick; the timer calls it every 33 ms.
    void timerCallback() override;

    void refreshPresetDisplay();

    // The preset menu for a list, with its loaded entry ticked; item IDs as above.
    static juce::PopupMenu makePresetMenu (const juce::Array<PresetEntry>& list, bool userPresetLoaded,
                                           const juce::String& presetName);
    // The list index a menu ID stands for, or -1.
    static int presetIndexForMenuId (const juce::Array<PresetEntry>& list, int id);

    void stepPreset (int delta);
    void showPresetMenu();
    void presetMenuItemChosen (int id, const juce::Array<PresetEntry>& list);
    void showSavePresetDialog();
    void savePresetNamed (const juce::String& name);
    void deletePresetFile (const juce::File& file);
    void showSettingsMenu();
    void settingsMenuItemChosen (int id);
    void setUiScale (float scale, bool store);
    void saveManual();

    float getUiScale() const noexcept { return uiScale; }
    const orlenby::ui::MeterBallistics& getMeterBallistics() const noexcept { return ballistics; }
    bool isManualChooserOpen() const noexcept { return manualChooser != nullptr; }

    // The exported manual's file name, with the version in it.
    static juce::String manualFileName();

private:
    void paintSurface (juce::Graphics& g);
    bool isUserPresetLoaded() const;

    OrlenbyProcessor& orlenbyProcessor;
    OrlenbyLookAndFeel lookAndFeel;

public:
    // Children, public so tests reach them the way the user does.
    Surface surface;

private:
    float uiScale = 1.0f;

public:
    juce::OwnedArray<orlenby::ui::Knob> knobs;
    std::unique_ptr<orlenby::ui::Knob> outputKnob;
    orlenby::ui::VuMeter vuMeter;
    orlenby::ui::GrMeter grMeter;

private:
    orlenby::ui::MeterBallistics ballistics;
    int tickCount = 0;

public:
    orlenby::ui::BarIconButton previousButton { orlenby::ui::BarIconButton::previousGlyph, "Previous preset" };
    orlenby::ui::BarIconButton nextButton { orlenby::ui::BarIconButton::nextGlyph, "Next preset" };
    orlenby::ui::BarIconButton saveButton { orlenby::ui::BarIconButton::saveGlyph, "Save preset" };
    orlenby::ui::BarIconButton settingsButton { orlenby::ui::BarIconButton::settingsGlyph, "Window size and manual" };
    orlenby::ui::PresetNameButton presetButton { "Preset" };
    orlenby::ui::OverlayDialog dialog;

private:
    std::unique_ptr<juce::FileChooser> manualChooser;
    juce::TooltipWindow tooltipWindow { &surface, 600 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrlenbyEditor)
};

// Where a knob's box lies for its centre in design pixels: 140 wide, the caption above the
// knob and its ring, the value line below.
void placeKnob (orlenby::ui::Knob& knob, juce::Point<float> centre);
