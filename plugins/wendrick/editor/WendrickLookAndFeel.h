#pragma once

#include "shared/decks/DeckLookAndFeel.h"

// The Wendrick editor's look-and-feel: the deck style, drawn in the embedded Lato faces. Message thread.
class WendrickLookAndFeel : public DeckLookAndFeel
{
public:
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
};

// The embedded Lato Regular or Bold, loaded once per module; null when JUCE cannot load it.
juce::Typeface::Ptr getUiTypeface (bool bold);
