#pragma once

#include "plugins/quenbry/editor/LevelRing.h"
#include "plugins/quenbry/editor/MenuLook.h"
#include "plugins/quenbry/editor/ParameterControls.h"
#include "plugins/quenbry/editor/PresetBar.h"
#include "shared/messages/MessageOverlay.h"
#include "plugins/quenbry/editor/RoundButton.h"
#include "plugins/quenbry/editor/SpiralView.h"
#include "plugins/quenbry/editor/TipsWindow.h"
#include "plugins/quenbry/editor/TransformRow.h"
#include "plugins/quenbry/editor/ValueSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <vector>

class QuenbryProcessor;

// The Quenbry window: the face (spiral inside the level rings) and, with the hood open, the
// panel with every control, the status line and the transcript. Fixed size, never scaled.
// Message thread only; the processor keeps no pointer to it.
class QuenbryEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    static constexpr int faceWidth = 520, openWidth = 1200, windowHeight = 640;

    explicit QuenbryEditor (QuenbryProcessor& processor);
    ~QuenbryEditor() override;

    void setHoodOpen (bool open);
    void setLook (int look);
    // Lays the window out again when a host state, a program or an undo changed the hood or the
    // look behind its back, so it always shows what the processor holds. The timer calls it.
    void followProcessor();
    bool isHoodShown() const { return hoodShown; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // Status line and transcript.
    juce::String updateStatusText() const;
    // What a pending MIDI learn asks the user to do, empty while nothing is armed.
    juce::String learnPrompt() const;
    void paintTranscript (juce::Graphics& g);
    std::int64_t replyIndexAt (juce::Point<int> position) const;
    juce::String getTipKeyAt (juce::Component& component, juce::Point<int> position) const;

    // Menus: the settings menu attached to a target (or at the mouse), the MIDI-learn menu at the
    // mouse. Their answers act on the state captured when they opened, and on nothing once the
    // editor is gone.
    void showSettingsMenu (juce::Component* target);
    juce::PopupMenu makeSettingsMenu() const;
    void handleSettingsMenuResult (int result, bool wasFrozen);
    void showLearnMenu (const juce::String& parameterId, const juce::String& title);
    juce::PopupMenu makeLearnMenu (const juce::String& parameterId, const juce::String& title) const;
    void handleLearnMenuResult (int result, const juce::String& parameterId, const juce::String& pendingTarget);

    // Opens a fresh copy of the manual, or offers to save it when nothing could open it.
    void exportManual();

    // Shows a menu asynchronously; tests replace it to read the menu and answer it themselves.
    using MenuLauncher = std::function<void (juce::PopupMenu, juce::PopupMenu::Options, std::function<void (int)>)>;
    static void setMenuLauncherForTesting (MenuLauncher launcher);

    // The children, for tests and for the host's view.
    qnby::ui::SpiralView& getSpiral() { return spiral; }
    qnby::ui::TransformRow& getRow (int index) { return *rows[(size_t) index]; }
    qnby::ui::LevelRing& getLevelRings() { return levelRings; }
    qnby::ui::PresetBar& getPresetBar() { return presetBar; }
    const std::vector<juce::Component*>& getHoodComponents() const { return hoodComponents; }
    const juce::FileChooser* getManualChooser() const { return manualChooser.get(); }
    qnby::tips::Window& getTipsWindow() { return *tipsWindow; }
    tolvane::messages::MessageOverlay& getMessage() { return message; }

    std::unique_ptr<juce::FileChooser> manualChooser;
    QuenbryProcessor& processor;
    std::shared_ptr<qnby::theme::Fonts> fonts;
    qnby::ui::SpiralView spiral;
    std::array<std::unique_ptr<qnby::ui::TransformRow>, 5> rows;
    qnby::ui::ChoiceSwitch scaleSwitch, syncSwitch, seedModeSwitch, voicesSwitch;
    qnby::ui::ValueSlider seedSlider;
    qnby::ui::PresetBar presetBar;
    qnby::ui::ValueSlider patienceSlider, patienceNoteSlider, cheekSlider, memorySlider, fogSlider, roomSlider,
        chatterSlider, mixSlider;
    qnby::ui::ParamButton freezeButton, forgetButton;
    qnby::ui::ParamChip haloChip, limitChip, pauseOnStopChip;
    qnby::ui::LevelRing levelRings;
    qnby::ui::ValueSlider faceCheekSlider, faceMixSlider;
    qnby::ui::RoundButton hoodButton, undoButton, redoButton, settingsButton, helpButton;
    qnby::ui::TipsChip tipsChip;

private:
    // Sees every press in the window, the editor's own included, exactly once: one press on a
    // control is one undo step, a right click on empty space opens the settings menu.
    struct PressWatcher : juce::MouseListener
    {
        explicit PressWatcher (QuenbryEditor& e) : editor (e) {}
        void mouseDown (const juce::MouseEvent& event) override { editor.handlePress (event); }
        void mouseUp (const juce::MouseEvent& event) override { editor.handleRelease (event); }
        void mouseMove (const juce::MouseEvent& event) override { editor.handleMove (event); }
        QuenbryEditor& editor;
    };

    void handlePress (const juce::MouseEvent& event);
    void handleRelease (const juce::MouseEvent& event);
    void handleMove (const juce::MouseEvent& event);
    bool isUndoNeutral (const juce::Component* component) const;
    bool isOnMessage (const juce::Component* component) const;
    void updatePatienceSliders();
    void showHood (bool open);
    void showLook (int look);
    void launchMenu (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> done);

    bool tipsShown = true;
    bool hoodShown = true;
    juce::String lastLearnPrompt;
    qnby::theme::MenuLook menuLook;
    // Over the whole window, drawn with menuLook in the window's look.
    tolvane::messages::MessageOverlay message;
    std::vector<juce::Component*> hoodComponents;
    juce::String lastStatusText;
    std::int64_t lastReplyShown = -1;
    PressWatcher pressWatcher { *this };
    std::unique_ptr<qnby::tips::Window> tipsWindow;
};
