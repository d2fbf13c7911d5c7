/*
 * Hands the host a new processor, which the caller then owns.
 */
#include "plugins/brannix/processor/BrannixProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BrannixProcessor();
}
