#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tolvane::fonts
{
// Whether a font asks for the bold face of a family that ships only a regular and a bold one: the bold flag,
// or a style such as "Bold", "SemiBold", "Semibold" or "Bold Italic". Medium, Light and Italic stay regular.
inline bool wantsBoldFace (const juce::Font& font)
{
    const auto style = font.getTypefaceStyle().toLowerCase();
    return font.isBold() || style.contains ("bold") || style.contains ("semi");
}
} // namespace tolvane::fonts
