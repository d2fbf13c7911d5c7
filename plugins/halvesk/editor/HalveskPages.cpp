/*
 * Builds and draws Halvesk's two pages and the offset strip. Controls attach to the processor's
 * parameters on construction, while the strip shows only what setDelay last gave it. Both pages
 * lay out by carving pieces off a shrinking rectangle, so the order of the removals is the order
 * on screen. The pro page's paint repeats distances from its resized, and the two must change
 * together.
 */
#include "plugins/halvesk/editor/HalveskPages.h"

#include "shared/decks/Palette.h"
#include "shared/decks/PanelFrame.h"
#include "shared/decks/ProPage.h"
#include "shared/decks/UiFont.h"

namespace halvesk
{
const OffsetScale OffsetDisplay::scale { fullScaleMs, 8.0f, 16.0f, 26.0f, 5.0f, 3.0f, 6.0f, 12.0f };

void OffsetDisplay::setDelay (float delayMs, bool running)
{
    // The track is updated while the deck is muted as well, so that the text and the drawing learn
    // of the mute.
    deckB.update (delayMs, running);
    repaint();
}

juce::String OffsetDisplay::getValueText() const
{
    // One decimal is shown, so 18 reads "18.0 ms". The text is not limited to the scale: 50 reads
    // "50.0 ms" while the marker stops at 40.
    return deckB.running ? juce::String (deckB.delayMs, 1) + " ms" : juce::String ("B muted");
}

void OffsetDisplay::paint (juce::Graphics& g)
{
    // The scale goes first, as the background, and returns the geometry that places everything
    // drawn over it.
    const auto geometry = scale.paint (g, (float) getWidth(), (float) getHeight());
    const auto axisY = geometry.axisY;

    g.setFont (uiFont (12.0f, true));
    g.setColour (deckB.running ? palette::teal.darker (0.2f) : palette::muted);
    g.drawText (getValueText(), geometry.titleRow, juce::Justification::centredRight, false);

    // Deck A is the reference: always at 0 ms.
    g.setColour (palette::copper);
    g.fillEllipse (geometry.x (0.0f) - 5.0f, axisY - 5.0f, 10.0f, 10.0f);

    // Leaving here keeps the "B muted" text and deck A's dot but draws neither band nor marker.
    if (! deckB.running)
        return;

    // The band reaches 5 px past both ends, so it stays visible when nothing moves: at a steady 18
    // ms, floor and peak meet and it is 10 px wide. On a 292 px scale for 40 ms, a range of 15 to
    // 21 ms gives 43.8 + 10 = 53.8 px.
    const auto bandLeft = geometry.x (deckB.floorMs) - 5.0f;
    g.setColour (palette::teal.withAlpha (0.25f));
    g.fillRoundedRectangle (bandLeft, axisY - 4.0f, geometry.x (deckB.peakMs) + 5.0f - bandLeft, 8.0f, 4.0f);

    const auto x = geometry.x (deckB.delayMs);
    juce::Path marker;
    // The triangle points down, its tip 1 px above the axis, inside the 8 px dot filled after it.
    marker.addTriangle (x - 6.0f, axisY - 11.0f, x + 6.0f, axisY - 11.0f, x, axisY - 1.0f);
    g.setColour (palette::teal);
    g.fillPath (marker);
    g.fillEllipse (x - 4.0f, axisY - 4.0f, 8.0f, 8.0f);
}

EasyPage::EasyPage (HalveskProcessor& processor)
    : deckA (processor.parameters, 'a', palette::copper, "SIGNAL", "Tape A", "The original. Stays exactly in time."),
      deckB (processor.parameters, 'b', palette::teal, "DOUBLE", "Tape B", "The ADT machine: runs behind by the Delay time."),
      motionKnob (
          processor.parameters,
          [&processor]
          {
              // One deck: its values stand on both sides of what the knob reads; the legend shows one.
              const auto m = processor.getEasyMacro();
              // The order matters: depth and rate are passed twice, once for each side, and the
              // base values come last.
              return TripleKnob::MotionValues { m.depthMs, m.rateHz, m.depthMs, m.rateHz, m.baseDepthMs, m.baseRateHz };
          },
          true),
      delayKnob (processor.parameters, "varispeed", "Delay", palette::olive),
      outputKnob (processor.parameters, "output", "Output", palette::olive),
      spreadKnob (processor.parameters, "spread", "Spread", palette::olive),
      shapeSelector (processor.parameters.getParameter ("b_shape"), palette::teal, true)
{
    addAndMakeVisible (deckA);
    addAndMakeVisible (deckB);
    addAndMakeVisible (offsetDisplay);
    addAndMakeVisible (delayKnob);
    addAndMakeVisible (motionKnob);
    addAndMakeVisible (outputKnob);
    addAndMakeVisible (spreadKnob);
    addAndMakeVisible (shapeSelector);
}

void EasyPage::resized()
{
    // The decks are placed first; what they leave between them is shared out below from top to
    // bottom.
    auto inner = layOutEasyDecks (getLocalBounds(), deckA, deckB);
    const auto width = inner.getWidth();

    auto top = inner.removeFromTop (juce::jmin (inner.getHeight(), 206));
    // Integer halving gives an odd pixel to the motion knob: 321 splits into 160 and 161. In a 160
    // px half the 128 px delay knob starts 16 px in.
    auto leftHalf = top.removeFromLeft (juce::jmin (width, width / 2));
    delayKnob.setBounds (leftHalf.getX() + (leftHalf.getWidth() - 128) / 2, leftHalf.getY(), 128, 174);
    motionKnob.setBounds (top);

    inner.removeFromTop (juce::jmin (inner.getHeight(), 8));
    // The 206 px row and the 8 px gap put the strip 214 px below the top of the inner area, if
    // there is height enough.
    offsetDisplay.setBounds (inner.removeFromTop (juce::jmin (inner.getHeight(), 62)));

    inner.removeFromTop (juce::jmin (inner.getHeight(), 6));
    auto bottom = inner.removeFromTop (juce::jmin (inner.getHeight(), 110));
    const auto first = width / 3;
    // The last third takes the rounding remainder, so the row is filled exactly: 320 gives 106,
    // 106 and 108.
    const auto second = juce::jmin (width - first, width / 3);
    const auto x0 = bottom.getX();
    // The selector is inset by 4 px at the sides and 2 px above and below; the lower limit of 0
    // prevents a negative size when the page is very small.
    shapeSelector.setBounds (x0 + 4, bottom.getY() + 2, juce::jmax (first - 8, 0), juce::jmax (bottom.getHeight() - 4, 0));
    outputKnob.setBounds (x0 + first, bottom.getY(), second, bottom.getHeight());
    spreadKnob.setBounds (x0 + first + second, bottom.getY(), width - first - second, bottom.getHeight());
}

void EasyPage::paint (juce::Graphics& g)
{
    drawEasyCentrePanel (g, deckA, deckB, getHeight());
}

ProPage::ProPage (juce::AudioProcessorValueTreeState& state)
    : deckA (state, 'a', palette::copper, "DECK A", "Signal"),
      deckB (state, 'b', palette::teal, "DECK B", "Double"),
      spreadKnob (state, "spread", "Spread", palette::olive),
      outputKnob (state, "output", "Output", palette::olive)
{
    addAndMakeVisible (deckA);
    addAndMakeVisible (deckB);
    addAndMakeVisible (spreadKnob);
    addAndMakeVisible (outputKnob);
}

void ProPage::resized()
{
    auto area = getLocalBounds().reduced (14);
    deckA.setBounds (area.removeFromLeft (juce::jmin (380, area.getWidth())));
    deckB.setBounds (area.removeFromRight (juce::jmin (380, area.getWidth())));

    // At 940 px wide, the margins leave 912 and the decks 152; taking 14 off each side leaves 124,
    // from x 408. The 96 px column centred in it starts at x 422.
    auto column = area.reduced (14, 0);
    column = column.withSizeKeepingCentre (juce::jmin (96, column.getWidth()), column.getHeight());

    const auto place = [] (Knob& knob, juce::Rectangle<int> slot)
    { knob.setBounds (slot.withSizeKeepingCentre (slot.getWidth(), juce::jmin (110, slot.getHeight()))); };

    // No knob goes into the top 130 px, because paint draws the strip's title and the A + B
    // diagram at that end.
    column.removeFromTop (juce::jmin (column.getHeight(), 130));
    place (spreadKnob, column.removeFromTop (juce::jmin (column.getHeight(), 110)));
    column.removeFromTop (juce::jmin (column.getHeight(), 14));
    place (outputKnob, column.removeFromTop (juce::jmin (column.getHeight(), 110)));
}

void ProPage::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // 408 is margin 14, deck 380 and gap 14 from resized, and 816 is that on both sides: at 940 px
    // the strip is 124 px wide. Changing a deck's width there without changing this shifts the
    // frame off its knobs.
    auto strip = juce::Rectangle<float> (408.0f, 14.0f, w - 816.0f, h - 28.0f);
    const auto body = drawPanelFrame (g, strip, palette::olive, "MASTER", {}, true);

    // Width and height are held at 0 or more, since a small page can leave a body smaller than the
    // insets.
    const juce::Rectangle<float> diagram (body.getX() + 14.0f, body.getY() + 16.0f, juce::jmax (body.getWidth() - 28.0f, 0.0f),
                                          juce::jmin (juce::jmax (body.getHeight() - 16.0f, 0.0f), 70.0f));
    // 13 is half of a circle's 26 px, which centres both circles on the diagram's height.
    const auto circleY = diagram.getCentreY() - 13.0f;
    const juce::Rectangle<float> circleA (diagram.getX(), circleY, 26.0f, 26.0f);
    const juce::Rectangle<float> circleB (diagram.getRight() - 26.0f, circleY, 26.0f, 26.0f);

    g.setColour (palette::copper);
    g.fillEllipse (circleA);
    g.setColour (palette::teal);
    g.fillEllipse (circleB);

    g.setColour (palette::paper);
    g.setFont (uiFont (12.0f, true));
    g.drawText ("A", circleA, juce::Justification::centred, false);
    g.drawText ("B", circleB, juce::Justification::centred, false);

    g.setColour (palette::ink);
    g.setFont (uiFont (18.0f, true));
    // Centred in the whole diagram, the sign falls midway between the circles, which sit at its
    // two ends.
    g.drawText ("+", diagram, juce::Justification::centred, false);

    drawMakerLine (g, body);
}
} // namespace halvesk
