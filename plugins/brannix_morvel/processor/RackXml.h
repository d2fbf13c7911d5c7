#pragma once

#include "plugins/brannix_morvel/engine/RackState.h"

#include <juce_data_structures/juce_data_structures.h>

// The "Rack" element: the one form a rack takes in host state, preset files and clipboard patches.
namespace morvel
{

juce::ValueTree writeRack (const RackState& rack, bool withMuteAndSolo);

// Overwrites target only when the element is a "Rack" that sanitises to at least three slots.
// A number that cannot be read (not a number, infinite, garbage text) takes its default.
bool readRack (const juce::ValueTree& element, RackState& target);

// A "MorvelPreset" or "MorvelPatch" tree: "version" and the rack without mute and solo.
juce::ValueTree makePatchTree (const juce::String& tag, const RackState& rack);
bool readPatchElement (const juce::ValueTree& tree, const juce::String& tag, RackState& target);

// A property's number, or the fallback when it is missing or cannot be read as a finite number.
double readFiniteNumber (const juce::ValueTree& tree, const juce::Identifier& id, double fallback);

// The document as text: standard declaration, lines wrapped at 60, CR LF.
juce::String treeToXmlText (const juce::ValueTree& tree);

} // namespace morvel
