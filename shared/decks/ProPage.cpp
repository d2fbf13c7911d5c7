/*
 * Lays out and paints a page with a tape deck on either side and a signal card between them. The
 * constructor ties the controls to parameters of the shared state, resized places them, and paint
 * draws the card behind them. Layout and painting use matching fixed offsets from the page's
 * edges, so a change to one has to be made in the other.
 */
#include "shared/decks/ProPage.h"

#include "shared/decks/Palette.h"
#include "shared/decks/PanelFrame.h"
#include "shared/decks/UiFont.h"
#include "shared/decks/VersionLabel.h"

void drawMakerLine (juce::Graphics& g, juce::Rectangle<float> body)
{
    g.setColour (palette::muted);
    g.setFont (uiFont (10.0f, false));
    // A body lower than 40 px becomes the footer as a whole, so the text area never starts above
    // the card's body.
    const auto footer = body.withTop (body.getBottom() - juce::jmin (body.getHeight(), 40.0f));
    g.drawFittedText ("Tolvane\n" + versionLabel, footer.toNearestInt(), juce::Justification::centred, 2);
}

ProPage::ProPage (juce::AudioProcessorValueTreeState& state)
    : tapeL (state, 'l', palette::copper, "TAPE L", "Left input"),
      tapeR (state, 'r', palette::teal, "TAPE R", "Right input"),
      signalDriveKnob (state, "s_drive", "Drive", palette::olive),
      signalLevelKnob (state, "s_level", "Level", palette::olive),
      outputKnob (state, "output", "Output", palette::olive),
      signalPhaseToggle (phaseToggleText()),
      signalMuteToggle ("Mute")
{
    // An attachment listens to its parameter and to its button, so the state has to outlive the
    // page and the toggles must exist before these calls.
    signalPhaseAttachment = attachToggle (state, "s_invert", signalPhaseToggle);
    signalMuteAttachment = attachToggle (state, "s_mute", signalMuteToggle);
    signalPhaseToggle.setColour (juce::ToggleButton::tickColourId, palette::olive);
    signalMuteToggle.setColour (juce::ToggleButton::tickColourId, palette::olive);

    addAndMakeVisible (tapeL);
    addAndMakeVisible (tapeR);
    addAndMakeVisible (signalDriveKnob);
    addAndMakeVisible (signalLevelKnob);
    addAndMakeVisible (outputKnob);
    addAndMakeVisible (signalPhaseToggle);
    addAndMakeVisible (signalMuteToggle);
}

ProPage::~ProPage()
{
    // The attachments let go of the toggles while those still exist.
    signalMuteAttachment.reset();
    signalPhaseAttachment.reset();
}

void ProPage::resized()
{
    auto area = getLocalBounds().reduced (14);
    tapeL.setBounds (area.removeFromLeft (juce::jmin (380, area.getWidth())));
    tapeR.setBounds (area.removeFromRight (juce::jmin (380, area.getWidth())));

    // The card in paint starts at 408 and is 816 narrower than the page. This column lies 12 px
    // further in on both sides, hence 420 and 840: a page 1100 wide gives 260, and below 840 the
    // width stays 0.
    auto column = juce::Rectangle<int> (420, 14, juce::jmax (getWidth() - 840, 0), juce::jmax (getHeight() - 28, 0));
    const auto width = column.getWidth();
    column.removeFromTop (juce::jmin (column.getHeight(), 92));

    auto knobs = column.removeFromTop (juce::jmin (column.getHeight(), 104));
    signalDriveKnob.setBounds (knobs.removeFromLeft (width / 2));
    signalLevelKnob.setBounds (knobs);

    column.removeFromTop (juce::jmin (column.getHeight(), 10));
    auto toggles = column.removeFromTop (juce::jmin (column.getHeight(), 30));
    signalPhaseToggle.setBounds (toggles.removeFromLeft (width * 11 / 20));
    toggles.removeFromLeft (juce::jmin (toggles.getWidth(), 6));
    signalMuteToggle.setBounds (toggles);

    column.removeFromTop (juce::jmin (column.getHeight(), 28));
    const auto outputSlot = column.removeFromTop (juce::jmin (column.getHeight(), 110));
    // The knob keeps its 96 by 110 size and is centred on the slot, so in a narrower column it
    // reaches out on both sides.
    outputKnob.setBounds (outputSlot.getX() + (width - 96) / 2, outputSlot.getY() + (outputSlot.getHeight() - 110) / 2, 96, 110);
}

void ProPage::paint (juce::Graphics& g)
{
    auto card = juce::Rectangle<float> (408.0f, 14.0f, (float) (getWidth() - 816), (float) (getHeight() - 28));
    const auto body = drawPanelFrame (g, card, palette::olive, "SIGNAL", {}, true);
    const auto bx = body.getX();
    const auto by = body.getY();
    const auto bw = body.getWidth();
    const auto bh = body.getHeight();

    const auto rw = juce::jmax (bw - 44.0f, 0.0f);
    const auto lx = bx + 22.0f;
    const auto cy = by + 12.0f + juce::jmin (juce::jmax (bh - 12.0f, 0.0f), 40.0f) / 2.0f;

    const auto badge = [&] (float x, juce::Colour colour, const char* letter)
    {
        const juce::Rectangle<float> circle (x - 12.0f, cy - 12.0f, 24.0f, 24.0f);
        g.setColour (colour);
        g.fillEllipse (circle);
        g.setColour (palette::paper);
        g.setFont (uiFont (11.5f, true));
        g.drawText (letter, circle, juce::Justification::centred, false);
    };

    badge (lx + 12.0f, palette::copper, "L");
    badge (lx + rw / 2.0f, palette::olive, "S");
    badge (lx + rw - 12.0f, palette::teal, "R");

    g.setColour (palette::ink);
    g.setFont (uiFont (16.0f, true));
    // Each plus fills the gap between two circles of radius 12. With rw at 200 the L circle ends
    // 24 from lx and the S circle begins at 88, which leaves 64, the same as (200 - 72) / 2.
    const auto plusWidth = (rw - 72.0f) / 2.0f;
    g.drawText ("+", juce::Rectangle<float> (lx + 24.0f, cy - 10.0f, plusWidth, 20.0f), juce::Justification::centred, false);
    g.drawText ("+", juce::Rectangle<float> (lx + rw / 2.0f + 12.0f, cy - 10.0f, plusWidth, 20.0f), juce::Justification::centred, false);

    g.setColour (palette::ink.withAlpha (0.12f));
    // The line follows the toggles as resized placed them; 14 px is half of the 28 px gap kept
    // there above the output knob.
    g.fillRect (bx + 14.0f, (float) signalMuteToggle.getBottom() + 14.0f, juce::jmax (bw - 28.0f, 0.0f), 1.0f);

    drawMakerLine (g, body);
}
