#pragma once

#include <juce_graphics/juce_graphics.h>

// The instrument's colours and its one font function. The editor draws every text with the
// platform's default sans-serif face: nothing is embedded.
namespace dravik::ui
{
inline const juce::Colour accentColour { 0xfff26a1b };
inline const juce::Colour deepAccentColour { 0xffb84a0e };
inline const juce::Colour textColour { 0xffefe9df };
inline const juce::Colour mutedTextColour { 0xff9c958a };
inline const juce::Colour creamCapColour { 0xffeee6d3 };
inline const juce::Colour whiteCapColour { 0xfff7f7f2 };
inline const juce::Colour wellColour { 0xff050505 };
inline const juce::Colour panelColour { 0xff1f1f1f };
inline const juce::Colour headerColour { 0xff070707 };

juce::Font makeFont (float height, bool bold, float kerning);
} // namespace dravik::ui
