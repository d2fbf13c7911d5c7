/*
 * Hands the plugin wrapper a new processor, which the caller owns.
 */
#include "plugins/halvesk/processor/HalveskProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HalveskProcessor();
}
