/*
 * Gives the plugin host a new CresswinProcessor, which the caller owns.
 */
#include "plugins/cresswin/processor/CresswinProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new CresswinProcessor(); }
