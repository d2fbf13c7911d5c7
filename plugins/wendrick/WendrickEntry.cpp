/*
 * Gives the host a new WendrickProcessor, which the host then owns.
 */
#include "plugins/wendrick/processor/WendrickProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new WendrickProcessor();
}
