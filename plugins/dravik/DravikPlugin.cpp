/*
 * Hands the plug-in wrapper a new processor, which the wrapper then owns.
 */
#include "plugins/dravik/processor/DravikProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DravikProcessor();
}
