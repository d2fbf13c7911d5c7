/*
 * Hands the plugin wrapper a new KorvalenProcessor, which the caller owns.
 */
#include "plugins/korvalen/processor/KorvalenProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KorvalenProcessor();
}
