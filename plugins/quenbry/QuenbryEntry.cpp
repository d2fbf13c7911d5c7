/*
 * Creates the processor for JUCE's plugin wrapper, which takes ownership of it.
 */
#include "plugins/quenbry/processor/QuenbryProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuenbryProcessor();
}
