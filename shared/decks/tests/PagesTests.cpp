/*
 * Checks where the pages and decks place their children, and how their controls bind to
 * parameters. The layout tests build a component on a TapeParameters state, give it the size it
 * has in the editor and compare child bounds with fixed pixel values. The remaining tests change a
 * parameter or a control and read the other side, or inspect how a knob is set up. A deliberate
 * layout change therefore means new numbers here.
 */
#include "shared/decks/DeckPanel.h"
#include "shared/decks/EasyDeck.h"
#include "shared/decks/EasyPage.h"
#include "shared/decks/ProPage.h"
#include "shared/decks/tests/DeckTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Holds a plain pointer, so the component must outlive the expectBounds call. Bounds are relative
// to the component's parent.
struct BoundsCase
{
    const char* name;
    const juce::Component* component;
    juce::Rectangle<int> expected;
};

void expectBounds (std::initializer_list<BoundsCase> cases)
{
    // EXPECT lets the loop go on after a mismatch, so one run reports every misplaced child by
    // name.
    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.expected) << c.name;
}
} // namespace

TEST (Pages, ProPageAtTheEditorsPageSize)
{
    decktest::ensureGui();
    // Declared before the page so that it is destroyed after it: the page's controls stay attached
    // to this state until they go.
    decktest::TapeParameters p;
    ProPage page (p.state);
    // The page's own offset of 64 does not show in the children's bounds, which start from the
    // page's corner: tape L is at y = 14. Tape R ends at 646 + 380 = 1026, leaving the same margin
    // of 14 on the right.
    page.setBounds (0, 64, 1040, 468);

    expectBounds ({
        { "tape L", &page.tapeL, { 14, 14, 380, 440 } },
        { "tape R", &page.tapeR, { 646, 14, 380, 440 } },
        { "signal drive", &page.signalDriveKnob, { 420, 106, 100, 104 } },
        { "signal level", &page.signalLevelKnob, { 520, 106, 100, 104 } },
        { "signal phase", &page.signalPhaseToggle, { 420, 220, 110, 30 } },
        { "signal mute", &page.signalMuteToggle, { 536, 220, 84, 30 } },
        { "output", &page.outputKnob, { 472, 278, 96, 110 } },
    });
}

TEST (Pages, EasyPageAtTheEditorsPageSize)
{
    decktest::ensureGui();
    decktest::TapeParameters p;
    // Layout does not depend on the motion values, so an all-zero reading is enough.
    EasyPage page (p.state, [] { return TripleKnob::MotionValues {}; });
    page.setBounds (0, 64, 1040, 468);

    expectBounds ({
        { "tape L", &page.tapeL, { 14, 14, 270, 440 } },
        { "tape R", &page.tapeR, { 756, 14, 270, 440 } },
        { "delay knob", &page.delayKnob, { 351, 56, 128, 170 } },
        { "motion knob", &page.motionKnob, { 520, 56, 210, 198 } },
        { "offset display", &page.offsetDisplay, { 310, 262, 420, 70 } },
        { "shape selector", &page.shapeSelector, { 312, 340, 101, 106 } },
        { "offset knob", &page.offsetKnob, { 415, 338, 105, 110 } },
        { "dry knob", &page.dryKnob, { 520, 338, 105, 110 } },
        { "output knob", &page.outputKnob, { 625, 338, 105, 110 } },
    });
}

TEST (Pages, DeckPanelAndEasyDeckLayouts)
{
    decktest::ensureGui();
    decktest::TapeParameters p;
    DeckPanel panel (p.state, 'l', juce::Colours::orange, "TAPE L", "Left input");
    panel.setBounds (0, 0, 380, 440);
    EasyDeck deck (p.state, 'r', juce::Colours::teal, "TAPE R", "Right", "Right input.");
    deck.setBounds (0, 0, 270, 440);

    // Knob widths are whole pixels: five across 356 get 71 each, so the last starts at 12 + 4 * 71
    // = 296 and one pixel is left over. Three across 246 get exactly 82.
    expectBounds ({
        { "reel", &panel.reel, { 12, 44, 356, 112 } },
        { "first modulation knob", panel.modulationKnobs[0], { 12, 164, 71, 104 } },
        { "last modulation knob", panel.modulationKnobs[4], { 296, 164, 71, 104 } },
        { "first tone knob", panel.toneKnobs[0], { 12, 276, 71, 104 } },
        { "phase", &panel.phaseToggle, { 12, 387, 110, 30 } },
        { "mute", &panel.muteToggle, { 132, 387, 90, 30 } },
        { "shape", &panel.shapeSelector, { 242, 387, 126, 30 } },
        { "easy reel", &deck.reel, { 12, 44, 246, 136 } },
        { "easy drive", deck.knobs[0], { 12, 192, 82, 132 } },
        { "easy pan", deck.knobs[2], { 176, 192, 82, 132 } },
        { "easy phase", &deck.phaseToggle, { 30, 336, 110, 30 } },
        { "easy mute", &deck.muteToggle, { 150, 336, 90, 30 } },
    });
}

TEST (Pages, DeckControlsBindByPrefixAndStayUnboundWhenAParameterIsMissing)
{
    decktest::ensureGui();
    decktest::TapeParameters p;
    DeckPanel left (p.state, 'l', juce::Colours::orange, "TAPE L", "");
    // There are no x_ parameters, so this panel must be built without them and leave its controls
    // unattached.
    DeckPanel missing (p.state, 'x', juce::Colours::orange, "TAPE X", "");

    EXPECT_TRUE (left.modulationKnobs[0]->isBound());
    EXPECT_FALSE (missing.modulationKnobs[0]->isBound());
    EXPECT_EQ (missing.phaseAttachment, nullptr);

    // Parameter to control: the slider must have followed by the time setPlain returns, as no
    // message loop runs in between.
    p.setPlain ("l_delay", 42.0f);
    EXPECT_NEAR (left.modulationKnobs[0]->slider.getValue(), 42.0, 1e-3);

    // Control to parameter: the synchronous notification runs the button's listeners before the
    // call returns, so the parameter can be read on the next line.
    left.muteToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (p.plain ("l_mute"), 1.0f);
    EXPECT_EQ (phaseToggleText(), juce::String::fromUTF8 ("\xc3\x98  Phase"));
}

TEST (Pages, EasyShapeSelectorSetsBothTapes)
{
    decktest::ensureGui();
    decktest::TapeParameters p;
    EasyPage page (p.state, [] { return TripleKnob::MotionValues {}; });
    page.setBounds (0, 64, 1040, 468);

    // Cell 2 is the third choice, index 2. Both shapes start at 0, so reading 2 on each side
    // proves that the one click reached both.
    const auto random = page.shapeSelector.getCell (2).getCentre();
    page.shapeSelector.mouseDown (decktest::mouseAt (page.shapeSelector, random, random));
    EXPECT_FLOAT_EQ (p.plain ("l_shape"), 2.0f);
    EXPECT_FLOAT_EQ (p.plain ("r_shape"), 2.0f);
}

// Checks the slider's double-click settings and does not simulate a click. The return value is in
// the parameter's own units, 40 and not 0.4.
TEST (Pages, KnobDoubleClickReturnsToTheDefault)
{
    decktest::ensureGui();
    decktest::TapeParameters p;
    Knob knob (p.state, "movement", "", juce::Colours::olive);
    knob.setBounds (0, 0, 100, 120);

    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 0, 100, 120));
    EXPECT_TRUE (knob.slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (knob.slider.getDoubleClickReturnValue(), 40.0);

    Knob captioned (p.state, "output", "Output", juce::Colours::olive);
    captioned.setBounds (0, 0, 100, 120);
    // A caption takes the top 16 pixels, leaving 120 - 16 = 104 for the slider; with an empty
    // caption the slider fills the knob.
    EXPECT_EQ (captioned.slider.getBounds(), juce::Rectangle<int> (0, 16, 100, 104));
}
