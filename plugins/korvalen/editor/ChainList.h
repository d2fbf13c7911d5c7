#pragma once

#include "plugins/korvalen/editor/Switch.h"
#include "plugins/korvalen/editor/Knob.h"
#include "plugins/korvalen/editor/Theme.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class KorvalenProcessor;

namespace krvn::ui
{
// The S key of a row: solos its module, or lets go when it is already the soloed one.
class SoloDot : public juce::Component
{
public:
    SoloDot (const theme::Riso* riso, KorvalenProcessor& processor, int module);

    void mouseUp (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

private:
    const theme::Riso* riso;
    KorvalenProcessor& processor;
    int module;
};

// One column of the chain: title to drag by, on plate, solo, two knobs and the kind switch.
class ModuleRow : public juce::Component
{
public:
    ModuleRow (const theme::Riso* riso, KorvalenProcessor& processor, int module);
    ~ModuleRow() override;

    bool swapHighlight = false;
    int slotNumber = 1;

    std::function<void (ModuleRow&)> onDragStart, onDragMove, onDrop, onRightClick;

    int getModule() const noexcept { return module; }
    juce::String getDisplayName() const;
    bool isModuleOn() const;
    float getTargetWeight() const;
    float getShownWeight() const;

    // One 50 ms step of the on/off fade; a knocked-out module fades slowly enough to be seen.
    void stepWeight();
    float getAnimatedWeight() const noexcept { return animatedWeight; }

    bool isDragging() const noexcept { return dragging; }
    juce::Point<int> getMouseDownPosition() const noexcept { return mouseDownPosition; }
    juce::Point<int> getDragPosition() const noexcept { return dragPosition; }

    Knob& getKnob (int index) noexcept { return index == 0 ? knob1 : knob2; }
    Switch& getKindSwitch() noexcept { return *kindSwitch; }
    SoloDot& getSoloDot() noexcept { return soloDot; }

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::function<float()> makeGhostValue (const juce::String& id) const;

    juce::Point<int> mouseDownPosition, dragPosition;
    const theme::Riso* riso;
    KorvalenProcessor& processor;
    int module;
    Knob knob1, knob2;
    std::unique_ptr<Switch> kindSwitch;
    SoloDot soloDot;
    bool dragging = false, hoverPlate = false, hoverTitle = false, platePressed = false, titlePressed = false;
    float animatedWeight = -1.0f;
    bool slowFade = false;

    JUCE_DECLARE_NON_COPYABLE (ModuleRow)
};

// The eight modules of the edited sound in chain order, re-ordered by dragging a row sideways.
class ChainList : public juce::Component
{
public:
    ChainList (const theme::Riso* riso, KorvalenProcessor& processor);
    ~ChainList() override;

    std::function<void (int module)> onModuleMenu;

    // Follows the morphed order, the accidents' swap and the rows' weights; the editor calls it
    // every 50 ms.
    void refresh();

    ModuleRow& getRow (int module) noexcept { return *rows[(size_t) (module & 7)]; }
    const ModuleRow& getRow (int module) const noexcept { return *rows[(size_t) (module & 7)]; }
    const std::array<int, 8>& getCommittedOrder() const noexcept { return committedOrder; }
    const std::array<int, 8>& getDisplayOrder() const noexcept { return displayOrder; }
    int getDraggedModule() const noexcept { return draggedModule; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void beginRowDrag (ModuleRow& row);
    void moveRowDrag (ModuleRow& row);
    void dropRow (ModuleRow& row);
    void layoutRows (const std::array<int, 8>& order, int skippedModule, bool animate);
    juce::Rectangle<int> slotBounds (int slot) const;

    const theme::Riso* riso;
    KorvalenProcessor& processor;
    std::vector<std::unique_ptr<ModuleRow>> rows;
    std::array<int, 8> committedOrder {}, displayOrder {};
    int lastOrderParameter = -1, lastOrderIndex = -1, lastSwapPosition = -1;
    int draggedModule = -1;

    JUCE_DECLARE_NON_COPYABLE (ChainList)
};
} // namespace krvn::ui
