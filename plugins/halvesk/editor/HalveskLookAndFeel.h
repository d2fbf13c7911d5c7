#pragma once

#include "plugins/halvesk/editor/UiFonts.h"
#include "shared/decks/DeckLookAndFeel.h"

#include <memory>

// The Halvesk window's look: the tape decks' style, its text in the module's shared Lato faces. While any
// Halvesk window holds one, those faces are JUCE's default as well. Message thread.
class HalveskLookAndFeel : public DeckLookAndFeel
{
public:
    HalveskLookAndFeel();
    ~HalveskLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    const std::shared_ptr<UiFonts>& getFonts() const noexcept { return fonts; }

private:
    std::shared_ptr<UiFonts> fonts;
};
