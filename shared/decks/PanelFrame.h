#pragma once

#include <juce_graphics/juce_graphics.h>

// Draws a cream card with a coloured header over area, removes the header strip from the top of area and
// returns what is left (the card's body).
juce::Rectangle<float> drawPanelFrame (juce::Graphics& g, juce::Rectangle<float>& area, juce::Colour headerColour,
                                       const juce::String& title, const juce::String& subtitle, bool compact);
