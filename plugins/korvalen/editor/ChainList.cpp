/*
 * Shows the eight effect modules as columns in chain order and lets the user reorder, switch and
 * solo them. A row handles its own mouse events and passes drags to the list through callbacks,
 * and a drop writes the new order to the "order" parameter. In the other direction, refresh()
 * polls the morphed order, the engine readout and the module weights, then lays out and repaints
 * the rows. committedOrder is the arrangement at rest and displayOrder the preview during a drag.
 * refresh() has to be called steadily, because each call also advances the on/off fades.
 */
#include "plugins/korvalen/editor/ChainList.h"

#include "plugins/korvalen/engine/morph/ChainOrder.h"
#include "plugins/korvalen/engine/morph/SoundBlend.h"
#include "plugins/korvalen/processor/KorvalenProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace krvn::ui
{
namespace
{
using Readout = krvn::dsp::EngineReadout;

// The texts and parameter ids that differ between modules, so that one ModuleRow class can serve
// all eight.
struct ModuleTable
{
    const char* title;
    const char* knob1;
    const char* label1;
    bool bipolar1;
    const char* knob2;
    const char* label2;
    bool bipolar2;
};

// Indexed by module number, not by position in the chain. The same number indexes the rows, the
// kind glyphs and the engine's knockedOut flags, so entries can't be reordered here alone.
constexpr ModuleTable moduleTable[8] = {
    { "TAPE", "tapeDrive", "Drive", false, "tapeWear", "Wow", false },
    { "SQUASH", "squashAmount", "Amount", false, "squashPump", "Pump", false },
    { "PHASE", "phaseDepth", "Depth", false, "phaseRate", "Rate", false },
    { "FILTER", "filterFreq", "Freq", false, "filterMove", "Move", true },
    { "ECHO", "echoTime", "Time", false, "echoRepeats", "Repeats", false },
    { "SPACE", "spaceSize", "Time", false, "spaceMix", "Mix", false },
    { "PAN", "panWidth", "Width", false, "panRate", "Rate", false },
    { "ROTOR", "rotorBalance", "Balance", true, "rotorDrive", "Drive", false },
};

// Slot s starts at 6 + 92 * s, so the eighth ends at 742. ModuleRow::resized() and the drop
// outline in ChainList::paint() repeat these sizes as plain numbers and have to change with them.
constexpr int slotWidth = 92;
constexpr int firstSlotX = 6;

// Reaches two pixels beyond the drawn plate on each side: the key covers x 7 to 55 and y 50 to 74.
// It still ends before the solo key, which starts at x 61.
bool inPlate (juce::Point<int> p) { return p.x >= 5 && p.x < 57 && p.y >= 48 && p.y < 76; }
bool inTitle (juce::Point<int> p) { return p.x >= 7 && p.x < 85 && p.y >= 6 && p.y < 42; }

// Expects x from 0 to 1 and flattens the curve at both ends: 0.25 gives about 0.16, 0.5 stays 0.5.
float smoothstep (float x) { return x * x * (3.0f - 2.0f * x); }

// createDashedStroke turns the dashes into closed shapes of the given thickness, which is why the
// result is filled and not stroked.
void strokeDashedRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> area, float corner,
                                   float on, float off, float thickness)
{
    juce::Path outline, dashed;
    outline.addRoundedRectangle (area, corner);
    const float dashes[] = { on, off };
    juce::PathStrokeType (thickness).createDashedStroke (dashed, outline, dashes, 2);
    g.fillPath (dashed);
}

// A red arrow with two heads marks neighbours that an accident has swapped; otherwise a soft arrow
// points right, along the signal flow.
void drawChainArrow (juce::Graphics& g, float x, float y, bool swapped)
{
    juce::Path path;
    if (swapped)
    {
        path.startNewSubPath (x - 4.0f, y);
        path.lineTo (x + 4.0f, y);
        path.startNewSubPath (x - 1.6f, y - 2.5f);
        path.lineTo (x - 4.1f, y);
        path.lineTo (x - 1.6f, y + 2.5f);
        path.startNewSubPath (x + 1.6f, y - 2.5f);
        path.lineTo (x + 4.1f, y);
        path.lineTo (x + 1.6f, y + 2.5f);
        g.setColour (theme::colour (theme::red));
        g.strokePath (path, roundStroke (1.3f));
    }
    else
    {
        path.startNewSubPath (x - 4.2f, y);
        path.lineTo (x + 3.6f, y);
        path.startNewSubPath (x + 0.8f, y - 2.8f);
        path.lineTo (x + 3.8f, y);
        path.lineTo (x + 0.8f, y + 2.8f);
        g.setColour (theme::colour (theme::inkSoft));
        g.strokePath (path, roundStroke (1.2f));
    }
}

const juce::StringArray& kindOptionsOf (int module)
{
    return getKindGlyphs()[(size_t) module].glyphs;
}

const char* kindParameterOf (int module)
{
    return getKindGlyphs()[(size_t) module].parameterId;
}
} // namespace

//==============================================================================
SoloDot::SoloDot (const theme::Riso* r, KorvalenProcessor& p, int m)
    : riso (r), processor (p), module (m)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Solo");
    // Clicking the key leaves the keyboard focus where it was.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void SoloDot::mouseUp (const juce::MouseEvent& event)
{
    if (event.mouseWasDraggedSinceMouseDown() || event.mods.isRightButtonDown())
        return;
    auto& solo = processor.solo;
    int expected = module;
    // solo holds a module number, or -1 for none. If this module is soloed, the exchange clears it
    // in one atomic step; otherwise it fails and the module takes over. With 3 soloed, a click on
    // 3 gives -1 and a click on 5 gives 5.
    if (! solo.compare_exchange_strong (expected, -1))
        solo.exchange (module);
    // Solo changes the shown weight of all rows, not just this one, so the whole list is
    // repainted. The key's parent is the row and the row's parent is the list.
    if (auto* row = getParentComponent())
        if (auto* list = row->getParentComponent())
            list->repaint();
    repaint();
}

void SoloDot::mouseEnter (const juce::MouseEvent&) { repaint(); }
void SoloDot::mouseExit (const juce::MouseEvent&) { repaint(); }

void SoloDot::paint (juce::Graphics& g)
{
    const bool on = processor.solo.load (std::memory_order_relaxed) == module;
    const bool over = isMouseOver();
    const auto w = (float) getWidth(), h = (float) getHeight();
    theme::drawKey (g, box (0, 0, w, h), on, over, 5.0f);
    g.setColour (theme::colour (on ? theme::paper : (over ? theme::ink : theme::moss)));
    g.setFont (theme::font (riso->medium, 10.5f));
    // The letter sits one pixel lower while the key is lit, as if pressed in.
    g.drawText ("S", box (0, on ? 0.5f : -0.5f, w, h), juce::Justification::centred, false);
}

//==============================================================================
ModuleRow::ModuleRow (const theme::Riso* r, KorvalenProcessor& p, int m)
    : riso (r),
      processor (p),
      module (m),
      knob1 (r, p.parameters, moduleTable[m].knob1, moduleTable[m].label1, moduleTable[m].bipolar1),
      knob2 (r, p.parameters, moduleTable[m].knob2, moduleTable[m].label2, moduleTable[m].bipolar2),
      soloDot (r, p, m)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setTitle (getDisplayName());

    // Knobs and switch dim with the row by asking for its shown weight when they need it. They are
    // members of this row, so the captured pointer stays valid as long as they do.
    auto weight = [this] { return getShownWeight(); };
    knob1.weight = weight;
    knob2.weight = weight;
    knob1.ghostValue = makeGhostValue (moduleTable[m].knob1);
    knob2.ghostValue = makeGhostValue (moduleTable[m].knob2);

    const juce::String kindId = kindParameterOf (m);
    // The kind parameter has to exist in the tree before a row is built, since the pointer is
    // dereferenced here.
    kindSwitch = std::make_unique<Switch> (r, *p.parameters.getParameter (kindId), kindOptionsOf (m));
    kindSwitch->moduleIndex = m;
    kindSwitch->weight = weight;
    // The switch shows the choice the morph arrives at, which can differ from the stored
    // parameter.
    kindSwitch->shownIndex = [this, kindId] { return processor.getMorphedIntValue (kindId); };

    addAndMakeVisible (knob1);
    addAndMakeVisible (knob2);
    addAndMakeVisible (*kindSwitch);
    addAndMakeVisible (soloDot);
}

ModuleRow::~ModuleRow() = default;

// Builds the function a knob asks for the value to show in place of its own. NaN means there is
// none, and the knob then falls back to its slider value. The id is looked up once here, so
// painting doesn't repeat the search.
std::function<float()> ModuleRow::makeGhostValue (const juce::String& id) const
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // The index found here is also used for jitteredValues, so both arrays have to keep the same
    // order.
    for (size_t i = 0; i < krvn::moduleValueRanges.size(); ++i)
    {
        if (id != krvn::moduleValueRanges[i].id)
            continue;
        // The values the accidents shake: show what is heard, the shaken value first.
        return [this, i, nan] {
            const auto& readout = processor.engine.readout;
            if (Readout::load (readout.jitterAmount) > 0.002f)
                return Readout::load (readout.jitteredValues[i]);
            if (processor.getDisplayMorph() > 0.0f)
                return processor.getMorphedField (krvn::moduleValueRanges[i].field);
            return nan;
        };
    }
    // An id outside the table has no shaken value, so only the morph can replace what the knob
    // shows.
    return [this, id, nan] { return processor.getDisplayMorph() > 0.0f ? processor.getMorphedValue (id) : nan; };
}

juce::String ModuleRow::getDisplayName() const
{
    // The phase module is named after its morphed type, so its title can change during a morph.
    // The others turn the table title into mixed case, "TAPE" into "Tape".
    if (module == krvn::phaseModule)
        return processor.getMorphedIntValue ("phaseType") == 1 ? "Flanger" : "Phaser";
    const juce::String title (moduleTable[module].title);
    return title.substring (0, 1) + title.substring (1).toLowerCase();
}

// Reads the stored switch, untouched by morph, solo or accidents, because this is the value a
// click on the plate has to flip. A missing parameter counts as off.
bool ModuleRow::isModuleOn() const
{
    auto* value = processor.parameters.getRawParameterValue (krvn::getModuleOnParameterId (module));
    return value != nullptr && value->load() > 0.5f;
}

float ModuleRow::getTargetWeight() const
{
    const float weight = processor.getMorphedModuleWeight (module);
    // A knock-out inverts the weight instead of zeroing it: 1 becomes 0, 0.3 becomes 0.7, and a
    // module that was off appears on.
    return Readout::load (processor.engine.readout.knockedOut[(size_t) module]) ? 1.0f - weight : weight;
}

float ModuleRow::getShownWeight() const
{
    const int soloed = processor.solo.load (std::memory_order_relaxed);
    // Solo overrides everything else and takes effect without a fade.
    if (soloed >= 0)
        return soloed == module ? 1.0f : 0.0f;
    // Negative means stepWeight() has not run yet, so there is no fade to show.
    if (animatedWeight < 0.0f)
        return getTargetWeight();
    return smoothstep (std::min (animatedWeight, 1.0f));
}

// Moves the weight towards its target by a limited step. slowFade is set by a knock-out and stays
// set after it ends, until the weight has arrived, so the way back is as slow as the way out.
void ModuleRow::stepWeight()
{
    const float target = getTargetWeight();
    const bool knocked = Readout::load (processor.engine.readout.knockedOut[(size_t) module]);
    if (knocked)
        slowFade = true;
    // The first call starts at the target, so a newly opened editor doesn't fade its modules in.
    const float current = animatedWeight < 0.0f ? target : animatedWeight;
    // 0.05 is the call interval in seconds. The slow fade moves 0.1 per call and needs ten calls,
    // or 500 ms, for the full range. The fast step is about 1.67, more than the whole range, so
    // one call is enough.
    const float largestStep = slowFade ? 0.05f / 0.5f : 0.05f / 0.03f;
    animatedWeight = current + juce::jlimit (-largestStep, largestStep, target - current);
    // The last step is just the remaining difference, so the weight lands on the target and the
    // comparison can succeed.
    if (! knocked && animatedWeight == target)
        slowFade = false;
}

void ModuleRow::mouseMove (const juce::MouseEvent& event)
{
    const auto p = event.getPosition();
    const bool plate = inPlate (p), title = inTitle (p);
    setMouseCursor (plate ? juce::MouseCursor::PointingHandCursor
                          : (title ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor));
    // Mouse moves arrive in quick succession, so the row repaints only when the pointer crosses an
    // edge.
    if (plate != hoverPlate || title != hoverTitle)
    {
        hoverPlate = plate;
        hoverTitle = title;
        repaint();
    }
}

void ModuleRow::mouseExit (const juce::MouseEvent&)
{
    hoverPlate = hoverTitle = false;
    repaint();
}

void ModuleRow::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick (*this);
        return;
    }
    dragging = false;
    mouseDownPosition = event.getPosition();
    // Where the press began decides what the gesture can become: a drag from the title or a toggle
    // from the plate.
    platePressed = inPlate (mouseDownPosition);
    titlePressed = inTitle (mouseDownPosition);
}

void ModuleRow::mouseDrag (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() || ! titlePressed)
        return;
    if (! dragging)
    {
        const auto distance = (double) event.getPosition().getDistanceFrom (mouseDownPosition);
        // Small movements don't start a drag: 4 across and 2 down is about 4.5 pixels and rounds
        // to 4, while 5 pixels start one.
        if (std::nearbyint (distance) <= 4.0)
            return;
        dragging = true;
        // Brings the row above its neighbours, which it overlaps while dragged, without taking the
        // focus.
        toFront (false);
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        if (onDragStart)
            onDragStart (*this);
        repaint();
    }
    // The row moves under the pointer, so its own coordinates shift during the drag. Adding its
    // position gives a point in the list's coordinates, which has to be stored before the callback
    // reads it.
    dragPosition = event.getPosition() + getPosition();
    if (onDragMove)
        onDragMove (*this);
}

void ModuleRow::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        return;
    // The end of a drag returns early, so it can't also count as a click on the plate.
    if (dragging)
    {
        dragging = false;
        titlePressed = platePressed = false;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        if (onDrop)
            onDrop (*this);
        repaint();
        return;
    }
    // Press and release both have to be on the plate. This is worked out before the flags are
    // cleared on the next line.
    const bool click = platePressed && inPlate (event.getPosition()) && ! event.mouseWasDraggedSinceMouseDown();
    titlePressed = platePressed = false;
    if (click)
    {
        processor.setParameterValue (krvn::getModuleOnParameterId (module), isModuleOn() ? 0.0f : 1.0f);
        repaint();
    }
}

// The positions are fixed and belong together with inPlate(), inTitle() and the boxes in paint().
// Moving a key means changing all of them.
void ModuleRow::resized()
{
    knob1.setBounds (0, 86, 92, 87);
    knob2.setBounds (0, 184, 92, 87);
    kindSwitch->setBounds (7, 284, 78, 24);
    soloDot.setBounds (61, 50, 24, 24);
}

void ModuleRow::paint (juce::Graphics& g)
{
    const auto& readout = processor.engine.readout;
    const float w = getShownWeight();
    const bool knocked = Readout::load (readout.knockedOut[(size_t) module]);
    const bool titleLit = hoverTitle || dragging;

    theme::drawKey (g, box (7, 6, 78, 36), false, titleLit, 5.0f);
    if (swapHighlight)
    {
        g.setColour (theme::colour (theme::red));
        strokeDashedRoundedRectangle (g, box (8, 7, 76, 32.5f), 5.0f, 4.0f, 3.0f, 1.5f);
    }

    g.setColour (theme::colour (titleLit ? theme::ink : theme::inkSoft));
    for (const float x : { 12.0f, 16.0f })
        for (const float y : { 11.0f, 15.0f, 19.0f })
            g.fillEllipse (box (x, y, 2, 2));

    const auto smallFont = theme::font (riso->medium, 10.0f, 0.04f);
    g.setFont (smallFont);
    g.setColour (theme::colour (swapHighlight ? theme::red : theme::inkSoft));
    // The plain "0" prefix gives two digits because slots run from 1 to 8.
    g.drawText ("0" + juce::String (slotNumber), box (7, 9, 71, 12), juce::Justification::centredRight, false);

    const bool marked = Readout::load (readout.accidentIntensity) > 0.05f && Readout::load (readout.accidentModule) == module;
    // Only weights in between get a percentage, 0.5 for example showing "50 %". Fully on or off
    // needs no number.
    const bool partial = w > 0.02f && w < 0.99f;
    if (marked)
    {
        g.setColour (theme::colour (theme::red));
        // The accident dot moves left when a percentage is shown, ending at x 29 just before the
        // text starts at 30.
        g.fillEllipse (partial ? box (23, 12, 6, 6) : box (38, 12, 6, 6));
    }
    if (partial)
    {
        g.setColour (theme::colour (theme::graphite));
        g.drawText (juce::String (juce::roundToInt (100.0f * w)) + " %", marked ? box (30, 9, 30, 12) : box (22, 9, 38, 12),
                    juce::Justification::centred, false);
    }

    // 0.02 is the same threshold the ON/OFF text and the knobs use, so the parts of a row light up
    // and dim together.
    g.setColour (theme::colour (w > 0.02f ? theme::ink : theme::moss));
    g.setFont (theme::font (riso->semi, 12.5f, 0.11f));
    theme::drawTrackedText (g, getDisplayName().toUpperCase(), box (7, 22, 78, 17), juce::Justification::centred);

    theme::drawKey (g, box (7, 50, 48, 24), false, hoverPlate, 5.0f);

    if (knocked)
    {
        const auto t = juce::Time::getMillisecondCounterHiRes();
        // Pulses between 0.2 and 0.45 about every 524 ms. The phase comes from the clock, so
        // uneven repaints don't change the speed.
        const float alpha = (float) (std::sin (0.012 * t) * 0.5 + 0.5) * 0.25f + 0.2f;
        g.setColour (theme::colour (theme::red).withAlpha (alpha));
        g.drawRoundedRectangle (box (5.5f, 48.5f, 51, 25.5f), 6.5f, 3.0f);
        g.setColour (theme::colour (theme::red));
        g.drawRoundedRectangle (box (7.5f, 50.5f, 47, 21.5f), 5.0f, 1.5f);
    }

    const auto lamp = box (15, 56, 10, 10);
    g.setColour (theme::colour (theme::ash));
    g.fillEllipse (lamp);
    if (w > 0.0f)
    {
        // Limits the clip region to this block; without it, the lamp ring and the text below would
        // be cut off too.
        juce::Graphics::ScopedSaveState saved (g);
        // The lamp fills from the bottom like a gauge: a weight of 0.3 gives a top of 63, which
        // colours the lowest 3 of its 10 pixels.
        const int top = juce::roundToInt (66.0f - 10.0f * w);
        g.reduceClipRegion (juce::Rectangle<int>::leftTopRightBottom (15, top, 25, 66));
        g.setColour (knocked ? theme::colour (theme::red) : moduleColour (module));
        g.fillEllipse (lamp);
    }
    g.setColour (theme::withAlpha (theme::ink, 0x47));
    g.drawEllipse (box (15.5f, 56.5f, 9, 9), 1.0f);

    g.setColour (theme::colour (knocked ? theme::red : (w > 0.02f ? theme::ink : theme::moss)));
    g.setFont (theme::font (riso->medium, 10.5f, 0.08f));
    // Follows the shown weight, so a solo or a knock-out can make this differ from the stored
    // switch.
    theme::drawTrackedText (g, w > 0.02f ? "ON" : "OFF", box (27, 49, 28, 24), juce::Justification::centred);
}

//==============================================================================
ChainList::ChainList (const theme::Riso* r, KorvalenProcessor& p)
    : riso (r), processor (p)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    // Rows are stored by module number and stay there. Reordering only changes committedOrder and
    // the bounds, so rows[m] always finds module m.
    for (int m = 0; m < 8; ++m)
    {
        auto row = std::make_unique<ModuleRow> (r, p, m);
        row->onDragStart = [this] (ModuleRow& dragged) { beginRowDrag (dragged); };
        row->onDragMove = [this] (ModuleRow& dragged) { moveRowDrag (dragged); };
        row->onDrop = [this] (ModuleRow& dragged) { dropRow (dragged); };
        row->onRightClick = [this] (ModuleRow& clicked) {
            if (onModuleMenu)
                onModuleMenu (clicked.getModule());
        };
        addAndMakeVisible (*row);
        rows.push_back (std::move (row));
    }
    // Gives both orders valid contents before anything indexes rows through them. The refresh
    // below then replaces the default with the current order.
    krvn::decodeOrder (krvn::getDefaultOrderIndex(), committedOrder.data());
    displayOrder = committedOrder;
    refresh();
}

ChainList::~ChainList()
{
    // The animator is shared by the whole desktop and may still be moving rows, so the glides are
    // stopped before the rows are destroyed.
    auto& animator = juce::Desktop::getInstance().getAnimator();
    for (auto& row : rows)
        animator.cancelAnimation (row.get(), false);
}

juce::Rectangle<int> ChainList::slotBounds (int slot) const
{
    return { firstSlotX + slotWidth * slot, 0, slotWidth, getHeight() };
}

// order[s] is the module in slot s. skippedModule keeps its place and number, which leaves a
// dragged row under the mouse; -1 skips none.
void ChainList::layoutRows (const std::array<int, 8>& order, int skippedModule, bool animate)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // A hidden list places its rows at once, since nobody would see them glide.
    const bool moveSmoothly = animate && isShowing();
    for (int s = 0; s < 8; ++s)
    {
        if (order[(size_t) s] == skippedModule)
            continue;
        auto& row = *rows[(size_t) order[(size_t) s]];
        // The number changes at once, even while the row is still gliding to its slot.
        row.slotNumber = s + 1;
        const auto bounds = slotBounds (s);
        if (moveSmoothly)
        {
            if (row.getBounds() != bounds)
                animator.animateComponent (&row, bounds, 1.0f, 500, false, 0.4, 0.4);
        }
        else
        {
            // A row still gliding from an earlier change would otherwise be pulled away again.
            animator.cancelAnimation (&row, false);
            row.setBounds (bounds);
        }
    }
}

void ChainList::resized() { layoutRows (committedOrder, -1, false); }

void ChainList::refresh()
{
    // A drag owns the layout until the drop. Order changes from elsewhere are picked up by the
    // first refresh after it, and the fades pause meanwhile.
    if (draggedModule >= 0)
        return;

    float weights[8] {};
    const int a = processor.getMorphedSettings (weights).order;
    const int p = Readout::load (processor.engine.readout.swapPosition);

    // Layout is redone only when the morphed order or the swap differs from the last call, so a
    // glide in progress isn't restarted every 50 ms.
    if (a != lastOrderIndex || p != lastSwapPosition)
    {
        // The stored parameter is compared as well, to tell what moved the rows. An unchanged
        // morphed order means only the swap changed, and an unchanged parameter means the morph
        // did it.
        auto* orderParameter = processor.parameters.getParameter ("order");
        const int orderNow = orderParameter != nullptr
                                 ? juce::roundToInt (orderParameter->convertFrom0to1 (orderParameter->getValue()))
                                 : 0;
        // Rows glide when the morph or an accident moved them, and jump when the order itself
        // was set (a drop, undo, a preset, the host).
        const bool animate = a == lastOrderIndex || lastOrderParameter == orderNow;
        lastOrderParameter = orderNow;
        lastOrderIndex = a;
        lastSwapPosition = p;

        krvn::decodeOrder (a, committedOrder.data());
        // p names the left slot of the swapped pair, so 6 is the highest that still has a
        // neighbour. With p = 2, slots 3 and 4 trade places; other values mean no swap.
        const bool swapped = p >= 0 && p <= 6;
        if (swapped)
            std::swap (committedOrder[(size_t) p], committedOrder[(size_t) p + 1]);
        layoutRows (committedOrder, -1, animate);

        // Clears the previous pair first, as the swap may have moved or ended.
        for (auto& row : rows)
            row->swapHighlight = false;
        if (swapped)
        {
            rows[(size_t) committedOrder[(size_t) p]]->swapHighlight = true;
            rows[(size_t) committedOrder[(size_t) p + 1]]->swapHighlight = true;
        }
        repaint();
    }

    // Runs on every call outside a drag, since fades, knock-out pulses and shaken values change
    // without any change of order.
    for (auto& row : rows)
    {
        row->stepWeight();
        row->repaint();
    }
}

void ChainList::beginRowDrag (ModuleRow& row)
{
    // An accident's swap exists only on screen. The drag has to start from the order without it,
    // or the drop would write the swap into the parameter.
    if (lastSwapPosition >= 0)
    {
        krvn::decodeOrder (lastOrderIndex, committedOrder.data());
        // Forgetting the swap lets the first refresh after the drop notice it again if it is still
        // active.
        lastSwapPosition = -1;
        layoutRows (committedOrder, row.getModule(), false);
    }
    draggedModule = row.getModule();
    displayOrder = committedOrder;
}

void ChainList::moveRowDrag (ModuleRow& row)
{
    // The pointer minus the point where the row was grabbed gives the row's left edge. It is kept
    // between 6 and the width less 98, a slot plus the same margin of 6.
    int x = row.getDragPosition().x - row.getMouseDownPosition().x;
    if (x < firstSlotX)
        x = firstSlotX;
    else
        x = std::min (x, getWidth() - 98);
    // A glide still running would pull the row away from the pointer.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&row, false);
    row.setTopLeftPosition (x, 0);

    // The slot changes halfway between two resting places: slots 0 and 1 rest at x 6 and 98, and x
    // = 52 gives 92 / 92 = 1.
    const int target = juce::jlimit (0, 7, (x + 40) / slotWidth);
    std::array<int, 8> order {};
    int n = 0;
    // Collects the other seven modules from the committed order, not from the last preview, so
    // repeated moves don't add up.
    for (const int m : committedOrder)
        if (m != row.getModule())
            order[(size_t) n++] = m;
    // Opens a gap at the target, copying from the end because source and destination overlap. With
    // 0 to 7 in order and module 1 dragged to slot 3, 0 2 3 4 5 6 7 becomes 0 2 3 1 4 5 6 7.
    std::copy_backward (order.begin() + target, order.begin() + 7, order.end());
    order[(size_t) target] = row.getModule();
    displayOrder = order;

    layoutRows (displayOrder, row.getModule(), false);
    // The layout skipped this row, so its number is set here.
    row.slotNumber = target + 1;
    repaint();
}

// Stores the preview as the new order. The bookkeeping matches what refresh() records, so the next
// call does no second layout unless the morph yields another order, in which case the rows glide
// there.
void ChainList::dropRow (ModuleRow&)
{
    const int index = krvn::encodeOrder (displayOrder.data());
    draggedModule = -1;
    if (auto* orderParameter = processor.parameters.getParameter ("order"))
    {
        // The gesture marks the drop as one complete edit for the host.
        orderParameter->beginChangeGesture();
        orderParameter->setValueNotifyingHost (orderParameter->convertTo0to1 ((float) index));
        orderParameter->endChangeGesture();
        // What the next refresh compares with: an undo of this drop sets the order itself, and rows jump.
        lastOrderParameter = juce::roundToInt (orderParameter->convertFrom0to1 (orderParameter->getValue()));
    }
    committedOrder = displayOrder;
    lastOrderIndex = index;
    layoutRows (committedOrder, -1, false);
    repaint();
}

void ChainList::paint (juce::Graphics& g)
{
    for (int i = 0; i <= 8; ++i)
    {
        const float x = (float) (firstSlotX + slotWidth * i);
        g.setColour (theme::colour (theme::stone));
        g.fillRect (box (x - 0.5f, 50, 1, 258));
        // The outer edges have a neighbour on one side only, so the test runs just for i from 1 to
        // 7. Both neighbours have to be highlighted for the double arrow.
        const bool swapped = i >= 1 && i <= 7 && draggedModule < 0
                             && rows[(size_t) committedOrder[(size_t) i - 1]]->swapHighlight
                             && rows[(size_t) committedOrder[(size_t) i]]->swapHighlight;
        drawChainArrow (g, x, 23.5f, swapped);
    }

    if (draggedModule >= 0)
    {
        // displayOrder holds each module once, so the search finds the dragged one. Its slot gets
        // an outline where the row would land.
        const auto slot = (int) (std::find (displayOrder.begin(), displayOrder.end(), draggedModule) - displayOrder.begin());
        g.setColour (moduleColour (draggedModule));
        strokeDashedRoundedRectangle (g, box (14.0f + 92.0f * (float) slot, 7, 76, 300), 5.0f, 5.0f, 4.0f, 1.4f);
    }
}
} // namespace krvn::ui
