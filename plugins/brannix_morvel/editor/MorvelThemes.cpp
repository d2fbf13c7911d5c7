/*
 * Provides one shared set of looks titled for this product, and works out the look and hue that
 * widgets draw with. A context without a processor falls back to look 0 and angle 0, so widgets
 * can still paint unattached.
 */
#include "plugins/brannix_morvel/editor/MorvelThemes.h"

#include "plugins/brannix_morvel/processor/MorvelProcessor.h"
#include "shared/platform/SharedInstance.h"

namespace morvel::theme
{

std::shared_ptr<Themes> makeThemes()
{
    return tolvane::mirror::makeThemes ({ { "Brannix Morvel", "BRANNIX MORVEL", "BRANNIX MORVEL" },
                                          { "Under the hood", "UNDER THE HOOD", "UNDER THE HOOD" } });
}

std::shared_ptr<Themes> getThemes()
{
    static tolvane::platform::SharedInstance<Themes> shared;
    return shared.get ([] { return makeThemes(); });
}

} // namespace morvel::theme

namespace morvel::ui
{

const theme::Look& UiContext::look() const
{
    return themes->get (processor != nullptr ? processor->look.load() : 0);
}

// Goes through look(), so the same mirror index gives another colour once the processor's look
// index changes.
juce::Colour UiContext::hueColour (int mirrorIndex) const
{
    return look().hueColour (processor != nullptr ? processor->getMirrorAngle (mirrorIndex) : 0.0f);
}

} // namespace morvel::ui
