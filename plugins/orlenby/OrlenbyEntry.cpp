/*
 * Hands JUCE's plugin wrapper a new processor, which it then owns.
 */
#include "plugins/orlenby/processor/OrlenbyProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrlenbyProcessor();
}
