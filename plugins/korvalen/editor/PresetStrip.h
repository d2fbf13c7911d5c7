#pragma once

#include "Theme.h"

#include "plugins/korvalen/presets/PresetManager.h"

#include <functional>
#include <utility>

namespace krvn::ui
{
// The preset name between a previous and a next key, with the factory category in front.
// It listens to the processor's own parameter tree through the tree's guarded properties: a host
// state load redirects that tree, and the strip keeps hearing it without racing the load.
class PresetStrip : public juce::Component, private juce::ValueTree::Listener, private juce::AsyncUpdater
{
public:
    PresetStrip (const theme::Riso* riso, presets::PresetManager& presetManager, tolvane::platform::StateProperties& state);
    ~PresetStrip() override;

    std::function<void()> onMenu;
    std::function<void (int)> onStep;

    enum Zone { none = -1, previousKey = 0, name = 1, nextKey = 2 };
    Zone zoneAt (float x) const;

    // The factory category shown before the current name ("" for user presets and unknown names).
    juce::String getCategory() const;
    // Where the name is drawn and whether the prefix fitted.
    struct TextLayout
    {
        juce::String prefix;
        float prefixWidth = 0.0f, nameStart = 43.0f, nameWidth = 0.0f;
    };
    TextLayout layoutText() const;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override { showHover (zoneAt (e.position.x)); }
    void mouseExit (const juce::MouseEvent&) override { showHover (none); }
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { triggerAsyncUpdate(); }
    void valueTreeRedirected (juce::ValueTree&) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override { repaint(); }
    void showHover (Zone zone);

    const theme::Riso* riso;
    presets::PresetManager& presetManager;
    tolvane::platform::StateProperties& state;
    Zone hoverZone = none;
};

enum class StripIcon { previous, next, menu };
void drawStripIcon (juce::Graphics& g, juce::Rectangle<float> area, StripIcon kind, juce::Colour colour);
} // namespace krvn::ui
