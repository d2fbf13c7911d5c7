#pragma once

#include "plugins/cresswin/processor/CresswinProcessor.h"

// Sets a parameter in its own units, as a host's automation does.
inline void setPlain (CresswinProcessor& p, const char* id, float v)
{
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.parameters.getParameter (id));
    param->setValueNotifyingHost (param->convertTo0to1 (v));
}
