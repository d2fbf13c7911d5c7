#pragma once

#include "plugins/brannix_morvel/editor/MorvelButton.h"
#include "plugins/brannix_morvel/editor/ValueSlider.h"
#include "plugins/brannix_morvel/engine/RackState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace morvel::ui
{

// One rack position in the hood: colour, number, name and variant, four sliders, mute, solo,
// lock and remove; the grip moves the slot. Edits go through the processor; the panel's refresh
// hands the row its new slot.
class Row : public juce::Component
{
public:
    enum Zone
    {
        none,
        grip,
        typeZone,
        variantZone
    };

    Row (UiContext& context, int index);

    void setSlot (const RackSlot& slot, int numSlots, bool audible);
    void showTypeMenu();
    void showVariantMenu();
    juce::PopupMenu buildTypeMenu() const;
    Zone zoneAt (juce::Point<int> position) const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    std::function<void (int serial)> onTouched;
    std::function<void (const juce::MouseEvent&)> onDragStart, onDrag, onDrop;

    const RackSlot& getSlot() const noexcept { return slot; }
    bool isAudible() const noexcept { return audible; }
    ValueSlider& getSlider (int knob) { return *sliders[(size_t) juce::jlimit (0, 3, knob)]; }
    Button lockButton, removeButton, muteButton, soloButton;

private:
    int variantCount() const;
    // Follows the pointer while it is over the row itself, so the name and variant light up.
    void hoverAt (std::optional<juce::Point<int>> position);
    Zone hoverZone() const { return hoverPosition ? zoneAt (*hoverPosition) : none; }

    UiContext& context;
    const int index;
    RackSlot slot;
    int numSlots = 0;
    bool audible = true;
    bool dragging = false;
    std::optional<juce::Point<int>> hoverPosition; // where the pointer is over the row itself, if it is
    std::array<std::unique_ptr<ValueSlider>, 4> sliders;

    JUCE_DECLARE_NON_COPYABLE (Row)
};

} // namespace morvel::ui
