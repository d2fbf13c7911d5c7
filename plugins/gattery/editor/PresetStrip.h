#pragma once

#include "plugins/gattery/editor/Riso.h"
#include "plugins/gattery/presets/PresetManager.h"

namespace gtry::ui
{
// The preset name between a previous and a next arrow. Arrows step through the presets, the
// name calls onNameClicked. Message thread; tree changes from any thread only post a repaint.
class PresetStrip : public juce::Component, private juce::ValueTree::Listener, private juce::AsyncUpdater
{
public:
    // Listens to the processor's parameter tree through its guarded properties, so it follows a
    // replaced state and never races the replace.
    PresetStrip (const theme::Riso& theme, presets::PresetManager& presetManager, tolvane::platform::StateProperties& state);
    ~PresetStrip() override;

    std::function<void()> onNameClicked;
    // An arrow came to a preset that could not be loaded.
    std::function<void()> onLoadFailed;

    enum Zone { none = -1, previousArrow = 0, name = 1, nextArrow = 2 };
    Zone zoneAt (float x) const;
    Zone getHoverZone() const { return hoverZone; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;
    void handleAsyncUpdate() override;

    const theme::Riso& theme;
    presets::PresetManager& presetManager;
    tolvane::platform::StateProperties& state;
    Zone hoverZone = none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetStrip)
};
} // namespace gtry::ui
