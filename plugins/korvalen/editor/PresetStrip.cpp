/*
 * Draws the preset strip and turns clicks into preset steps or a menu request. A change in the
 * watched state arrives as a listener callback and becomes an async repaint; paint then asks the
 * manager for the name afresh, so the strip keeps no copy that could go stale. zoneAt decides both
 * hover and click, while layoutText settles how the category and the name share the middle key.
 * The figures for key widths and margins recur in zoneAt, layoutText and paint and must change
 * together.
 */
#include "PresetStrip.h"

#include "Buttons.h"

#include "plugins/korvalen/presets/FactoryPresets.h"

namespace krvn::ui
{
using namespace theme;

PresetStrip::PresetStrip (const Riso* risoToUse, presets::PresetManager& manager, tolvane::platform::StateProperties& stateToWatch)
    : riso (risoToUse), presetManager (manager), state (stateToWatch)
{
    makeKeyLike (*this, "Preset");
    state.addListener (this);
}

PresetStrip::~PresetStrip()
{
    // Stop listening first: a callback arriving after the cancel could otherwise queue another
    // update for a dying component.
    state.removeListener (this);
    cancelPendingUpdate();
}

PresetStrip::Zone PresetStrip::zoneAt (float x) const
{
    // The side keys are drawn 28 wide with a gap of 4 before the middle one, so a limit of 30
    // splits each gap evenly and leaves no dead pixels.
    if (x < 30.0f)
        return previousKey;

    if (x > (float) getWidth() - 30.0f)
        return nextKey;

    return name;
}

juce::String PresetStrip::getCategory() const
{
    const auto current = presetManager.getPresetName();

    // A user preset hides the category even when a factory preset has the same name.
    if (current.isEmpty() || presetManager.userPresetExists (current))
        return {};

    juce::String category;

    for (int i = 0; i < presets::getNumFactoryPresets(); ++i)
        if (presets::getFactoryPresetName (i) == current)
            category = presets::getFactoryProgramGroup (i);

    return category;
}

PresetStrip::TextLayout PresetStrip::layoutText() const
{
    // 64 is two side keys of 28 plus two gaps of 4; the 22 below is a margin of 11 at either end
    // of the middle key. At width 300, inner is 236, a is 214, the menu icon takes 14 and the name
    // gets 200, from x = 43 to 243.
    const auto inner = juce::jmax ((float) getWidth() - 64.0f, 0.0f);
    const auto a = juce::jmax (inner - 22.0f, 0.0f);
    const auto b = juce::jmin (a, 14.0f);

    TextLayout layout;
    layout.nameWidth = a - b;

    if (const auto category = getCategory(); category.isNotEmpty())
    {
        const auto prefix = category + juce::String::fromUTF8 (" \xc2\xb7 ");
        const auto width = font (riso->book, 14.0f).getStringWidthFloat (prefix);

        // The category gives way first: it is dropped whole unless it takes less than half the
        // room, so with 200 available a prefix of 100 is already too wide.
        if (width < layout.nameWidth / 2.0f)
        {
            layout.prefix = prefix;
            layout.prefixWidth = juce::jmin (layout.nameWidth, width);
            layout.nameStart += layout.prefixWidth;
            layout.nameWidth -= layout.prefixWidth;
        }
    }

    return layout;
}

void PresetStrip::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto inner = juce::jmax (w - 64.0f, 0.0f);

    drawKey (g, { 0.0f, 0.0f, 28.0f, h }, false, hoverZone == previousKey, 5.0f);
    drawKey (g, { 32.0f, 0.0f, inner, h }, false, hoverZone == name, 5.0f);
    drawKey (g, { w - 28.0f, 0.0f, 28.0f, h }, false, hoverZone == nextKey, 5.0f);

    const auto a = juce::jmax (inner - 22.0f, 0.0f);
    const auto b = juce::jmin (a, 14.0f);
    drawStripIcon (g, { 0.0f, -0.5f, 28.0f, h }, StripIcon::previous, colour (ink));
    drawStripIcon (g, { w - 28.0f, -0.5f, 28.0f, h }, StripIcon::next, colour (ink));
    // The icon starts where the text area of layoutText ends, since a - b is the name width before
    // any prefix is taken off.
    drawStripIcon (g, { a + 43.0f - b, -0.5f, b, h }, StripIcon::menu, colour (ink));

    const auto layout = layoutText();
    g.setFont (font (riso->book, 14.0f));

    if (layout.prefix.isNotEmpty())
    {
        g.setColour (colour (inkSoft));
        g.drawText (layout.prefix, juce::Rectangle<float> (43.0f, -0.5f, layout.prefixWidth, h),
                    juce::Justification::centredLeft, false);
    }

    g.setColour (colour (ink));
    // A long name is squeezed to no less than 80% of its width before it is cut short.
    g.drawFittedText (presetManager.getPresetName(), juce::roundToInt (layout.nameStart), 0,
                      juce::roundToInt (layout.nameWidth), juce::roundToInt (h), juce::Justification::centredLeft, 1, 0.8f);
}

void PresetStrip::showHover (Zone zone)
{
    // exchange hands back the old zone, so moving within one zone causes no repaint.
    if (std::exchange (hoverZone, zone) != zone)
        repaint();
}

void PresetStrip::mouseUp (const juce::MouseEvent& e)
{
    // Releasing outside the strip abandons the click. Inside, the zone under the release point
    // counts, not the one that was pressed.
    if (! getLocalBounds().contains (e.getPosition()))
        return;

    const auto zone = zoneAt (e.position.x);

    if (zone == name)
    {
        if (onMenu)
            onMenu();
        return;
    }

    const auto step = zone == previousKey ? -1 : 1;

    // A set onStep replaces the manager's own stepping, so the callback has to load the preset
    // itself.
    if (onStep)
        onStep (step);
    else
        presetManager.loadNeighbourPreset (step);
}

void drawStripIcon (juce::Graphics& g, juce::Rectangle<float> area, StripIcon kind, juce::Colour iconColour)
{
    // The icon points are laid out in a 14 by 14 square centred in the area.
    const auto bx = area.getCentreX() - 7.0f, by = area.getCentreY() - 7.0f;
    juce::Path icon;

    switch (kind)
    {
        case StripIcon::previous:
            icon.startNewSubPath (bx + 8.75f, by + 3.5f);
            icon.lineTo (bx + 5.25f, by + 7.0f);
            icon.lineTo (bx + 8.75f, by + 10.5f);
            break;
        case StripIcon::next:
            icon.startNewSubPath (bx + 5.25f, by + 3.5f);
            icon.lineTo (bx + 8.75f, by + 7.0f);
            icon.lineTo (bx + 5.25f, by + 10.5f);
            break;
        case StripIcon::menu:
            icon.startNewSubPath (bx + 3.5f, by + 5.25f);
            icon.lineTo (bx + 7.0f, by + 8.75f);
            icon.lineTo (bx + 10.5f, by + 5.25f);
            break;
    }

    g.setColour (iconColour);
    g.strokePath (icon, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace krvn::ui
