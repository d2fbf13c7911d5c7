/*
 * Keeps a share of the module's fonts and passes typeface requests on to them.
 */
#include "plugins/halvesk/editor/HalveskLookAndFeel.h"

HalveskLookAndFeel::HalveskLookAndFeel()
    : fonts (getSharedUiFonts())
{
}

HalveskLookAndFeel::~HalveskLookAndFeel() = default;

juce::Typeface::Ptr HalveskLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return fonts->getTypefaceForFont (font);
}
