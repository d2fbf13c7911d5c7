/*
 * Draws and runs the side panel that shows the rack of effects and the settings for rolling it.
 * Controls write to the processor and then ask for a refresh; the panel does not trust its own
 * copy of the state but polls the processor on a timer and updates the controls from what it
 * finds. shownRack holds what the rows display, so a rebuild happens only when something differs
 * from it. Dragging a row moves components alone, and the processor hears of the new order when
 * the row is dropped.
 */
#include "plugins/brannix_morvel/editor/HoodPanel.h"

#include "plugins/brannix_morvel/processor/MorvelProcessor.h"

#include <cmath>

namespace morvel::ui
{

// Builds the controls and connects them. The callbacks capture this, which is sound because the
// controls are members and go away with the panel. The outside hooks, onSlotTouched and onManual,
// are tested at the moment of the call, so they may be set later or left empty.
HoodPanel::HoodPanel (MorvelProcessor& p)
    : uiContext { &p, theme::getThemes() },
      undoButton (uiContext, Button::circle, 2, {}),
      redoButton (uiContext, Button::circle, 3, {}),
      manualButton (uiContext, Button::circle, 13, {}),
      addButton (uiContext, Button::addRow, 7, "ADD EFFECT (6 MAX)"),
      keepFxButton (uiContext, Button::check, 0, "locked effects"),
      keepValuesButton (uiContext, Button::check, 0, "locked values"),
      keepOrderButton (uiContext, Button::check, 0, "the order"),
      glideSlider (uiContext),
      tailSlider (uiContext),
      previousButton (uiContext, Button::framed, 10, {}),
      presetsButton (uiContext, Button::framed, 9, "presets"),
      nextButton (uiContext, Button::framed, 11, {}),
      copyButton (uiContext, Button::framed, 0, "copy"),
      pasteButton (uiContext, Button::framed, 0, "paste"),
      unlockButton (uiContext, Button::framed, 0, "unlock all"),
      processor (p)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    glideSlider.lockable = false;
    tailSlider.lockable = false;

    // Six rows are made once and added hidden; timerCallback shows as many as the rack has slots.
    // Row i therefore stands for slot i for the panel's whole life.
    for (int i = 0; i < 6; ++i)
    {
        auto row = std::make_unique<Row> (uiContext, i);
        row->onTouched = [this] (int serial)
        {
            if (onSlotTouched)
                onSlotTouched (serial);
        };
        // Positions are converted to the panel's coordinates because the row itself moves during
        // the drag, which would make coordinates relative to it shift under the mouse.
        row->onDragStart = [this, i] (const juce::MouseEvent& e) { beginRowDrag (i, e.getEventRelativeTo (this)); };
        row->onDrag = [this] (const juce::MouseEvent& e) { dragRow (e.getEventRelativeTo (this)); };
        row->onDrop = [this] (const juce::MouseEvent& e) { dropRow (e.getEventRelativeTo (this)); };
        addChildComponent (*row);
        rows[(size_t) i] = std::move (row);
    }

    undoButton.setTitle ("Undo");
    redoButton.setTitle ("Redo");
    manualButton.setTitle ("Manual");
    previousButton.setTitle ("Previous preset");
    nextButton.setTitle ("Next preset");

    undoButton.onClick = [this] { processor.undo(); refresh(); };
    redoButton.onClick = [this] { processor.redo(); refresh(); };
    manualButton.onClick = [this]
    {
        if (onManual)
            onManual();
    };
    addButton.onClick = [this] { showAddMenu(); };
    keepFxButton.onClick = [this] { applySetting ([] (Settings& s) { s.keepLockedFx = ! s.keepLockedFx; }); };
    keepValuesButton.onClick = [this] { applySetting ([] (Settings& s) { s.keepLockedValues = ! s.keepLockedValues; }); };
    keepOrderButton.onClick = [this] { applySetting ([] (Settings& s) { s.keepOrder = ! s.keepOrder; }); };
    // An exponential scale, so that short times get as much travel as long ones: 0 gives 0.05 s,
    // 0.5 about 0.55 s and 1 gives 6 s. timerCallback holds the inverse, so the constants must
    // change in both places.
    glideSlider.onChange = [this] (float x)
    {
        applySetting ([x] (Settings& s) { s.glide = 0.05f * std::pow (120.0f, juce::jlimit (0.0f, 1.0f, x)); });
    };
    // Same scheme from 0.1 s to 10 s, with 1 s in the middle; its inverse is in timerCallback too.
    tailSlider.onChange = [this] (float x)
    {
        applySetting ([x] (Settings& s) { s.tail = 0.1f * std::pow (100.0f, juce::jlimit (0.0f, 1.0f, x)); });
    };
    unlockButton.onClick = [this] { processor.unlockAll(); refresh(); };
    previousButton.onClick = [this] { stepPresetBy (-1); };
    nextButton.onClick = [this] { stepPresetBy (1); };
    presetsButton.onClick = [this] { showPresetMenu(); };
    copyButton.onClick = [this] { copyToClipboard(); };
    pasteButton.onClick = [this] { pasteFromClipboard(); };

    const char* heatNames[] = { "auto", "soft", "med", "carnage" };
    // The button's index is what gets stored as heatMode, so the order of the names is part of the
    // setting's meaning.
    for (int j = 0; j < 4; ++j)
    {
        heatButtons[(size_t) j] = std::make_unique<Button> (uiContext, Button::segment, 0, heatNames[j]);
        heatButtons[(size_t) j]->onClick = [this, j] { applySetting ([j] (Settings& s) { s.heatMode = j; }); };
        addAndMakeVisible (*heatButtons[(size_t) j]);
    }

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &undoButton, &redoButton, &manualButton, &addButton, &keepFxButton, &keepValuesButton, &keepOrderButton,
             &glideSlider, &tailSlider, &previousButton, &presetsButton, &nextButton, &copyButton, &pasteButton, &unlockButton })
        addAndMakeVisible (c);

    // About thirty polls a second.
    startTimer (33);
    refresh();
}

// The timer stops first so that no callback runs while members are being taken down, and the
// chooser is released before the controls are.
HoodPanel::~HoodPanel()
{
    stopTimer();
    fileChooser.reset();
}

void HoodPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    titleArea = { 32, 24, W - 64, 32 };
    infoArea = { 32, 70, W - 64, 15 };
    rowsArea = { 32, 99, W - 64, 336 };
    bottomArea = { 32, H - 120, W - 64, 98 };

    auto header = titleArea;
    // Takes a strip off the right end, never wider than what is left, so a narrow panel gives
    // empty areas instead of negative ones. Calls whose result is ignored are gaps. The header is
    // thus laid out from right to left, and reordering the calls reorders the controls.
    auto cut = [&header] (int width) { return header.removeFromRight (std::min (width, header.getWidth())); };
    manualButton.setBounds (cut (32));
    cut (18);
    rollArea = cut (72);
    cut (14);
    heatValueArea = cut (34);
    cut (8);
    const auto barSlot = cut (80);
    // Centred across its strip, then placed vertically by hand: a 6-pixel bar in the 32-pixel
    // title row starts 13 pixels down.
    heatBarArea = juce::Rectangle<int> (80, 6).withCentre (barSlot.getCentre()).withY (titleArea.getY() + (titleArea.getHeight() - 6) / 2);
    cut (8);
    heatLabelArea = cut (48);
    cut (18);
    redoButton.setBounds (cut (32));
    cut (6);
    undoButton.setBounds (cut (32));

    layoutRows();

    // Three columns with gaps of 20: one of 148, one of c and one of p, ending 32 before the right
    // edge. For W = 800, m is 696, c is 232 and p is 316, so the last column runs from 452 to 768.
    const int y0 = H - 120, m = W - 104, c = m / 3, p = W - 252 - c;
    keepsLabelArea = { 32, y0, 148, 12 };
    heatSectionArea = { 200, y0, c, 12 };
    patchLabelArea = { c + 220, y0, p, 12 };
    keepFxButton.setBounds (32, y0 + 20, 148, 20);
    keepValuesButton.setBounds (32, y0 + 46, 148, 20);
    keepOrderButton.setBounds (32, y0 + 72, 148, 20);
    heatButtonsArea = { 200, y0 + 20, c, 30 };
    for (int j = 0; j < 4; ++j)
    {
        // Both edges are computed from the full width, so neighbours meet exactly and the rounding
        // is spread out: a c of 230 gives widths 57, 58, 57 and 58.
        const int left = 200 + (j * c) / 4, right = 200 + ((j + 1) * c) / 4;
        heatButtons[(size_t) j]->setBounds (left, y0 + 20, right - left, 30);
    }
    glideSlider.setBounds (200, y0 + 58, m / 6 - 6, 40);
    tailSlider.setBounds (m / 6 + 206, y0 + 58, m / 6 - 6, 40);

    const int x0 = c + 220;
    const int previousWidth = std::min (p, 30), nextWidth = std::min (p - 30, 30);
    previousButton.setBounds (x0, y0 + 20, previousWidth, 30);
    nextButton.setBounds (W - 32 - nextWidth, y0 + 20, nextWidth, 30);
    const int presetsLeft = x0 + previousWidth + 6;
    // Fills what the two arrows leave, with gaps of 6, and shrinks to nothing when they take up
    // the space.
    presetsButton.setBounds (presetsLeft, y0 + 20, std::max (nextButton.getX() - 6 - presetsLeft, 0), 30);
    const int third = (p - 12) / 3;
    copyButton.setBounds (x0, y0 + 58, third, 30);
    pasteButton.setBounds (x0 + third + 6, y0 + 58, third, 30);
    // Takes the remainder of the division: for p = 316 the first two buttons are 101 wide and this
    // one is 102.
    unlockButton.setBounds (x0 + 2 * third + 12, y0 + 58, std::max (p - 2 * third - 12, 0), 30);
}

// Puts each row in its resting place, 56 pixels apart, and the add button below the last shown
// one. It reads shownRack, so that must be updated before the call.
void HoodPanel::layoutRows()
{
    for (int i = 0; i < 6; ++i)
        rows[(size_t) i]->setBounds (rowsArea.getX(), rowsArea.getY() + 56 * i, std::max (rowsArea.getWidth(), 0), 56);
    addButton.setBounds (rowsArea.getX(), rowsArea.getY() + 56 * shownRack.numSlots, rowsArea.getWidth(), 36);
}

// Brings the panel in line with the processor. Rack and settings are copied once at the top, so
// the rows, locks and buttons of one pass agree with each other.
void HoodPanel::timerCallback()
{
    const auto rack = processor.getRack();
    const auto settings = processor.getSettings();
    const int look = processor.look.load();
    const int n = juce::jlimit (0, maxSlots, rack.numSlots);

    // Checked separately from racksEqual, so a change of mirrorIndex alone is enough to rebuild
    // the rows.
    bool mirrorsMoved = false;
    for (int i = 0; i < n; ++i)
        mirrorsMoved = mirrorsMoved || rack.slots[i].mirrorIndex != shownRack.slots[i].mirrorIndex;
    const bool rebuild = refreshAll || look != shownLook || ! racksEqual (rack, shownRack) || mirrorsMoved;
    // No rebuild while a row is being dragged, as it would pull the rows back under the mouse.
    // shownRack then stays old too, so a change that arrives meanwhile is still seen as a
    // difference after the drop.
    if (rebuild && dragFrom < 0)
    {
        for (int i = 0; i < 6; ++i)
        {
            rows[(size_t) i]->setVisible (i < n);
            if (i < n)
                rows[(size_t) i]->setSlot (rack.slots[i], n, isSlotAudible (rack, i));
        }
        shownRack = rack;
        layoutRows();
    }

    addButton.setEnabled (n < maxSlots);
    // While a clearing of the history is pending, the counts may describe steps about to vanish,
    // so both buttons stay disabled whatever they say.
    const bool historyOpen = ! processor.historyClearPending.load();
    undoButton.setEnabled (historyOpen && processor.getUndoCount() > 0);
    redoButton.setEnabled (historyOpen && processor.getRedoCount() > 0);
    bool anyLock = false;
    // Either a locked slot or a single locked knob is enough to enable the button.
    for (int i = 0; i < n; ++i)
        anyLock = anyLock || rack.slots[i].locked || anyKnobLocked (rack.slots[i]);
    unlockButton.setEnabled (anyLock);

    const auto& current = uiContext.look();
    keepFxButton.setOnAndColour (settings.keepLockedFx, keepFxButton.colour);
    keepValuesButton.setOnAndColour (settings.keepLockedValues, keepValuesButton.colour);
    keepOrderButton.setOnAndColour (settings.keepOrder, keepOrderButton.colour);
    for (int j = 0; j < 4; ++j)
        heatButtons[(size_t) j]->setOnAndColour (settings.heatMode == j, (j == 3 ? current.accent : current.ink).getARGB());

    const auto ink = current.ink.getARGB();
    // The inverse of the slider's scale: log(6 / 0.05) / log(120) is 1. The clamp covers settings
    // outside the slider's range.
    glideSlider.setState ("GLIDE", formatSeconds (settings.glide),
                          juce::jlimit (0.0f, 1.0f, std::log (settings.glide / 0.05f) / std::log (120.0f)), false, true, ink);
    tailSlider.setState ("TAIL", formatSeconds (settings.tail),
                         juce::jlimit (0.0f, 1.0f, std::log (settings.tail / 0.1f) / std::log (100.0f)), false, true, ink);

    // The button's text is left alone while presetsFlashes is not zero.
    if (presetsFlashes == 0)
    {
        const auto name = processor.getPresetName();
        presetsButton.setText (name.isEmpty() ? juce::String ("presets") : name);
    }

    // Heat, tempo and gains are read afresh when painting, so the header is repainted on each tick
    // even if the rack is unchanged. A new look affects everything and repaints the whole panel.
    if (look == shownLook)
    {
        repaint (titleArea.getUnion (infoArea).getIntersection (getLocalBounds()));
    }
    else
    {
        shownLook = look;
        repaint();
        for (auto* child : getChildren())
            child->repaint();
    }
    refreshAll = false;
}

// Fetches the current settings, changes one thing and stores them all, so a toggle flips what the
// processor holds now and not what the panel last showed.
void HoodPanel::applySetting (const std::function<void (Settings&)>& change)
{
    auto settings = processor.getSettings();
    change (settings);
    processor.setSettings (settings);
    refresh();
}

float HoodPanel::shownHeat() const
{
    return processor.getHeatNow();
}

// The mirror count is twice the number of effects but never under 6: two effects give 6, five give
// 10. The seed goes through an unsigned cast so that negative ones print as eight hex digits: 77
// becomes 0000004D and -1 becomes FFFFFFFF.
juce::String HoodPanel::formatInfoLine (int n, double bpm, float matchDb, float limiterDb, int seed)
{
    // The separator is not ASCII, so its bytes have to be decoded explicitly as UTF-8.
    const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    return juce::String (n) + " effects" + dot + juce::String (2 * std::max (n, 3)) + " mirrors" + dot
         + juce::String (juce::roundToInt (bpm)) + " bpm" + dot + "loudness " + formatSigned (matchDb) + " dB" + dot
         + "limiter " + formatSigned (limiterDb) + " dB" + dot + "seed "
         + juce::String::toHexString ((juce::uint32) seed).paddedLeft ('0', 8).toUpperCase();
}

juce::String HoodPanel::infoText() const
{
    return formatInfoLine (shownRack.numSlots, processor.tempoBpm.load(), processor.matchGainDb.load(),
                           processor.limiterGainDb.load(), shownRack.seed);
}

void HoodPanel::paint (juce::Graphics& g)
{
    const auto& look = uiContext.look();
    g.fillAll (look.panel);
    g.setColour (look.edge);
    g.fillRect (0, 0, 1, getHeight());

    g.setColour (look.ink);
    g.setFont (look.hoodTitleFont);
    // The title ends 8 pixels before the undo button, whose position resized sets.
    g.drawFittedText (look.hoodTitle, titleArea.withRight (undoButton.getX() - 8), juce::Justification::centredLeft, 1, 0.85f);

    const float heat = shownHeat();
    g.setFont (look.labelFont.withHeight (look.labelFont.getHeight() + 1.0f));
    g.setColour (look.inkDim);
    g.drawFittedText ("HEAT", heatLabelArea, juce::Justification::centredLeft, 1, 0.8f);
    g.setColour (look.track);
    g.fillRoundedRectangle (heatBarArea.toFloat(), 3.0f);
    g.setColour (look.accent);
    // The bar is limited to its track, while the number beside it shows the heat as it is.
    g.fillRoundedRectangle (heatBarArea.toFloat().withWidth ((float) heatBarArea.getWidth() * juce::jlimit (0.0f, 1.0f, heat)), 3.0f);
    g.setColour (look.ink);
    g.drawText (juce::String (heat, 2), heatValueArea, juce::Justification::centredLeft, false);

    g.setColour (look.inkDim);
    g.drawFittedText ("ROLL", rollArea.withWidth (std::min (42, rollArea.getWidth())), juce::Justification::centredLeft, 1, 0.8f);
    g.setColour (look.ink);
    g.drawText (juce::String (shownRack.rollNumber), rollArea.withTrimmedLeft (std::min (44, rollArea.getWidth())),
                juce::Justification::centredLeft, false);

    g.setFont (look.buttonFont);
    g.setColour (look.inkDim);
    g.drawText (infoText(), infoArea, juce::Justification::centredLeft, true);

    g.setColour (look.edge);
    g.fillRect (rowsArea.getX(), rowsArea.getY() - 1, rowsArea.getWidth(), 1);

    g.setFont (look.labelFont);
    g.setColour (look.inkDim);
    g.drawText ("A ROLL KEEPS", keepsLabelArea, juce::Justification::centredLeft, false);
    g.drawText ("HEAT", heatSectionArea, juce::Justification::centredLeft, false);
    g.drawText ("PATCH", patchLabelArea, juce::Justification::centredLeft, false);
}

// Drawn after the children because the heat buttons would otherwise cover the dividers and the
// outline that make them look like one control.
void HoodPanel::paintOverChildren (juce::Graphics& g)
{
    const auto& look = uiContext.look();
    g.setColour (look.outline);
    for (int j = 1; j < 4; ++j)
    {
        const auto b = heatButtons[(size_t) j]->getBounds();
        g.fillRect (b.getX(), b.getY(), 1, b.getHeight());
    }
    const auto area = heatButtonsArea.toFloat();
    // Moved in by half a pixel, so that a stroke one pixel wide fills whole pixels and stays
    // sharp.
    const juce::Rectangle<float> ring (area.getX() + 0.5f, area.getY() + 0.5f, std::max (area.getWidth() - 1.0f, 0.0f),
                                       std::max (area.getHeight() - 1.0f, 0.0f));
    g.drawRoundedRectangle (ring, 6.0f, 1.0f);

    // The buttons' square corners outside the rounded outline go under the panel's colour.
    juce::Path corners;
    corners.addRectangle (area.expanded (1.0f));
    corners.addRoundedRectangle (area, 6.0f);
    // With the even-odd rule the area inside both shapes counts as outside, so only the rim and
    // the four corners between them are filled.
    corners.setUsingNonZeroWinding (false);
    g.setColour (look.panel);
    g.fillPath (corners);
    g.setColour (look.outline);
    // Drawn a second time because the corner fill has just painted over the edge of the first.
    g.drawRoundedRectangle (ring, 6.0f, 1.0f);
}

juce::PopupMenu HoodPanel::buildAddMenu() const
{
    const auto rack = processor.getRack();
    // The test refers to a local copy of the rack, so it may be called only while the menu is
    // being built.
    return makeEffectTypeMenu (&getLookAndFeel(), -1, [&rack] (int type) { return canAddType (rack, type); });
}

void HoodPanel::showAddMenu()
{
    // The menu answers later, when the panel may already be gone; the safe pointer then reads as
    // null.
    juce::Component::SafePointer<HoodPanel> safe (this);
    buildAddMenu().showMenuAsync (juce::PopupMenu::Options().withParentComponent (getTopLevelComponent()).withTargetComponent (&addButton),
                                  [safe] (int r)
                                  {
                                      if (safe == nullptr || r <= 0)
                                          return;
                                      // Menu ids are the effect type plus one, because JUCE
                                      // returns 0 for a dismissed menu: id 1 adds type 0.
                                      safe->processor.addEffect (r - 1);
                                      safe->refresh();
                                  });
}

void HoodPanel::beginRowDrag (int position, const juce::MouseEvent& event)
{
    dragFrom = dragTo = position;
    auto& row = *rows[(size_t) position];
    // How far below the row's top it was grabbed, so the row does not jump to the mouse at the
    // first move.
    dragGrabY = event.y - row.getY();
    row.toFront (false);
}

// Moves the dragged row with the mouse, within the shown rows, and slides the others aside as a
// preview. The target is the nearest place: 90 pixels below the top is 90 / 56, about 1.6, so
// place 2.
void HoodPanel::dragRow (const juce::MouseEvent& event)
{
    if (dragFrom < 0)
        return;
    const int n = std::max (shownRack.numSlots, 1);
    const int top = rowsArea.getY();
    const int y = juce::jlimit (top, top + 56 * (n - 1), event.y - dragGrabY);
    auto& dragged = *rows[(size_t) dragFrom];
    dragged.setTopLeftPosition (rowsArea.getX(), y);
    dragTo = juce::jlimit (0, n - 1, juce::roundToInt ((float) (y - top) / 56.0f));

    for (int k = 0; k < shownRack.numSlots; ++k)
    {
        if (k == dragFrom)
            continue;
        // Rows between the start and the target shift one place towards the gap. Dragging 1 to 3
        // moves rows 2 and 3 up to 1 and 2; dragging 3 to 1 moves rows 1 and 2 down to 2 and 3.
        int place = k;
        if (dragFrom < k && k <= dragTo)
            place = k - 1;
        else if (dragTo <= k && k < dragFrom)
            place = k + 1;
        rows[(size_t) k]->setTopLeftPosition (rowsArea.getX(), top + 56 * place);
    }
}

void HoodPanel::dropRow (const juce::MouseEvent&)
{
    const int from = dragFrom, to = dragTo;
    // Cleared before anything is refreshed, since timerCallback will not rebuild the rows while a
    // drag is marked.
    dragFrom = -1;
    if (from >= 0 && to >= 0 && from != to)
        processor.moveSlot (from, to);
    // Forces a rebuild even if the row was dropped where it began, so that it settles back into
    // its exact place.
    refreshAll = true;
    refresh();
}

} // namespace morvel::ui
