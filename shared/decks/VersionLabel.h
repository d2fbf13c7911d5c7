#pragma once

#include <juce_core/juce_core.h>

// "v" and the deliverable's version (v1.1.0), built once per module. Each deliverable that links the deck
// controls defines it.
extern const juce::String versionLabel;
