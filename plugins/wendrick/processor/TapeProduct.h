#pragma once

#include "plugins/wendrick/processor/FactoryPreset.h"

#include <vector>

// What distinguishes one tape plug-in's presets and state from another's; the code that reads
// and writes them exists once and takes one of these.
struct TapeProduct
{
    const char* name;            // product and preset folder name
    const char* stateType;       // root of the host state, the parameter tree's type
    const char* presetRoot;      // root element of a preset file
    const char* presetExtension; // with the dot
    const char* version;         // written into preset files
    const std::vector<FactoryPreset>& (*factoryPresets)();
};
