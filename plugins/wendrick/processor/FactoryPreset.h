#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

// One factory preset: plain values in each parameter's own units; unnamed parameters keep
// their defaults.
struct FactoryPreset
{
    const char* name;
    std::vector<std::pair<juce::String, float>> values;
};
