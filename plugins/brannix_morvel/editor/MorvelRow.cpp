/*
 * Shows one rack slot as a strip with a drag grip, name, variant, four value sliders and the lock,
 * remove, mute and solo buttons. Edits go straight to the processor under the row's index and do
 * not touch the row's own copy of the slot. That copy changes only in setSlot, which also passes
 * the new values on to the sliders and buttons. Dragging by the grip is reported through
 * callbacks, so the reordering itself happens outside the row.
 */
#include "plugins/brannix_morvel/editor/MorvelRow.h"

#include "plugins/brannix_morvel/processor/MorvelProcessor.h"
#include "shared/effects/EffectCatalogue.h"
#include "shared/effects/EffectSpec.h"

#include <cmath>

namespace morvel::ui
{

namespace
{
// Scales the alpha the colour already has: 255 at 0.45 becomes 115.
juce::Colour dimmedBy (juce::Colour c, float f)
{
    return c.withAlpha ((juce::uint8) std::min (255, juce::roundToInt ((float) c.getAlpha() * f)));
}
} // namespace

Row::Row (UiContext& c, int i)
    : lockButton (c, Button::bareIcon, 5, {}),
      removeButton (c, Button::bareIcon, 6, {}),
      muteButton (c, Button::smallToggle, 0, "M"),
      soloButton (c, Button::smallToggle, 0, "S"),
      context (c),
      index (i)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    // The lambdas below capture this reference by reference, which binds them to the processor
    // itself, so they stay valid after the constructor returns. The processor must outlive the
    // row.
    auto& processor = *context.processor;

    for (int k = 0; k < 4; ++k)
    {
        auto slider = std::make_unique<ValueSlider> (context);
        slider->onLockToggle = [&processor, this, k] { processor.toggleKnobLock (index, k); };
        slider->onDragStart = [&processor, this, k] (const juce::MouseEvent&)
        {
            // The gesture opens before the first value is set and is closed by onDragEnd with the
            // same index and knob, so a drag reaches the processor as one bracketed edit.
            processor.beginValueGesture (index, k);
            if (onTouched)
                onTouched (slot.serial);
        };
        slider->onChange = [&processor, this, k] (float x) { processor.setSlotValue (index, k, x); };
        slider->onDragEnd = [&processor, this, k] (const juce::MouseEvent&) { processor.endValueGesture (index, k); };
        addAndMakeVisible (*slider);
        sliders[(size_t) k] = std::move (slider);
    }

    lockButton.onClick = [&processor, this] { processor.toggleSlotLock (index); };
    removeButton.onClick = [&processor, this] { processor.removeSlot (index); };
    muteButton.onClick = [&processor, this] { processor.toggleSlotMute (index); };
    soloButton.onClick = [&processor, this] { processor.toggleSlotSolo (index); };
    lockButton.setTitle ("Lock this effect");
    removeButton.setTitle ("Remove this effect");
    muteButton.setTitle ("Mute this effect (bypass)");
    soloButton.setTitle ("Solo this effect (bypass all others)");
    for (auto* b : { &lockButton, &removeButton, &muteButton, &soloButton })
        addAndMakeVisible (*b);
}

int Row::variantCount() const
{
    return brnx::getEffectSpec (slot.type).variantCount;
}

// Takes over the slot, the rack's size and whether the slot is heard, then brings the child
// controls into line. The row keeps a copy, so later changes in the rack show only after another
// call.
void Row::setSlot (const RackSlot& newSlot, int n, bool isAudible)
{
    slot = newSlot;
    numSlots = n;
    audible = isAudible;
    const auto hue = context.hueColour (slot.mirrorIndex).getARGB();

    for (int k = 0; k < 4; ++k)
        sliders[(size_t) k]->setState (brnx::knobLabel (slot.type, k),
                                       brnx::formatKnobValue (slot.type, slot.variant, k, slot.values[k]), slot.values[k],
                                       slot.knobLocks[k], brnx::isKnobUsed (slot.type, k), hue);

    const int lockIcon = slot.locked ? 4 : 5;
    // The icon and the toggled state are set directly on the button, which does not repaint by
    // itself, so the repaint is requested here and only on a change.
    if (lockButton.icon != lockIcon || lockButton.on != slot.locked)
    {
        lockButton.icon = lockIcon;
        lockButton.on = slot.locked;
        lockButton.repaint();
    }
    lockButton.setTitle (slot.locked ? "Unlock this effect" : "Lock this effect");
    // The button works only with more than three slots, so it cannot take the rack below three.
    removeButton.setEnabled (n > 3);

    const auto& look = context.look();
    muteButton.setOnAndColour (slot.mute, look.accent.getARGB());
    soloButton.setOnAndColour (slot.solo, look.ink.getARGB());

    // Child components are dimmed through their own alpha; paint() applies the same 0.45 to the
    // name and variant.
    for (auto& s : sliders)
        s->setAlpha (audible ? 1.0f : 0.45f);
    repaint();
}

void Row::resized()
{
    const int W = getWidth();
    removeButton.setBounds (W - 26, 17, 22, 22);
    lockButton.setBounds (W - 58, 14, 28, 28);
    muteButton.setBounds (164, 10, 16, 16);
    soloButton.setBounds (164, 30, 16, 16);
    // roundToInt takes halves to the even neighbour, which spaces the four sliders evenly.
    const float s = (float) (W - 294) / 4.0f;
    for (int k = 0; k < 4; ++k)
        sliders[(size_t) k]->setBounds (190 + juce::roundToInt ((float) k * (s + 12.0f)), 8, juce::roundToInt (s), 40);
}

// The grip covers the full height. Between x = 62 and 159, y = 32 still belongs to the name and y
// = 33 to the variant, which counts only when there is a choice of at least two.
Row::Zone Row::zoneAt (juce::Point<int> p) const
{
    if (p.x < 24)
        return grip;
    if (p.x >= 62 && p.x < 160)
    {
        if (p.y <= 32)
            return typeZone;
        if (variantCount() >= 2)
            return variantZone;
    }
    return none;
}

void Row::hoverAt (std::optional<juce::Point<int>> position)
{
    // The zone is read before and after the position changes, so moves inside one zone cause no
    // repaint.
    const auto before = hoverZone();
    hoverPosition = position;
    const auto zone = hoverZone();
    setMouseCursor (zone == grip ? juce::MouseCursor::DraggingHandCursor
                    : zone == none ? juce::MouseCursor::NormalCursor
                                   : juce::MouseCursor::PointingHandCursor);
    // The name and the variant, the only parts drawn in hover colours.
    if (zone != before)
        repaint (60, 0, 130, 56);
}

void Row::mouseEnter (const juce::MouseEvent& event) { hoverAt (event.getPosition()); }

void Row::mouseMove (const juce::MouseEvent& event) { hoverAt (event.getPosition()); }

// Also when the pointer moves on to one of the row's buttons or sliders: the row itself is no longer under it.
void Row::mouseExit (const juce::MouseEvent&) { hoverAt (std::nullopt); }

void Row::mouseDown (const juce::MouseEvent& event)
{
    // Everything reacts to the press itself: menus open at once, and a grip press counts as a drag
    // before the pointer moves.
    switch (zoneAt (event.getPosition()))
    {
        case grip:
            dragging = true;
            if (onTouched)
                onTouched (slot.serial);
            if (onDragStart)
                onDragStart (event);
            repaint();
            break;
        case typeZone: showTypeMenu(); break;
        case variantZone: showVariantMenu(); break;
        case none: break;
    }
}

void Row::mouseDrag (const juce::MouseEvent& event)
{
    // Drags that began outside the grip are ignored.
    if (dragging && onDrag)
        onDrag (event);
}

void Row::mouseUp (const juce::MouseEvent& event)
{
    if (! dragging)
        return;
    // The drag state is cleared before onDrop runs, and nothing in the row is used after it, so
    // the callback finds the row already at rest.
    dragging = false;
    repaint();
    if (onDrop)
        onDrop (event);
}

juce::PopupMenu Row::buildTypeMenu() const
{
    const auto rack = context.processor->getRack();
    const int position = index;
    // The predicate refers to the local rack copy, so it may be called only while
    // makeEffectTypeMenu runs. A menu that kept it for later would read a destroyed object.
    return makeEffectTypeMenu (&getLookAndFeel(), slot.type,
                               [&rack, position] (int type) { return canSetSlotType (rack, position, type); });
}

void Row::showTypeMenu()
{
    // The menu answers after this method has returned, when the row may be gone; the SafePointer
    // is then null and the choice is dropped.
    juce::Component::SafePointer<Row> safe (this);
    buildTypeMenu().showMenuAsync (juce::PopupMenu::Options().withMousePosition().withParentComponent (getTopLevelComponent()),
                                   [safe] (int r)
                                   {
                                       // A dismissed menu returns 0. Item ids are type + 1, so an
                                       // answer of 4 sets type 3.
                                       if (safe != nullptr && r > 0)
                                           safe->context.processor->setSlotType (safe->index, r - 1);
                                   });
}

void Row::showVariantMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addSectionHeader (brnx::effectDisplayName (slot.type));
    // Ids start at 1 because 0 is the menu's answer for no choice; the callback subtracts the 1
    // again.
    for (int i = 0; i < variantCount(); ++i)
        menu.addItem (i + 1, brnx::variantName (slot.type, i), true, i == slot.variant);

    juce::Component::SafePointer<Row> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition().withParentComponent (getTopLevelComponent()),
                        [safe] (int r)
                        {
                            if (safe != nullptr && r > 0)
                                safe->context.processor->setSlotVariant (safe->index, r - 1);
                        });
}

// Paints the background, separator and hue bar first and the grip dots and texts on top. The
// sliders and buttons are child components and draw themselves afterwards.
void Row::paint (juce::Graphics& g)
{
    const auto& look = context.look();
    const float W = (float) getWidth(), H = (float) getHeight();
    const auto hue = context.hueColour (slot.mirrorIndex);
    const float f = audible ? 1.0f : 0.45f;

    g.fillAll (slot.locked ? look.raised : look.panel);
    g.setColour (look.edge);
    g.fillRect (0.0f, H - 1.0f, W, 1.0f);
    g.setColour (hue);
    // The hue bar stops one pixel short of the bottom, leaving the separator whole; the maximum
    // keeps its height from going negative in a row without height.
    g.fillRect (0.0f, 0.0f, 3.0f, std::max (H - 1.0f, 0.0f));

    g.setColour (dragging ? look.ink : look.inkFaint);
    // Two columns of three dots, centred on the height: in a row 56 high they start at 21.6, 26.6
    // and 31.6, and the last ends at 34.4.
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i)
            g.fillEllipse (10.6f + 6.0f * (float) j, H / 2.0f - 6.4f + 5.0f * (float) i, 2.8f, 2.8f);

    g.setFont (look.valueFont);
    g.setColour (hue);
    // Positions are counted from 1 and padded to two digits, so index 0 shows "01".
    g.drawText (juce::String (index + 1).paddedLeft ('0', 2), juce::Rectangle<float> (28.0f, 0.0f, 26.0f, H),
                juce::Justification::centredLeft, false);

    const auto hover = hoverZone();

    auto name = brnx::effectDisplayName (slot.type);
    if (look.upperCaseNames)
        name = name.toUpperCase();
    g.setFont (look.nameFont);
    g.setColour (dimmedBy (hover == typeZone ? look.accent : look.ink, f));
    // A long name is squeezed to no less than three quarters of its width on its single line.
    g.drawFittedText (name, { 62, 9, 98, 24 }, juce::Justification::bottomLeft, 1, 0.75f);

    const bool hasVariants = variantCount() >= 2;
    if (hasVariants)
        drawIcon (g, 9, { 150.0f, 34.0f, 10.0f, 13.0f }, hover == variantZone ? look.accent : look.inkFaint, 1.4f);
    g.setFont (look.labelFont);
    g.setColour (dimmedBy (hover == variantZone ? look.accent : look.inkDim, f));
    // With variants, the text gives up 10 of its 98 pixels to the icon, which starts at x = 150.
    g.drawFittedText (brnx::variantName (slot.type, slot.variant), { 62, 34, hasVariants ? 88 : 98, 13 },
                      juce::Justification::centredLeft, 1, 0.6f);
}

} // namespace morvel::ui
