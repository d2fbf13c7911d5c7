#pragma once

#include <juce_graphics/juce_graphics.h>

// The font every deck control draws its text with. Each deliverable that links the deck controls defines it
// with its own embedded typefaces (message thread).
juce::Font uiFont (float height, bool bold);
