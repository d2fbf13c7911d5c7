#pragma once

#include "Analysers.h"
#include "Buttons.h"
#include "ChainList.h"
#include "Knob.h"
#include "Look.h"
#include "Meters.h"
#include "MorphSlider.h"
#include "PresetStrip.h"
#include "Switch.h"
#include "Theme.h"

#include "plugins/korvalen/processor/KorvalenProcessor.h"

#include "shared/decks/Surface.h"
#include "shared/messages/MessageOverlay.h"

#include <array>
#include <functional>
#include <memory>

// The Korvalen window: one 1200 by 600 surface, scaled as a whole to the size the user picked.
// Every press in the window is at most one undo step; a 50 ms timer brings it up to date.
class KorvalenEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit KorvalenEditor (KorvalenProcessor& processor);
    ~KorvalenEditor() override;

    static constexpr int designWidth = 1200, designHeight = 600;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void setWindowScale (float newScale, bool store);
    float getWindowScale() const { return scale; }
    void showSettingsMenu();
    // What a choice in the settings menu does: the manual, or a window size stored for next time.
    void handleSettingsMenuResult (int id);
    void undo();
    void redo();
    void layoutChildren();

    // Whatever changes while one is alive becomes exactly one undo entry.
    struct UndoStep
    {
        explicit UndoStep (KorvalenProcessor* p) : processor (p)
        {
            processor->endUndoGesture();
            processor->beginUndoGesture();
        }
        ~UndoStep() { processor->endUndoGesture(); }
        KorvalenProcessor* processor;
        JUCE_DECLARE_NON_COPYABLE (UndoStep)
    };

    // Status line.
    void refresh() { timerCallback(); }
    juce::String getEventText() const;
    juce::String getStatusText() const;

    // Chain resets: what "usual order", "all on" and "all off" replaced, per sound.
    struct ChainReset
    {
        bool valid = false;
        int order = 0;
        std::array<bool, 8> on {};
    };
    enum ChainResetKind { orderReset = 0, allOnReset = 1, allOffReset = 2 };
    void toggleUsualOrder();
    void toggleAllModules (bool on);
    void refreshChainButtons();
    bool allModulesAre (bool on) const;
    const ChainReset& getChainReset (int slot, int kind) const { return chainResets[(size_t) (slot & 1)][(size_t) kind]; }

    // Morph auto: where sound A starts on the host's timeline.
    double getQuarterNotesPerBar() const;
    double getNearestBarStart() const;
    juce::String formatBarPosition (double position) const;
    void placeAutoOrigin (int which, double position);
    juce::PopupMenu makeMorphAutoMenu (double here, double quarterNotesPerBar) const;
    void showMorphAutoMenu();
    void handleMorphAutoMenuResult (int id, double here, double quarterNotesPerBar);
    void paintSurface (juce::Graphics& g);

    // The copy and paste keys.
    void copySound();
    void pasteSound();

    // Menus, dialogs and the manual (KorvalenEditorMenus.cpp).
    void showPresetMenu();
    void showSavePresetDialog (bool morphPreset);
    void showSlotMenu();
    void showModuleMenu (int module);
    void showAccidentsMenu();
    void exportManual();
    // Runs a preset change as one undo step, asking first when it would replace an unsaved morph pair.
    void runPresetAction (bool loadsMorph, std::function<void()> action);

    // Each menu is built afresh when it opens; its result handler is what a choice does.
    static constexpr int firstUserPresetId = 10000;
    juce::PopupMenu makePresetMenu (const juce::StringArray& userNames) const;
    void handlePresetMenuResult (int id, const juce::StringArray& userNames);
    juce::PopupMenu makeSlotMenu() const;
    void handleSlotMenuResult (int id);
    // What the module menu acts on: the module as it was when its menu opened.
    struct ModuleMenuState
    {
        int module = 0;
        bool wasOn = false;
        int position = 0;
    };
    ModuleMenuState readModuleMenuState (int module) const;
    juce::PopupMenu makeModuleMenu (const ModuleMenuState& state) const;
    void handleModuleMenuResult (const ModuleMenuState& state, int id);
    juce::PopupMenu makeAccidentsMenu() const;
    void handleAccidentsMenuResult (int id);
    void showPresetFolder();
    void savePresetTo (const juce::File& file, bool morphPreset);
    // On the surface, in the editor's look and scale.
    void showMessage (const juce::String& text);
    // Set by tests: menus are handed here instead of being shown.
    std::function<void (const juce::PopupMenu&, std::function<void (int)>)> menuLauncherForTesting;
    void launchMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> onResult);
    void stepPreset (int direction);

    KorvalenProcessor& processor;
    std::shared_ptr<krvn::theme::Riso> theme;
    krvn::ui::Look look;
    Surface surface;
    float scale = 1.0f;
    krvn::ui::PresetStrip presetStrip;
    krvn::ui::Meter inputMeter, outputMeter;
    krvn::ui::LevelMeter inputLevelMeter, outputLevelMeter;
    krvn::ui::SpectrumView spectrum;
    krvn::ui::ScopeView scope;
    krvn::ui::CorrelationView correlation;
    krvn::ui::InfoLine infoLine;
    krvn::ui::HeatMeter heatMeter;
    krvn::ui::Switch accidentsSwitch;
    krvn::ui::Lens lens;
    krvn::ui::ChainList chainList;
    krvn::ui::Knob inputKnob, outputKnob, mixKnob;
    krvn::ui::Lock mixLock;
    krvn::ui::Fader kaputtFader;
    krvn::ui::SmallButton usualOrderKey, allOnKey, allOffKey;
    krvn::ui::SmallButton limitKey, monoKey, matchKey;
    float limiterLamp = 0.0f;
    float shownLimiterLamp = -1.0f;
    krvn::ui::SmallButton saveKey;
    krvn::ui::MorphSlider morphSlider;
    krvn::ui::SmallButton copyKey, pasteKey;
    krvn::ui::UndoButton undoKey, redoKey;
    int autoHoldTicks = 0;
    int shownSlot = 0;
    float shownDisplayMorph = 0.0f;
    std::array<std::array<ChainReset, 3>, 2> chainResets {};
    krvn::ui::Help helpKey;
    tolvane::messages::MessageOverlay message;
    std::unique_ptr<juce::FileChooser> fileChooser;

private:
    void timerCallback() override;
    void toggleParameter (const char* id);
    float rawValue (const char* id) const;
    float plainValue (const char* id) const;
    ChainReset& editedReset (int kind);
    juce::String moduleName (int module) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvalenEditor)
};
