/*
 * Places and paints the easy page. Each resize runs layOutEasyDecks first: it sets the bounds of
 * both decks and returns the middle column, which resized then cuts from top to bottom into three
 * rows of controls. Painting draws only the centre panel and derives its position from the decks'
 * current bounds, so the layout must have run before the panel can land between them. Both steps
 * rely on the same 14 px margins and must change together.
 */
#include "shared/decks/EasyPage.h"

#include "shared/decks/Palette.h"
#include "shared/decks/PanelFrame.h"

EasyPage::EasyPage (juce::AudioProcessorValueTreeState& state, std::function<TripleKnob::MotionValues()> readMotion)
    : tapeL (state, 'l', palette::copper, "TAPE L", "Left", "Left input through its own tape machine."),
      tapeR (state, 'r', palette::teal, "TAPE R", "Right", "Right input. Offset makes it run a little differently."),
      motionKnob (state, std::move (readMotion)),
      delayKnob (state, "varispeed", "Delay", palette::olive),
      offsetKnob (state, "offset", "Offset", palette::olive),
      dryKnob (state, "s_level", "Dry", palette::olive),
      outputKnob (state, "output", "Output", palette::olive),
      shapeSelector (state.getParameter ("l_shape"), palette::olive, true, state.getParameter ("r_shape"))
{
    offsetKnob.slider.setTooltip ("How differently Tape R runs: later and with a faster wobble than Tape L");
    dryKnob.slider.setTooltip ("Level of the dry signal in the centre");

    addAndMakeVisible (tapeL);
    addAndMakeVisible (tapeR);
    addAndMakeVisible (offsetDisplay);
    addAndMakeVisible (delayKnob);
    addAndMakeVisible (motionKnob);
    addAndMakeVisible (offsetKnob);
    addAndMakeVisible (dryKnob);
    addAndMakeVisible (outputKnob);
    addAndMakeVisible (shapeSelector);
}

juce::Rectangle<int> layOutEasyDecks (juce::Rectangle<int> pageBounds, juce::Component& leftDeck, juce::Component& rightDeck)
{
    auto area = pageBounds.reduced (14);
    // Each deck takes 270 px or whatever is left, the left one first: a page 400 px wide leaves
    // 372 px inside the margins, so the left deck gets 270 and the right one 102.
    leftDeck.setBounds (area.removeFromLeft (juce::jmin (270, area.getWidth())));
    rightDeck.setBounds (area.removeFromRight (juce::jmin (270, area.getWidth())));

    auto inner = area.withTrimmedLeft (14).withTrimmedRight (14).reduced (12, 0);
    inner = inner.withWidth (juce::jmax (inner.getWidth(), 0));
    // The panel starts at y 14 with a 34 px header; 42 px clears it and leaves 8 px of air above
    // the first row.
    inner.removeFromTop (juce::jmin (inner.getHeight(), 42));
    return inner;
}

void drawEasyCentrePanel (juce::Graphics& g, const juce::Component& leftDeck, const juce::Component& rightDeck, int pageHeight)
{
    // This matches the column of layOutEasyDecks: on a 900 px page x is 298 and the right deck
    // starts at 616, giving a panel 304 px wide around controls 280 px wide.
    const auto x = leftDeck.getWidth() + 28;
    auto column = juce::Rectangle<int> (x, 14, juce::jmax (rightDeck.getX() - 14 - x, 0), juce::jmax (pageHeight - 28, 0)).toFloat();
    drawPanelFrame (g, column, palette::olive, juce::String::fromUTF8 ("DELAY  \xc2\xb7  MOTION"), {}, true);
}

void EasyPage::resized()
{
    auto inner = layOutEasyDecks (getLocalBounds(), tapeL, tapeR);
    const auto width = inner.getWidth();

    auto row1 = inner.removeFromTop (juce::jmin (inner.getHeight(), 198));
    auto leftHalf = row1.removeFromLeft (width / 2);
    delayKnob.setBounds (leftHalf.getX() + (leftHalf.getWidth() - 128) / 2, leftHalf.getY(), 128, 170);
    motionKnob.setBounds (row1);

    inner.removeFromTop (juce::jmin (inner.getHeight(), 8));
    offsetDisplay.setBounds (inner.removeFromTop (juce::jmin (inner.getHeight(), 70)));

    inner.removeFromTop (juce::jmin (inner.getHeight(), 6));
    auto row3 = inner.removeFromTop (juce::jmin (inner.getHeight(), 110));
    const auto quarter = width / 4;
    shapeSelector.setBounds (row3.removeFromLeft (quarter).reduced (2));
    offsetKnob.setBounds (row3.removeFromLeft (quarter));
    dryKnob.setBounds (row3.removeFromLeft (quarter));
    // The last knob takes the rest of the row, so pixels lost in width / 4 end up here: 283 px
    // gives three cells of 70 and one of 73.
    outputKnob.setBounds (row3);
}

void EasyPage::paint (juce::Graphics& g)
{
    drawEasyCentrePanel (g, tapeL, tapeR, getHeight());
}
