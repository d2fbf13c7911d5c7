#pragma once

#include "plugins/brannix_morvel/editor/MorvelButton.h"
#include "plugins/brannix_morvel/editor/MorvelRow.h"
#include "plugins/brannix_morvel/engine/RackState.h"
#include "plugins/brannix_morvel/engine/Settings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace morvel::ui
{

// The hood: header (undo, redo, heat, roll, manual), the information line, one row per slot with
// the add button under the last, and the bottom columns (what a roll keeps, heat with glide and
// tail, presets and clipboard). It owns no rack: every change is a processor operation, and a
// 33 ms refresh shows the result whoever made it. Message thread only.
class HoodPanel : public juce::Component, private juce::Timer
{
public:
    explicit HoodPanel (MorvelProcessor& processor);
    ~HoodPanel() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    // The refresh the timer runs; also run after every action and on a change of look.
    void refresh() { timerCallback(); }

    std::function<void (int serial)> onSlotTouched;
    std::function<void()> onManual;

    // The information line for the rack last shown, and the line for any such numbers.
    juce::String infoText() const;
    static juce::String formatInfoLine (int numSlots, double bpm, float matchDb, float limiterDb, int seed);
    float shownHeat() const;

    // Presets and clipboard.
    void stepPresetBy (int step);
    juce::PopupMenu buildPresetMenu (const juce::Array<juce::File>& files) const;
    void showPresetMenu();
    void handlePresetMenuResult (int result, const juce::Array<juce::File>& files);
    void finishSaveAs (const juce::File& chosen);
    void finishOpenFile (const juce::File& chosen);
    void copyToClipboard();
    void pasteFromClipboard();
    void pasteText (const juce::String& text);
    const juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }

    juce::PopupMenu buildAddMenu() const;
    void showAddMenu();
    void beginRowDrag (int position, const juce::MouseEvent& event);
    void dragRow (const juce::MouseEvent& event);
    void dropRow (const juce::MouseEvent& event);

    Row& getRow (int position) { return *rows[(size_t) juce::jlimit (0, 5, position)]; }
    juce::Rectangle<int> getHeatBarArea() const noexcept { return heatBarArea; }
    juce::Rectangle<int> getHeatButtonsArea() const noexcept { return heatButtonsArea; }
    juce::Rectangle<int> getRowsArea() const noexcept { return rowsArea; }

    // The widgets, for the editor's tests to press and look at.
    UiContext uiContext;
    Button undoButton, redoButton, manualButton, addButton;
    Button keepFxButton, keepValuesButton, keepOrderButton;
    std::array<std::unique_ptr<Button>, 4> heatButtons;
    ValueSlider glideSlider, tailSlider;
    Button previousButton, presetsButton, nextButton, copyButton, pasteButton, unlockButton;

private:
    void timerCallback() override;
    void layoutRows();
    void applySetting (const std::function<void (Settings&)>& change);
    void flashButtonText (Button& button, const juce::String& message, const juce::String& restore);
    void launchDialog (std::unique_ptr<juce::FileChooser> chooser, int flags, void (HoodPanel::*finish) (const juce::File&));

    MorvelProcessor& processor;
    std::array<std::unique_ptr<Row>, 6> rows;
    RackState shownRack;
    int shownLook = -1;
    bool refreshAll = true;
    int dragFrom = -1, dragTo = -1, dragGrabY = 0;
    int presetsFlashes = 0; // messages showing on presetsButton
    std::unique_ptr<juce::FileChooser> fileChooser;

    juce::Rectangle<int> titleArea, infoArea, rowsArea, bottomArea, heatLabelArea, heatBarArea, heatValueArea, rollArea,
        heatButtonsArea, keepsLabelArea, heatSectionArea, patchLabelArea;

    JUCE_DECLARE_WEAK_REFERENCEABLE (HoodPanel)
    JUCE_DECLARE_NON_COPYABLE (HoodPanel)
};

} // namespace morvel::ui
