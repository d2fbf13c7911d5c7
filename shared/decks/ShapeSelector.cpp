/*
 * Draws the three oscillator shapes as icons and lets the user pick one by clicking its cell. A
 * click writes to the parameter through its attachment, and the attachment's callback then updates
 * the selected index and repaints, so host changes and clicks take the same path. Painting and hit
 * testing share getCell, which keeps the picture and the clickable areas aligned.
 */
#include "shared/decks/ShapeSelector.h"

#include "shared/decks/Palette.h"
#include "shared/decks/UiFont.h"

#include <cmath>

namespace
{
float shapeValue (int shape, float t)
{
    if (shape == 0)
        return std::sin (juce::MathConstants<float>::twoPi * t);

    if (shape == 1)
    {
        // The quarter shift puts the triangle in phase with the sine: t = 0 gives 0, 0.25 gives 1,
        // 0.5 gives 0 and 0.75 gives -1.
        const auto shifted = t + 0.25f;
        return 1.0f - 4.0f * std::abs (shifted - std::floor (shifted) - 0.5f);
    }

    // A fixed wobble, so the random shape always draws the same picture.
    static constexpr float points[] = { 0.1f, 0.85f, -0.6f, 0.4f, -0.9f, 0.2f };
    // Six points make five segments. At t = 1 the floor is 5, and the limit of 4 keeps points[j +
    // 1] inside the array; u is then 1 and the last point results. t must not be negative.
    const auto j = juce::jmin ((int) std::floor (5.0f * t), 4);
    const auto u = 5.0f * t - (float) j;
    // The cosine weight runs from 0 to 1 and is flat at both ends, so the segments join without
    // corners. At t = 0.3, j is 1 and u is 0.5, halfway between 0.85 and -0.6, which is 0.125.
    return points[j] + (points[j + 1] - points[j]) * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * u));
}

const char* const shapeNames[] = { "Sine", "Triangle", "Random" };
} // namespace

void drawShapeIcon (juce::Graphics& g, juce::Rectangle<float> area, int shape, juce::Colour colour)
{
    juce::Path path;

    for (int k = 0; k <= 48; ++k)
    {
        const auto t = (float) k / 48.0f;
        // Screen y grows downwards, so the value is subtracted: 1 lands on the area's top edge and
        // -1 on its bottom edge.
        const juce::Point<float> point (area.getX() + area.getWidth() * t,
                                        area.getY() + area.getHeight() / 2.0f - area.getHeight() * shapeValue (shape, t) / 2.0f);

        if (k == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

ShapeSelector::ShapeSelector (juce::RangedAudioParameter* parameterToEdit, juce::Colour accentColour, bool isVertical,
                              juce::RangedAudioParameter* parameterToLink)
    : parameter (parameterToEdit), linkedParameter (parameterToLink), accent (accentColour), vertical (isVertical)
{
    if (parameter != nullptr)
    {
        attachment = std::make_unique<juce::ParameterAttachment> (
            *parameter,
            [this] (float value)
            {
                // The limit keeps the index on one of the three cells whatever range the parameter
                // has.
                selectedIndex = juce::jlimit (0, 2, juce::roundToInt (value));
                repaint();
            },
            nullptr);
        // Fetches the current value at once; without it the first shape would appear selected
        // until the parameter changed.
        attachment->sendInitialUpdate();
    }

    // This attachment is used for writing alone. Its empty callback means that a change of the
    // linked parameter from elsewhere does not move the selection shown.
    if (linkedParameter != nullptr)
        linkedAttachment = std::make_unique<juce::ParameterAttachment> (*linkedParameter, [] (float) {}, nullptr);

    setTooltip ("Tape oscillator shape: Sine, Triangle or Random");
}

ShapeSelector::~ShapeSelector()
{
    // The main attachment's callback captures this, so it has to be gone before the members it
    // touches.
    linkedAttachment.reset();
    attachment.reset();
}

juce::Rectangle<float> ShapeSelector::getCell (int index) const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (vertical)
    {
        // Up to 18 px go to the heading and the rest is split in three, with 2 px free above and
        // below each row. At height 108 a share is 30, so row 1 starts at 50 and is 26 high; a
        // click between rows selects nothing.
        const auto t = juce::jmin (h, 18.0f);
        const auto c = (h - t) / 3.0f;
        return { 0.0f, t + c * (float) index + 2.0f, w, juce::jmax (c - 4.0f, 0.0f) };
    }

    return { w / 3.0f * (float) index, 0.0f, w / 3.0f, h };
}

void ShapeSelector::mouseDown (const juce::MouseEvent& event)
{
    if (attachment == nullptr)
        return;

    for (int i = 0; i < 3; ++i)
    {
        // Left and top edges belong to the cell, right and bottom ones to the next.
        if (! getCell (i).contains (event.position))
            continue;

        if (i != selectedIndex)
            attachment->setValueAsCompleteGesture ((float) i);

        // Checked apart from the main parameter, so clicking the shape already selected can still
        // bring a differing linked tape into line.
        if (linkedAttachment != nullptr && juce::roundToInt (linkedParameter->convertFrom0to1 (linkedParameter->getValue())) != i)
            linkedAttachment->setValueAsCompleteGesture ((float) i);
    }
}

void ShapeSelector::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (vertical)
    {
        g.setColour (palette::ink);
        g.setFont (uiFont (11.0f, true));
        g.drawText ("LFO SHAPE", juce::Rectangle<float> (0.0f, 0.0f, w, juce::jmin (h, 16.0f)), juce::Justification::centred, false);

        const auto iconColumn = juce::jmin (w, 34.0f);

        for (int i = 0; i < 3; ++i)
        {
            const auto row = getCell (i);
            const bool selected = i == selectedIndex;

            g.setColour (selected ? juce::Colour (0xff26231f) : juce::Colour (0xffd6cbb0));
            g.fillRoundedRectangle (row, 5.0f);
            g.setColour (palette::ink.withAlpha (0.4f));
            g.drawRoundedRectangle (row.getX() + 0.5f, row.getY() + 0.5f, juce::jmax (row.getWidth() - 1.0f, 0.0f),
                                    juce::jmax (row.getHeight() - 1.0f, 0.0f), 5.0f, 1.0f);

            drawShapeIcon (g,
                           { 7.0f, row.getY() + 6.0f, juce::jmax (iconColumn - 14.0f, 0.0f), juce::jmax (row.getHeight() - 12.0f, 0.0f) },
                           i, selected ? accent.brighter (0.6f) : palette::muted);

            g.setColour (selected ? palette::paper : palette::ink);
            g.setFont (uiFont (12.0f, true));
            g.drawText (shapeNames[i], juce::Rectangle<float> (iconColumn, row.getY(), w - iconColumn, row.getHeight()),
                        juce::Justification::centredLeft, false);
        }

        return;
    }

    const juce::Rectangle<float> background (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));
    g.setColour (juce::Colour (0xffd6cbb0));
    g.fillRoundedRectangle (background, 5.0f);

    for (int i = 0; i < 3; ++i)
    {
        const auto cell = getCell (i);
        const bool selected = i == selectedIndex;

        if (selected)
        {
            g.setColour (juce::Colour (0xff26231f));
            g.fillRoundedRectangle (cell.getX() + 2.0f, cell.getY() + 2.0f, juce::jmax (cell.getWidth() - 4.0f, 0.0f),
                                    juce::jmax (cell.getHeight() - 4.0f, 0.0f), 4.0f);
        }

        drawShapeIcon (g, { cell.getX() + 9.0f, 8.0f, juce::jmax (w / 3.0f - 18.0f, 0.0f), juce::jmax (h - 16.0f, 0.0f) }, i,
                       selected ? accent.brighter (0.6f) : palette::muted);
    }

    // Drawn last, so that the outline lies over the selected cell and the icons.
    g.setColour (palette::ink.withAlpha (0.5f));
    g.drawRoundedRectangle (background, 5.0f, 1.0f);
}
