#pragma once

#include "plugins/brannix_morvel/engine/RackState.h"

#include <juce_core/juce_core.h>

namespace morvel
{

constexpr int numFactoryPrograms = 11;

int getFactoryProgramCount();

// Index clamped to 0..10.
juce::String getFactoryProgramName (int index);

// The program's rack, sanitised; index clamped to 0..10.
RackState getFactoryProgramRack (int index);

// The first program whose name equals `name` exactly, or -1.
int findFactoryProgram (const juce::String& name);

} // namespace morvel
