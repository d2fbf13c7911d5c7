/*
 * Gives the plugin wrapper a new processor, which the caller then owns.
 */
#include "plugins/gattery/processor/GatteryProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new GatteryProcessor(); }
