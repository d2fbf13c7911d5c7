/*
 * Paints the preset bar's controls from plain paths and text, with no images. setPreset only
 * stores what to show and asks for a repaint, and paintButton later lays it out from the
 * component's current size, so a resize needs no extra state. The name field gives out its width
 * from the right edge inwards: arrow, dot, then text. The icon button picks one drawing by its
 * kind and centres it.
 */
#include "plugins/orlenby/editor/PresetBarButtons.h"

#include "shared/decks/Palette.h"
#include "shared/decks/UiFont.h"

namespace orlenby::ui
{
namespace
{
const juce::Colour outlineDim { 0xff5a5148 };
const juce::Colour outlineLit { 0xffa59c8c };
// fromUTF8 is needed because juce::String's plain char constructor expects ASCII, and the dot
// takes two bytes.
const juce::String middleDot = juce::String::fromUTF8 (" \xc2\xb7 ");

juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
} // namespace

const juce::Colour PresetNameButton::modifiedDotColour { 0xffe0a34a };

PresetNameButton::PresetNameButton (const juce::String& buttonName)
    : juce::Button (buttonName)
{
}

PresetNameButton::~PresetNameButton() = default;

void PresetNameButton::setPreset (const juce::String& newCategory, const juce::String& newName, bool isModified)
{
    if (category == newCategory && name == newName && modified == isModified)
        return;

    category = newCategory;
    name = newName;
    modified = isModified;
    repaint();
}

void PresetNameButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // The half-pixel inset puts a one-pixel outline on whole pixels: at width 200 the box runs
    // from 0.5 to 199.5. The clamp keeps an unsized component from giving a negative width.
    const auto w1 = (float) juce::jmax (0, getWidth() - 1);
    const auto h1 = (float) juce::jmax (0, getHeight() - 1);
    const juce::Rectangle<float> box (0.5f, 0.5f, w1, h1);

    g.setColour (highlighted ? palette::panel.brighter (0.1f) : palette::panel);
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (highlighted ? outlineLit : outlineDim);
    g.drawRoundedRectangle (box, 6.0f, 1.0f);

    const auto left = 10.5f;
    const auto iw = juce::jmax (0.0f, w1 - 20.0f);
    const auto cy = h1 / 2.0f + 0.5f;

    const auto arrowWidth = juce::jmin (iw, 10.0f);
    const auto ax = left + iw - arrowWidth / 2.0f;
    juce::Path arrow;
    arrow.addTriangle (ax - 4.5f, cy - 2.5f, ax + 4.5f, cy - 2.5f, ax, cy + 3.0f);
    // The cast picks the 0 to 255 overload of withAlpha over the 0 to 1 float one; a bare int
    // would be ambiguous.
    g.setColour (palette::paper.withAlpha ((juce::uint8) 0xd9));
    g.fillPath (arrow);

    auto tw = iw - arrowWidth;

    if (modified)
    {
        g.setColour (modifiedDotColour);
        g.fillEllipse (left + tw - 9.0f, cy - 3.0f, 6.0f, 6.0f);
    }

    // The dot's room is given up even when no dot shows, so the name does not reflow as the flag
    // changes. At width 200, tw goes from 169 to 155: text ends at 165.5 and the dot starts at
    // 170.5.
    tw -= juce::jmin (14.0f, tw);

    const auto font = uiFont (14.0f, false);
    g.setFont (font);
    auto start = left;

    if (category.isNotEmpty())
    {
        const auto text = category + middleDot;
        const auto width = font.getStringWidthFloat (text) + 1.0f;
        g.setColour (outlineLit);
        g.drawText (text, juce::Rectangle<float> (left, 0.0f, width, h1 + 1.0f), juce::Justification::centredLeft, false);
        start += width;
    }

    g.setColour (palette::paper);
    // The name takes what the category leaves and ends in an ellipsis when too long; the category
    // itself is not shortened.
    g.drawText (name.isEmpty() ? juce::String ("(no preset)") : name,
                juce::Rectangle<float> (start, 0.0f, juce::jmax (10.0f, left + tw - start), h1 + 1.0f),
                juce::Justification::centredLeft, true);
}

void BarIconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w1 = (float) juce::jmax (0, getWidth() - 1);
    const auto h1 = (float) juce::jmax (0, getHeight() - 1);
    const auto cx = w1 / 2.0f + 0.5f;
    const auto cy = h1 / 2.0f + 0.5f;

    // Pressed wins over highlighted for the fill, while the outline follows the highlight alone.
    g.setColour (down ? palette::panel.darker (0.3f) : highlighted ? palette::panel.brighter (0.15f) : palette::panel);
    g.fillRoundedRectangle (0.5f, 0.5f, w1, h1, 6.0f);
    g.setColour (highlighted ? outlineLit : outlineDim);
    g.drawRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w1 - 1.0f), juce::jmax (0.0f, h1 - 1.0f), 6.0f, 1.0f);

    g.setColour (palette::paper);

    if (kind == settingsGlyph)
    {
        g.setFont (uiFont (15.0f, true));
        g.drawText ("?", juce::Rectangle<float> (0.5f, 0.5f, w1, h1), juce::Justification::centred, false);
        return;
    }

    if (kind == previousGlyph || kind == nextGlyph)
    {
        // The sign of d mirrors the chevron: positive puts the tip left of centre, negative right.
        const auto d = kind == previousGlyph ? 2.8f : -2.8f;
        juce::Path chevron;
        chevron.startNewSubPath (cx + d, cy - 5.5f);
        chevron.lineTo (cx - d, cy);
        chevron.lineTo (cx + d, cy + 5.5f);
        g.strokePath (chevron, roundStroke (1.8f));
        return;
    }

    // Every other kind is the save button's floppy disk.
    const auto x0 = cx - 6.0f;
    const auto y0 = cy - 6.0f;
    juce::Path disk;
    disk.startNewSubPath (x0, y0);
    disk.lineTo (x0 + 9.0f, y0);
    disk.lineTo (x0 + 12.0f, y0 + 3.0f);
    disk.lineTo (x0 + 12.0f, y0 + 12.0f);
    disk.lineTo (x0, y0 + 12.0f);
    disk.closeSubPath();
    // The shutter is left open at the top, where the disk's own edge closes it.
    disk.startNewSubPath (x0 + 3.0f, y0);
    disk.lineTo (x0 + 3.0f, y0 + 3.5f);
    disk.lineTo (x0 + 8.5f, y0 + 3.5f);
    disk.lineTo (x0 + 8.5f, y0);
    disk.addRectangle (x0 + 2.5f, y0 + 7.0f, 7.0f, 5.0f);
    g.strokePath (disk, roundStroke (1.5f));
}
} // namespace orlenby::ui
