#pragma once

#include "plugins/brannix_morvel/editor/HoodPanel.h"
#include "plugins/brannix_morvel/editor/MorvelButton.h"
#include "plugins/brannix_morvel/editor/MorvelEye.h"
#include "plugins/brannix_morvel/editor/MorvelThemes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The Brannix Morvel window: the look's title, the mirror view with its menu and hood buttons, the
// subtitle and the version, and the hood beside them while it is open. Look and hood live in the
// processor, so the window keeps no state of its own and has no timer. Message thread only.
class MorvelEditor : public juce::AudioProcessorEditor
{
public:
    explicit MorvelEditor (morvel::MorvelProcessor& processor);
    ~MorvelEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Takes over a changed look (menu colours and font), then repaints.
    void applyLook();
    void setHoodOpen (bool open);

    MorvelEye& getEye() noexcept { return eye; }
    morvel::theme::MenuLook& getMenuLook() noexcept { return windowLook.menus(); }
    morvel::ui::Button& getMenuButton() noexcept { return menuButton; }
    morvel::ui::Button& getHoodButton() noexcept { return hoodButton; }
    morvel::ui::HoodPanel& getHoodPanel() noexcept { return hoodPanel; }
    const morvel::theme::Look& currentLook() const { return windowLook.current(); }
    // Where the title is drawn for a title of that width.
    juce::Rectangle<float> titleBox (float titleWidth) const;

private:
    morvel::MorvelProcessor& morvelProcessor;
    tolvane::mirror::WindowLook windowLook; // the shared set and the menu look-and-feel
    MorvelEye eye;
    morvel::ui::HoodPanel hoodPanel;
    morvel::ui::UiContext uiContext;
    morvel::ui::Button menuButton;
    morvel::ui::Button hoodButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelEditor)
};
