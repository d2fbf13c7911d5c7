/*
 * Draws the current preset name between two arrows and turns mouse positions into steps or a name
 * click. zoneAt decides both the hover highlight and what a released click does. The name is not
 * stored here: paint asks the preset manager for it, and state tree changes merely schedule a
 * repaint through the async updater. The theme, the manager and the state are references that must
 * outlive the strip.
 */
#include "plugins/gattery/editor/PresetStrip.h"

namespace gtry::ui
{
PresetStrip::PresetStrip (const theme::Riso& riso, presets::PresetManager& manager, tolvane::platform::StateProperties& tree)
    : theme (riso), presetManager (manager), state (tree)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Preset");
    state.addListener (this);
}

PresetStrip::~PresetStrip()
{
    state.removeListener (this);
    // Comes after removeListener: in the other order a late tree change could post a new update to
    // a strip being destroyed.
    cancelPendingUpdate();
}

PresetStrip::Zone PresetStrip::zoneAt (float x) const
{
    // Each arrow zone is as wide as the strip is high, plus 6. A strip of 260 by 26 has 32-pixel
    // arrows, and the name takes x from 32 to 228.
    const auto zoneWidth = (float) getHeight() + 6.0f;

    if (x < zoneWidth)
        return previousArrow;
    if (x > (float) getWidth() - zoneWidth)
        return nextArrow;
    return name;
}

void PresetStrip::mouseMove (const juce::MouseEvent& e)
{
    const auto zone = zoneAt (e.position.x);

    if (zone != hoverZone)
    {
        hoverZone = zone;
        repaint();
    }
}

void PresetStrip::mouseExit (const juce::MouseEvent&)
{
    hoverZone = none;
    repaint();
}

void PresetStrip::mouseUp (const juce::MouseEvent& e)
{
    // A press that is dragged off the strip before release does nothing.
    if (! getLocalBounds().contains (e.getPosition()))
        return;

    const auto step = [this] (int delta)
    {
        // A false result can still come with a new preset: the manager may pass over an unreadable
        // file, load the one beyond it and report the failure.
        if (! presetManager.stepPreset (delta) && onLoadFailed)
            onLoadFailed();
    };

    switch (zoneAt (e.position.x))
    {
        case previousArrow: step (-1); break;
        case nextArrow: step (1); break;
        case name:
            if (onNameClicked)
                onNameClicked();
            break;
        case none: break;
    }
}

void PresetStrip::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto W = juce::jmax (w - 2.0f, 0.0f), H = juce::jmax (h - 2.0f, 0.0f);
    const auto Z = h + 6.0f;

    if (hoverZone != none)
    {
        juce::Rectangle<float> zone;
        if (hoverZone == previousArrow)
            zone = { 1.0f, 1.0f, Z, H };
        else if (hoverZone == nextArrow)
            zone = { W + 1.0f - Z, 1.0f, Z, H };
        else
            zone = { 1.0f + Z, 1.0f, juce::jmax (W - 2.0f * Z, 0.0f), H };

        // Shifts the highlight like the pink print, then trims 4 pixels about its centre. In a
        // strip 26 high, the previous arrow's zone ends up at (6.6, 6.1), sized 28 by 20.
        zone = zone.translated (2.0f + theme.offsetX, 2.0f + theme.offsetY);
        zone = zone.withSizeKeepingCentre (juce::jmax (zone.getWidth() - 4.0f, 0.0f), juce::jmax (zone.getHeight() - 4.0f, 0.0f));
        g.setColour (theme.pink.withAlpha (0.22f));
        g.fillRoundedRectangle (zone, 3.0f);
    }

    juce::Path border, dashed;
    border.addRoundedRectangle (1.0f, 1.0f, W, H, 4.0f);
    const float dashes[] = { 3.0f, 3.0f };
    // createDashedStroke returns the outlines of the dashes, so they are filled below, not
    // stroked.
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, border, dashes, 2);
    g.setColour (theme.paperEdge);
    g.fillPath (dashed);

    const auto arrowY = H * 0.5f + 1.0f;
    auto arrow = [&] (float centreX, float direction, bool hovered)
    {
        juce::Path triangle;
        // The sign of direction mirrors the triangle: its tip lies 2.5 pixels from the centre on
        // the side the arrow points to.
        triangle.addTriangle (centreX + 2.5f * direction, arrowY,
                              centreX - 2.5f * direction, arrowY - 4.5f,
                              centreX - 2.5f * direction, arrowY + 4.5f);
        g.setColour (hovered ? theme.ink : theme.inkSoft);
        g.fillPath (triangle);
    };
    arrow (Z * 0.5f + 1.0f, -1.0f, hoverZone == previousArrow);
    arrow (W + 1.0f - Z * 0.5f, 1.0f, hoverZone == nextArrow);

    g.setFont (theme.presetFont);
    g.setColour (theme.ink);
    g.drawFittedText (presetManager.getPresetName().toUpperCase(),
                      { juce::roundToInt (1.0f + Z), 1, juce::roundToInt (juce::jmax (W - 2.0f * Z, 0.0f)), juce::roundToInt (H) },
                      juce::Justification::centred, 1, 0.8f);
}

// Tree callbacks may come on another thread, where repaint is not allowed. The async update moves
// the work to the message thread and merges a burst of changes into one repaint.
void PresetStrip::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) { triggerAsyncUpdate(); }

void PresetStrip::valueTreeRedirected (juce::ValueTree&) { triggerAsyncUpdate(); }

void PresetStrip::handleAsyncUpdate() { repaint(); }
} // namespace gtry::ui
