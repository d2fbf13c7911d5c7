/*
 * Puts the isKeyPlayable filter in front of JUCE's keyboard for both drawing and mouse input. The
 * filter is asked afresh at each call, so after its answer changes the keyboard needs a repaint to
 * show it.
 */
#include "plugins/dravik/editor/Keyboard.h"

namespace dravik::ui
{
namespace
{
// Both are translucent, as they are laid over a key already drawn.
const juce::Colour dimmedWhiteKey { 0x9e141414 };
const juce::Colour dimmedBlackKey { 0x8c3a3a3a };
} // namespace

Keyboard::Keyboard (juce::MidiKeyboardState& state)
    : juce::MidiKeyboardComponent (state, juce::KeyboardComponentBase::horizontalKeyboard)
{
}

// An empty filter counts as accepting every key, which also avoids calling an empty std::function.
bool Keyboard::playable (int midiNoteNumber) const
{
    return ! isKeyPlayable || isKeyPlayable (midiNoteNumber);
}

void Keyboard::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                              bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    const bool canPlay = playable (midiNoteNumber);
    // Masking both flags keeps a refused key unlit even when the keyboard state reports it as
    // down.
    juce::MidiKeyboardComponent::drawWhiteNote (midiNoteNumber, g, area, isDown && canPlay, isOver && canPlay,
                                                lineColour, textColour);
    if (canPlay)
        return;

    // One unit narrower, so the separator line to the next key stays visible.
    g.setColour (dimmedWhiteKey);
    g.fillRect (area.withTrimmedRight (1.0f));
}

void Keyboard::drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                              bool isOver, juce::Colour noteFillColour)
{
    const bool canPlay = playable (midiNoteNumber);
    juce::MidiKeyboardComponent::drawBlackNote (midiNoteNumber, g, area, isDown && canPlay, isOver && canPlay,
                                                noteFillColour);
    if (canPlay)
        return;

    g.setColour (dimmedBlackKey);
    g.fillRect (area);
}

bool Keyboard::mouseDownOnKey (int midiNoteNumber, const juce::MouseEvent&)
{
    return playable (midiNoteNumber);
}

// Checked again for each key a drag reaches, since the press was only checked for the first; false
// keeps that key from being triggered.
bool Keyboard::mouseDraggedToKey (int midiNoteNumber, const juce::MouseEvent&)
{
    return playable (midiNoteNumber);
}
} // namespace dravik::ui
