#pragma once

#include "plugins/quenbry/editor/Theme.h"

#include <functional>

namespace qnby::tips
{
// The explanation bubble, living inside the editor and drawn in the editor's look.
class Window : public juce::TooltipWindow
{
public:
    static constexpr int delayMs = 650;

    explicit Window (juce::Component* parent);
    ~Window() override;

    // Asked first for the component under the mouse (position relative to it): areas the editor
    // paints itself have no component to carry a key.
    std::function<juce::String (juce::Component&, juce::Point<int>)> keyProvider;

    juce::String getTipFor (juce::Component& component) override;

    // Where the bubble goes for a tip at the mouse position, within the parent's area.
    juce::Rectangle<int> boundsFor (const juce::String& tip, juce::Point<int> mouse, juce::Rectangle<int> area);
    // Where the pointer sits along the bubble, and whether the bubble lies below the mouse.
    int getArrowX() const;
    bool isArrowBelow() const;

private:
    class TipLook;
    std::unique_ptr<TipLook> look;
};
} // namespace qnby::tips
