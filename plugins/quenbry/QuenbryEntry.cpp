#include "plugins/quenbry/QuenbryProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuenbryProcessor();
}
