/*
 * Hands the host a new processor, which the host then owns.
 */
#include "plugins/brannix_morvel/processor/MorvelProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new morvel::MorvelProcessor();
}
