#include "shared/decks/WindowScale.h"

#include "shared/decks/SettingsFile.h"

#include <cmath>

namespace windowScale
{
namespace
{
constexpr int percentages[] = { 75, 100, 125, 150, 200 };
const char* const key = "windowSize";
} // namespace

float clamp (float scale)
{
    if (! std::isfinite (scale))
        return 1.0f;

    return scale < minimum ? minimum : juce::jmin (scale, maximum);
}

float read (const juce::String& productName)
{
    // The file always holds "1.25", whatever the host's numeric locale, so the C library's reading (which follows
    // that locale) is no use here. Text that is not wholly a number (an edited file, "nan") reads as no value.
    const auto text = openSettingsFile (productName)->getValue (key).trim();

    if (text.isEmpty())
        return 1.0f;

    auto position = text.getCharPointer();
    const auto value = juce::CharacterFunctions::readDoubleValue (position);

    if (position == text.getCharPointer() || ! position.isEmpty())
        return 1.0f;

    return clamp ((float) value);
}

bool store (const juce::String& productName, float scale)
{
    auto settings = openSettingsFile (productName);
    settings->setValue (key, (double) scale);
    return settings->saveIfNeeded();
}

juce::Point<int> windowSize (juce::Point<int> designSize, float scale)
{
    const auto roundHalfEven = [] (double value) { return (int) std::nearbyint (value); };
    return { roundHalfEven ((double) scale * designSize.x), roundHalfEven ((double) scale * designSize.y) };
}

juce::PopupMenu makeMenu (float currentScale)
{
    juce::PopupMenu menu;

    for (auto p : percentages)
        menu.addItem (firstMenuId + p, juce::String (p) + " %", true, std::abs (currentScale * 100.0f - (float) p) < 1.0f);

    return menu;
}

float fromMenuResult (int result)
{
    for (auto p : percentages)
        if (result == firstMenuId + p)
            return (float) p / 100.0f;

    return 0.0f;
}
} // namespace windowScale
