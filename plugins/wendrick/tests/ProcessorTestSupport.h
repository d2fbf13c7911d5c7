#pragma once

#include "plugins/wendrick/processor/WendrickProcessor.h"

// A parameter's value in its own units, as the audio thread reads it.
inline float valueOf (WendrickProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}
