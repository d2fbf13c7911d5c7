#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>

namespace dravik::ui
{
// The on-screen keyboard. A key the filter refuses neither sounds nor lights up, and is drawn
// dimmed, so the player sees which keys the instrument will take.
class Keyboard : public juce::MidiKeyboardComponent
{
public:
    explicit Keyboard (juce::MidiKeyboardState& state);

    std::function<bool (int midiNote)> isKeyPlayable = [] (int) { return true; };

    void drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;
    bool mouseDownOnKey (int midiNoteNumber, const juce::MouseEvent& event) override;
    bool mouseDraggedToKey (int midiNoteNumber, const juce::MouseEvent& event) override;

private:
    bool playable (int midiNoteNumber) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Keyboard)
};
} // namespace dravik::ui
