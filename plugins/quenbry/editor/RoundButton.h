#pragma once

#include "plugins/quenbry/editor/Theme.h"

#include <functional>

namespace qnby::ui
{
// A round icon button: "open", "close", "undo", "redo", "settings", "help" (anything else draws
// the ">" chevron). Drawn faint while isAvailable says no, yet it still clicks: the owner's action
// knows what an empty history means.
class RoundButton : public juce::Component
{
public:
    RoundButton (const juce::String& icon, std::function<void (const juce::MouseEvent&)> onClick);

    std::function<bool()> isAvailable;
    std::function<void (const juce::MouseEvent&)> onClick;

    // Replaces the icon, which is also the tip key.
    void setIcon (const juce::String& name);
    const juce::String& getIcon() const { return icon; }
    float currentAlpha() const { return isAvailable && ! isAvailable() ? 0.35f : 1.0f; }

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }

private:
    std::shared_ptr<theme::Fonts> fonts = theme::getSharedFonts();
    juce::String icon;
};

// The "tips" chip: switches the explanations of every Quenbry window on and off.
class TipsChip : public juce::Component
{
public:
    TipsChip();

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    std::shared_ptr<theme::Fonts> fonts = theme::getSharedFonts();
};
} // namespace qnby::ui
