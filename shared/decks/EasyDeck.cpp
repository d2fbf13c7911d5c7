/*
 * Builds the reduced deck: a reel, three knobs, two switches and a line of description. It shares
 * the parameter naming and switch attachment of DeckPanel, but shows no modulation or filter
 * controls. The child components are placed from the top in resized, while paint sets the
 * description from the bottom of the frame's body.
 */
#include "shared/decks/EasyDeck.h"

#include "shared/decks/Palette.h"
#include "shared/decks/PanelFrame.h"
#include "shared/decks/UiFont.h"

EasyDeck::EasyDeck (juce::AudioProcessorValueTreeState& state, char prefix, juce::Colour accentColour,
                    const juce::String& titleText, const juce::String& subtitleText, const juce::String& descriptionText)
    : reel (accentColour, "TAPE SPEED"),
      accent (accentColour),
      title (titleText),
      subtitle (subtitleText),
      description (descriptionText),
      phaseToggle (phaseToggleText()),
      muteToggle ("Mute")
{
    // Captures the prefix by value and joins it to a name: 'r' and "pan" give "r_pan".
    const auto id = [prefix] (const char* name) { return juce::String::charToString ((juce::juce_wchar) prefix) + "_" + name; };

    knobs.add (new Knob (state, id ("drive"), "Drive", accent));
    knobs.add (new Knob (state, id ("level"), "Level", accent));
    knobs.add (new Knob (state, id ("pan"), "Pan", accent));

    phaseAttachment = attachToggle (state, id ("invert"), phaseToggle);
    muteAttachment = attachToggle (state, id ("mute"), muteToggle);
    phaseToggle.setColour (juce::ToggleButton::tickColourId, accent);
    muteToggle.setColour (juce::ToggleButton::tickColourId, accent);

    addAndMakeVisible (reel);
    for (auto* knob : knobs)
        addAndMakeVisible (knob);
    addAndMakeVisible (phaseToggle);
    addAndMakeVisible (muteToggle);
}

EasyDeck::~EasyDeck()
{
    // Detaches the switches while the buttons they refer to still exist.
    muteAttachment.reset();
    phaseAttachment.reset();
}

void EasyDeck::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat();
    auto body = drawPanelFrame (g, area, accent, title, subtitle, false);

    // Keeps the bottom 44 pixels for up to two lines of text. At full height the children end at
    // 366, so a panel needs room below that or the text runs into the switches.
    auto text = body.removeFromBottom (juce::jmin (body.getHeight(), 44.0f));
    text = text.withTrimmedLeft (16.0f).withTrimmedRight (16.0f).withTrimmedTop (4.0f).withTrimmedBottom (4.0f);
    g.setColour (palette::muted);
    g.setFont (uiFont (11.5f, false));
    g.drawFittedText (description, text.toNearestInt(), juce::Justification::centred, 2);
}

void EasyDeck::resized()
{
    const auto iw = juce::jmax (getWidth() - 24, 0);
    auto rest = juce::Rectangle<int> (12, 0, iw, getHeight());

    rest.removeFromTop (juce::jmin (rest.getHeight(), 44));
    reel.setBounds (rest.removeFromTop (juce::jmin (rest.getHeight(), 136)));
    rest.removeFromTop (juce::jmin (rest.getHeight(), 12));

    auto row = rest.removeFromTop (juce::jmin (rest.getHeight(), 132));
    // A third of the inner width each, matching the three knobs made in the constructor.
    for (auto* knob : knobs)
        knob->setBounds (row.removeFromLeft (iw / 3));

    rest.removeFromTop (juce::jmin (rest.getHeight(), 12));
    const auto toggleRow = rest.removeFromTop (juce::jmin (rest.getHeight(), 30));
    // Centres the switches on their strip, even when a low panel leaves it less than 30 high.
    const auto y = toggleRow.getY() + (toggleRow.getHeight() - 30) / 2;
    // 210 is 110 for phase, a gap of 10 and 90 for mute, and 12 is the side margin. An inner width
    // of 300 puts phase at 57 and mute at 177.
    const auto x = (iw - 210) / 2 + 12;
    phaseToggle.setBounds (x, y, 110, 30);
    muteToggle.setBounds (x + 120, y, 90, 30);
}
