/*
 * Builds one complete deck from a parameter prefix and lays it out. The constructor ties knobs,
 * switches and shape selector to the shared parameter state, resized cuts the panel into strips
 * from the top down, and paint draws the frame and a divider whose height it takes from the
 * laid-out knobs. Attaching a switch and naming the phase switch are free functions, which
 * EasyDeck uses as well.
 */
#include "shared/decks/DeckPanel.h"

#include "shared/decks/Palette.h"
#include "shared/decks/PanelFrame.h"

namespace
{
// Builds the prefix as a String first, because adding a char to a string literal would move the
// pointer instead. 'l' and "delay" give "l_delay".
juce::String deckId (char prefix, const char* name)
{
    return juce::String::charToString ((juce::juce_wchar) prefix) + "_" + name;
}
} // namespace

std::unique_ptr<juce::ButtonParameterAttachment> attachToggle (juce::AudioProcessorValueTreeState& state,
                                                               const juce::String& parameterID, juce::Button& button)
{
    if (auto* parameter = state.getParameter (parameterID))
        return std::make_unique<juce::ButtonParameterAttachment> (*parameter, button, state.undoManager);

    return nullptr;
}

juce::String phaseToggleText()
{
    // The two escaped bytes are one UTF-8 character, so they must be decoded as UTF-8; String's
    // plain char constructor is meant for ASCII.
    return juce::String::fromUTF8 ("\xc3\x98  Phase");
}

DeckPanel::DeckPanel (juce::AudioProcessorValueTreeState& state, char prefix, juce::Colour accentColour,
                      const juce::String& titleText, const juce::String& subtitleText)
    : reel (accentColour, "TAPE SPEED"),
      accent (accentColour),
      title (titleText),
      subtitle (subtitleText),
      phaseToggle (phaseToggleText()),
      muteToggle ("Mute"),
      shapeSelector (state.getParameter (deckId (prefix, "shape")), accentColour, false)
{
    const std::pair<const char*, const char*> modulation[] = {
        { "delay", "Delay" }, { "rate", "Osc Rate" }, { "depth", "Osc Depth" }, { "wow", "Wow" }, { "flutter", "Flutter" }
    };
    const std::pair<const char*, const char*> tone[] = {
        { "drive", "Drive" }, { "lowcut", "Low Cut" }, { "highcut", "High Cut" }, { "level", "Level" }, { "pan", "Pan" }
    };

    // Array order is the order from left to right on screen, and resized divides the row by five
    // to match these five entries.
    for (const auto& [name, caption] : modulation)
        modulationKnobs.add (new Knob (state, deckId (prefix, name), caption, accent));
    for (const auto& [name, caption] : tone)
        toneKnobs.add (new Knob (state, deckId (prefix, name), caption, accent));

    phaseAttachment = attachToggle (state, deckId (prefix, "invert"), phaseToggle);
    muteAttachment = attachToggle (state, deckId (prefix, "mute"), muteToggle);
    phaseToggle.setColour (juce::ToggleButton::tickColourId, accent);
    muteToggle.setColour (juce::ToggleButton::tickColourId, accent);

    addAndMakeVisible (reel);
    for (auto* knob : modulationKnobs)
        addAndMakeVisible (knob);
    for (auto* knob : toneKnobs)
        addAndMakeVisible (knob);
    addAndMakeVisible (phaseToggle);
    addAndMakeVisible (muteToggle);
    addAndMakeVisible (shapeSelector);
}

DeckPanel::~DeckPanel()
{
    // The attachments refer to the buttons, so they must go first. Resetting them here keeps that
    // true whatever the order of the members.
    muteAttachment.reset();
    phaseAttachment.reset();
}

void DeckPanel::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat();
    drawPanelFrame (g, area, accent, title, subtitle, false);

    if (modulationKnobs.isEmpty())
        return;

    g.setColour (palette::ink.withAlpha (0.12f));
    // Runs through the middle of the 8-pixel gap between the knob rows: at full height the first
    // row ends at 268, the line is at 272 and the next row starts at 276.
    g.fillRect (14.0f, (float) modulationKnobs[0]->getBottom() + 4.0f, juce::jmax ((float) getWidth() - 28.0f, 0.0f), 1.0f);
}

void DeckPanel::resized()
{
    const auto iw = juce::jmax (getWidth() - 24, 0);
    auto rest = juce::Rectangle<int> (12, 0, iw, getHeight());

    rest.removeFromTop (juce::jmin (rest.getHeight(), 44));
    reel.setBounds (rest.removeFromTop (juce::jmin (rest.getHeight(), 112)));

    // Takes its gap and row from what is left of the panel, so the calls must follow the order on
    // screen. Integer division may leave up to four pixels free at the right.
    const auto layRow = [&rest, iw] (juce::OwnedArray<Knob>& knobs)
    {
        rest.removeFromTop (juce::jmin (rest.getHeight(), 8));
        auto row = rest.removeFromTop (juce::jmin (rest.getHeight(), 104));

        for (auto* knob : knobs)
            knob->setBounds (row.removeFromLeft (iw / 5));
    };

    layRow (modulationKnobs);
    layRow (toneKnobs);

    // Centres the 30-pixel switches in a 44-pixel strip, 7 pixels from its top and bottom.
    auto toggles = rest.removeFromTop (juce::jmin (rest.getHeight(), 44)).withSizeKeepingCentre (iw, 30);
    phaseToggle.setBounds (toggles.removeFromLeft (juce::jmin (iw, 110)));
    toggles.removeFromLeft (juce::jmin (toggles.getWidth(), 10));
    muteToggle.setBounds (toggles.removeFromLeft (juce::jmin (toggles.getWidth(), 90)));
    // Cut from the right, so spare width collects between the mute switch and the selector: an
    // inner width of 400 leaves 64 pixels there.
    shapeSelector.setBounds (toggles.removeFromRight (juce::jmin (toggles.getWidth(), 126)));
}
