#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tolvane::platform
{
// The maker's folder under the roaming app-data folder ("Tolvane"); settings files lie in it,
// beside one folder per product. Empty when the system reports no app-data folder.
juce::File makerFolder();

// <maker folder>/<productName>/Presets, or empty when there is no app-data folder. Not created.
juce::File productPresetFolder (const juce::String& productName);

// The name a preset shows: its file name without folder and extension.
juce::String presetNameFromFile (const juce::File& file);

// The file a listed preset name stands for: folder/(name + extension), the inverse of
// presetNameFromFile, so every name a menu lists loads its own file. Empty for a name that is no
// single file name inside folder (empty, "." or "..", or holding a '/').
juce::File presetFileForName (const juce::File& folder, const juce::String& name, const juce::String& extension);

// The name a typed preset name is saved under: JUCE's legal-file-name rule, trimmed, without
// leading dots (a hidden file would not be a visible preset). Empty when nothing is left.
juce::String presetFileNameFor (const juce::String& typedName);

// Natural order (digit runs by value), letter case ignored.
bool comparePresetNames (const juce::String& a, const juce::String& b);
bool comparePresetFiles (const juce::File& a, const juce::File& b);

// The files "*<extension>" directly inside folder, in natural order; a missing folder gives none.
juce::Array<juce::File> listPresetFiles (const juce::File& folder, const juce::String& extension);

// True when file lies inside folder at any depth (after resolving "..").
bool isInsideFolder (const juce::File& file, const juce::File& folder);

// A file in folder whose name equals fileName apart from letter case, or an empty File.
// Saving over "lead vox" as "Lead Vox" must replace that file, not add a second one.
juce::File findFileIgnoringCase (const juce::File& folder, const juce::String& fileName);

// The document's root element, or null unless the text is one whole XML document. JUCE's own
// parse hands back a root element cut inside its start tag, or one whose closing tag is cut off,
// without an error: a preset file written half way would load as the all-default sound.
std::unique_ptr<juce::XmlElement> parseCompleteDocument (const juce::String& text);

// The same for a file's content; null when it cannot be read.
std::unique_ptr<juce::XmlElement> readCompleteDocument (const juce::File& file);

// Writes the document to a temporary file beside target and then moves it over target, so a
// failed write never leaves a half-written file in its place.
bool writeXmlSafely (const juce::XmlElement& xml, const juce::File& target,
                     const juce::XmlElement::TextFormat& format = {});

// What one step through a list of presets did: the place that loaded (-1 when none did) and the
// places passed over because they could not be loaded, in the order they were tried.
struct PresetStep
{
    int loaded = -1;
    juce::Array<int> unreadable;
};

// A step of `delta` places (a press of next or previous) through `count` presets from the place
// `current`, or, when the sound is none of them (-1), forward to the first or back to the last.
// `load` loads a place and says whether it could. One that cannot is passed over to the next in
// the step's direction, or every later step would try it again and the arrow would stick; back at
// the current place nothing readable is left and the sound stays.
PresetStep stepThroughPresets (int count, int current, int delta, const std::function<bool (int place)>& load);
} // namespace tolvane::platform
