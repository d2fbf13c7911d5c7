#include "plugins/dravik/editor/DravikLook.h"

namespace dravik::ui
{
juce::Font makeFont (float height, bool bold, float kerning)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, bold ? juce::Font::bold : juce::Font::plain)
        .withExtraKerningFactor (kerning);
}
} // namespace dravik::ui
