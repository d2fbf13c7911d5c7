#pragma once

#include "shared/mirror/MirrorLooks.h"

#include <memory>

namespace morvel
{
class MorvelProcessor;
}

// Brannix Morvel's three looks ("Ink", "Glass", "Signal") and the menu look-and-feel: the house
// looks with the product's own titles. Message thread.
namespace morvel::theme
{

using namespace tolvane::mirror::names;

std::shared_ptr<Themes> makeThemes();
// The module's one live set: built by the first holder, shared by all, gone with the last.
std::shared_ptr<Themes> getThemes();

} // namespace morvel::theme

namespace morvel::ui
{

// What the drawn widgets need to find the current look and the rack's hues.
struct UiContext
{
    MorvelProcessor* processor = nullptr;
    std::shared_ptr<theme::Themes> themes;

    // The look of the processor's look index, clamped to 0..2.
    const theme::Look& look() const;
    // The current look's hue colour of a mirror index (clamped to 0..15) of the rack's layout.
    juce::Colour hueColour (int mirrorIndex) const;
};

} // namespace morvel::ui
