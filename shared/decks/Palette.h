#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours of the tape editors and their deck controls. Shared by every deliverable that draws decks, so a
// change here changes them all alike.
namespace palette
{
inline const juce::Colour ink { 0xff2b2621 };
inline const juce::Colour olive { 0xff8a7a3a };
inline const juce::Colour teal { 0xff2f6e6a };
inline const juce::Colour paper { 0xfff3ecdb };
inline const juce::Colour muted { 0xff6b6156 };
inline const juce::Colour shadow { 0xff000000 };
inline const juce::Colour copper { 0xffb5652a };
inline const juce::Colour panel { 0xff3a352f };
inline const juce::Colour white { 0xffffffff };
} // namespace palette
