/*
 * Keeps one flag, easy, that says which half is lit. A press on the other half flips it, repaints
 * and then reports the new value; setting the flag from outside reports nothing.
 */
#include "shared/decks/ModeSwitch.h"

#include "shared/decks/Palette.h"
#include "shared/decks/UiFont.h"

void ModeSwitch::mouseDown (const juce::MouseEvent& event)
{
    // A press exactly at the middle belongs to the right half.
    const bool pressedEasy = 0.5f * (float) getWidth() > event.position.x;

    // A press on the lit half ends here, so onChange fires only for a real change.
    if (pressedEasy == easy)
        return;

    // Stored before the callback runs, so code called from onChange already reads the new
    // selection.
    easy = pressedEasy;
    repaint();

    if (onChange)
        onChange (easy);
}

void ModeSwitch::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const juce::Rectangle<float> track (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));

    g.setColour (juce::Colour (0xff3a352f));
    g.fillRoundedRectangle (track, 6.0f);

    const auto halfWidth = juce::jmax ((w - 1.0f) / 2.0f, 0.0f);
    const juce::Rectangle<float> left (0.5f, 0.5f, halfWidth, h - 1.0f);
    // The right half starts where the left one ends: at a width of 101 they span 0.5 to 50.5 and
    // 50.5 to 100.5.
    const auto rightX = (w - 1.0f) / 2.0f + 0.5f;
    const juce::Rectangle<float> right (rightX, 0.5f, juce::jmax (track.getRight() - rightX, 0.0f), h - 1.0f);

    g.setColour (palette::olive);
    g.fillRoundedRectangle ((easy ? left : right).reduced (2.0f), 5.0f);

    g.setFont (uiFont (12.0f, true).withExtraKerningFactor (0.12f));
    g.setColour (easy ? palette::paper : palette::paper.withAlpha (0.55f));
    g.drawText ("EASY", left, juce::Justification::centred, false);
    g.setColour (easy ? palette::paper.withAlpha (0.55f) : palette::paper);
    g.drawText ("PRO", right, juce::Justification::centred, false);

    g.setColour (juce::Colour (0xff5a5148));
    g.drawRoundedRectangle (track, 6.0f, 1.0f);
}
