/*
 * Turns the plug-in's parameters into presets and back: a built-in table, XML text and XML files
 * share one list of parameter ids. Saving reads each listed parameter in its own units, such as 15
 * rather than 0.15, into attributes of a single element. Text and file loading both end in
 * applyPresetXml, and that function and applyFactoryPreset send each value through setPlainValue,
 * which makes it legal and tells the host. A preset always describes the whole listed set: what it
 * leaves out goes to the parameter's default, so nothing of the previous sound lingers. Parameters
 * outside the list are neither saved nor touched.
 */
#include "plugins/quenbry/presets/QuenbryPresets.h"

#include <cmath>

#include "shared/platform/PresetFiles.h"

namespace qnby::presets
{
namespace
{
// Builds one row of the factory table. Overrides hold plain values and name just what the preset
// states; applyFactoryPreset fills the rest with defaults. The vector is taken by value so that it
// can be moved into the result.
FactoryPreset preset (const char* name, const char* mood, const char* category, std::vector<PresetOverride> overrides)
{
    return { name, mood, category, std::move (overrides) };
}

// Shared by writePresetFile and presetToText, so a preset copied as text has the same layout as
// one saved to disk.
juce::XmlElement::TextFormat presetTextFormat()
{
    juce::XmlElement::TextFormat format; // default declaration, lines of 60, CR LF
    // The wrap length and the line ending are set outright, so the layout doesn't rest on the
    // library's defaults. An element with one attribute per parameter would otherwise depend on
    // them for where its long line breaks.
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";
    return format;
}

// Reads what createPresetXml saves. The host-side value runs from 0 to 1, so it is limited to that
// span, converted through the parameter's own range and snapped to a step.
float currentPlainValue (juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    // Snapping comes last because the trip through 0 to 1 can leave a rounding error. In a linear
    // range of 0 to 100 with step 1, a stored 0.153 converts to 15.3 and is saved as 15.
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue())));
}

// Same conversion as currentPlainValue, but from the default the parameter declares. Defaults are
// thus kept in one place, and changing one there also changes each preset that doesn't state that
// parameter.
float defaultPlainValue (juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue())));
}
} // namespace

// The ids that make up a preset, and the order in which they are applied and written. An id
// missing here is skipped on saving and loading even if a factory row overrides it; an id listed
// here but absent from the state is passed over. These strings are also the XML attribute names,
// so renaming one makes existing presets load that parameter's default.
const juce::StringArray& getPresetParameterIds()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const juce::StringArray ids { "patience", "patienceNote", "cheek", "shuffle", "reverse", "reverseSnippets",
                                         "reversePhrase", "pitch", "pitchThird", "pitchFifth", "pitchOctaveUp",
                                         "pitchOctaveDown", "pitchMinor", "stretch", "stretchHalf", "stretchDouble",
                                         "memory", "fog", "room", "chatter", "shuffleOrder", "shuffleDrop",
                                         "shuffleDouble", "shuffleKeepFirst", "stretchFree", "shape", "shapeFilter",
                                         "shapeSwell", "voices", "halo", "presetLevel" };
    return ids;
}

// The mood names used in the factory table. The rows repeat them as plain strings and nothing
// checks the match, so a renamed mood must be changed in both places.
const juce::StringArray& getPresetMoods()
{
    static const juce::StringArray moods { "mild", "lively", "wild" };
    return moods;
}

// The category names used in the factory table, under the same rule as the moods: the spelling
// must agree with the rows exactly, including the ampersands.
const juce::StringArray& getPresetCategories()
{
    static const juce::StringArray categories { "guitar", "vocals", "keys & pads", "drums & loops", "sound design" };
    return categories;
}

// The built-in presets in table order. The first row has no overrides, so applying it resets each
// listed parameter to its default; its mood and category are empty and match no entry of the two
// name lists.
const std::vector<FactoryPreset>& getFactoryPresets()
{
    // Rows state zeros on purpose: a left-out id means the default, not 0. Harmony Twin, for
    // instance, gives shuffle and reverse as 0 to have them at 0 whatever their defaults are.
    // On/off choices are written as 0 or 1 in the same float field.
    static const std::vector<FactoryPreset> presets {
        preset ("Conversation", "", "", {}),
        preset ("Polite Colleague", "mild", "guitar",
                { { "cheek", 15 }, { "patience", 0.8f }, { "shuffle", 40 }, { "shuffleKeepFirst", 1 }, { "reverse", 15 },
                  { "pitch", 15 }, { "stretch", 0 }, { "shape", 20 }, { "shapeSwell", 0 }, { "fog", 20 }, { "room", 3 },
                  { "chatter", 10 } }),
        preset ("Know-It-All", "lively", "guitar",
                { { "cheek", 60 }, { "patience", 0.3f }, { "shuffle", 80 }, { "reverse", 20 }, { "pitch", 70 },
                  { "pitchOctaveDown", 0 }, { "stretch", 30 }, { "stretchHalf", 0 }, { "shuffleDouble", 1 },
                  { "shuffleKeepFirst", 1 }, { "shape", 10 }, { "fog", 15 }, { "chatter", 35 } }),
        preset ("Drunk Uncle", "wild", "sound design",
                { { "presetLevel", 2.5f }, { "cheek", 90 }, { "patience", 1.2f }, { "shuffle", 70 }, { "reverse", 60 },
                  { "pitch", 50 }, { "pitchThird", 1 }, { "stretch", 70 }, { "stretchDouble", 0 }, { "stretchFree", 1 },
                  { "shuffleDrop", 1 }, { "shuffleDouble", 1 }, { "shape", 50 }, { "voices", 1 }, { "fog", 50 },
                  { "room", 6 }, { "chatter", 45 } }),
        preset ("Echo Chamber", "mild", "drums & loops",
                { { "presetLevel", -2 }, { "cheek", 0 }, { "patience", 0.4f }, { "fog", 40 }, { "room", 8 }, { "chatter", 70 } }),
        preset ("Haunted Room", "wild", "sound design",
                { { "cheek", 50 }, { "patience", 2 }, { "reverse", 80 }, { "reverseSnippets", 0 }, { "pitch", 30 },
                  { "pitchOctaveUp", 0 }, { "pitchFifth", 0 }, { "shape", 60 }, { "shapeFilter", 0 }, { "voices", 2 },
                  { "fog", 85 }, { "room", 15 }, { "memory", 60 }, { "chatter", 40 } }),
        preset ("Fog Bank", "mild", "keys & pads",
                { { "presetLevel", 4 }, { "cheek", 20 }, { "patience", 4 }, { "fog", 100 }, { "room", 20 }, { "memory", 60 },
                  { "chatter", 20 } }),
        preset ("Halo", "mild", "vocals",
                { { "presetLevel", -3.5f }, { "cheek", 35 }, { "patience", 0.8f }, { "fog", 70 }, { "room", 12 },
                  { "chatter", 35 }, { "reverse", 30 }, { "shape", 30 }, { "shapeFilter", 0 }, { "halo", 1 } }),
        preset ("Ghost Choir", "lively", "vocals",
                { { "presetLevel", -5.5f }, { "cheek", 55 }, { "patience", 0.6f }, { "voices", 2 }, { "pitch", 80 },
                  { "pitchThird", 0 }, { "pitchFifth", 1 }, { "pitchOctaveUp", 1 }, { "pitchOctaveDown", 0 }, { "stretch", 40 },
                  { "stretchDouble", 0 }, { "shuffle", 30 }, { "fog", 90 }, { "room", 18 }, { "chatter", 30 }, { "halo", 1 } }),
        preset ("Endless Prayer", "lively", "keys & pads",
                { { "presetLevel", -6 }, { "cheek", 30 }, { "patience", 1 }, { "fog", 60 }, { "room", 15 }, { "chatter", 100 },
                  { "pitch", 30 }, { "pitchOctaveDown", 0 }, { "halo", 1 } }),
        preset ("Harmony Twin", "mild", "guitar",
                { { "presetLevel", -1 }, { "cheek", 30 }, { "patience", 0.6f }, { "voices", 1 }, { "shuffle", 0 },
                  { "reverse", 0 }, { "pitch", 100 }, { "pitchThird", 1 }, { "pitchFifth", 1 }, { "pitchOctaveUp", 0 },
                  { "pitchOctaveDown", 0 }, { "stretch", 0 }, { "shape", 10 }, { "fog", 15 }, { "room", 2.5f }, { "chatter", 10 } }),
        preset ("Cathedral Lead", "mild", "guitar",
                { { "presetLevel", -3 }, { "cheek", 20 }, { "patience", 1 }, { "shuffle", 20 }, { "reverse", 15 }, { "pitch", 40 },
                  { "pitchFifth", 0 }, { "pitchOctaveDown", 0 }, { "stretch", 10 }, { "shape", 20 }, { "fog", 60 }, { "room", 14 },
                  { "chatter", 35 }, { "halo", 1 } }),
        preset ("Angel Echo", "mild", "vocals",
                { { "presetLevel", -3.5f }, { "cheek", 15 }, { "patience", 0.8f }, { "shuffle", 0 }, { "reverse", 10 },
                  { "pitch", 100 }, { "pitchFifth", 0 }, { "pitchOctaveDown", 0 }, { "stretch", 0 }, { "shape", 30 },
                  { "shapeFilter", 0 }, { "fog", 55 }, { "room", 10 }, { "chatter", 40 }, { "halo", 1 } }),
        preset ("Snow Globe", "mild", "keys & pads",
                { { "presetLevel", -4.5f }, { "cheek", 25 }, { "patience", 1.5f }, { "shuffle", 20 }, { "reverse", 20 },
                  { "pitch", 20 }, { "stretch", 80 }, { "stretchDouble", 0 }, { "shape", 40 }, { "shapeFilter", 0 }, { "fog", 80 },
                  { "room", 18 }, { "chatter", 50 }, { "memory", 45 }, { "halo", 1 } }),
        preset ("Dub Room", "mild", "drums & loops",
                { { "presetLevel", -2.5f }, { "cheek", 20 }, { "patience", 0.4f }, { "shuffle", 10 }, { "reverse", 10 },
                  { "pitch", 0 }, { "stretch", 0 }, { "shape", 80 }, { "shapeSwell", 0 }, { "fog", 25 }, { "room", 2 },
                  { "chatter", 75 } }),
        preset ("Backwards Solo", "lively", "guitar",
                { { "cheek", 45 }, { "patience", 0.7f }, { "shuffle", 20 }, { "reverse", 100 }, { "pitch", 15 }, { "stretch", 10 },
                  { "shape", 30 }, { "shapeFilter", 0 }, { "fog", 35 }, { "room", 5 }, { "chatter", 30 } }),
        preset ("Whisper Back", "lively", "vocals",
                { { "cheek", 45 }, { "patience", 0.5f }, { "voices", 1 }, { "shuffle", 50 }, { "reverse", 70 },
                  { "reversePhrase", 0 }, { "pitch", 0 }, { "stretch", 20 }, { "shape", 70 }, { "shapeSwell", 0 }, { "fog", 40 },
                  { "room", 3 }, { "chatter", 25 } }),
        preset ("Northern Lights", "lively", "keys & pads",
                { { "presetLevel", -3.5f }, { "cheek", 45 }, { "patience", 1.2f }, { "voices", 1 }, { "shuffle", 20 },
                  { "reverse", 30 }, { "pitch", 70 }, { "pitchOctaveDown", 0 }, { "stretch", 30 }, { "stretchDouble", 0 },
                  { "shape", 30 }, { "shapeFilter", 0 }, { "fog", 75 }, { "room", 16 }, { "chatter", 60 }, { "halo", 1 } }),
        preset ("Music Box", "lively", "keys & pads",
                { { "cheek", 50 }, { "patience", 0.4f }, { "shuffle", 60 }, { "reverse", 0 }, { "pitch", 90 }, { "pitchFifth", 0 },
                  { "pitchOctaveDown", 0 }, { "stretch", 50 }, { "stretchHalf", 0 }, { "shape", 40 }, { "shapeSwell", 0 },
                  { "fog", 20 }, { "room", 3 }, { "chatter", 35 } }),
        preset ("Stutter", "lively", "drums & loops",
                { { "presetLevel", -1 }, { "cheek", 60 }, { "patience", 0.25f }, { "shuffle", 100 }, { "shuffleDouble", 1 },
                  { "shuffleKeepFirst", 1 }, { "reverse", 25 }, { "reversePhrase", 0 }, { "pitch", 0 }, { "stretch", 30 },
                  { "shape", 10 }, { "fog", 10 }, { "room", 1 }, { "chatter", 30 } }),
        preset ("Backwards Sky", "lively", "sound design",
                { { "presetLevel", -3.5f }, { "cheek", 50 }, { "patience", 1 }, { "shuffle", 30 }, { "reverse", 100 },
                  { "pitch", 30 }, { "pitchFifth", 0 }, { "pitchOctaveDown", 0 }, { "stretch", 30 }, { "stretchDouble", 0 },
                  { "shape", 50 }, { "shapeFilter", 0 }, { "fog", 70 }, { "room", 14 }, { "chatter", 45 }, { "halo", 1 } }),
        preset ("Inhale", "lively", "sound design",
                { { "presetLevel", -5 }, { "cheek", 40 }, { "patience", 1.5f }, { "shuffle", 0 }, { "reverse", 100 },
                  { "reverseSnippets", 0 }, { "pitch", 0 }, { "stretch", 40 }, { "stretchDouble", 0 }, { "shape", 100 },
                  { "shapeFilter", 0 }, { "fog", 85 }, { "room", 12 }, { "chatter", 30 }, { "halo", 1 } }),
        preset ("Tongues", "wild", "vocals",
                { { "presetLevel", 2 }, { "cheek", 85 }, { "patience", 0.4f }, { "voices", 2 }, { "shuffle", 100 },
                  { "shuffleDrop", 1 }, { "shuffleDouble", 1 }, { "reverse", 60 }, { "reversePhrase", 0 }, { "pitch", 40 },
                  { "pitchThird", 1 }, { "pitchMinor", 1 }, { "pitchFifth", 0 }, { "pitchOctaveUp", 0 }, { "stretch", 50 },
                  { "stretchFree", 1 }, { "shape", 40 }, { "fog", 35 }, { "room", 4 }, { "chatter", 50 } }),
        preset ("Broken Tape", "wild", "drums & loops",
                { { "cheek", 90 }, { "patience", 0.3f }, { "shuffle", 70 }, { "shuffleDrop", 1 }, { "shuffleDouble", 1 },
                  { "reverse", 60 }, { "pitch", 30 }, { "pitchFifth", 0 }, { "pitchOctaveUp", 0 }, { "stretch", 80 },
                  { "stretchFree", 1 }, { "shape", 70 }, { "shapeSwell", 0 }, { "fog", 30 }, { "room", 2.5f }, { "chatter", 55 },
                  { "memory", 20 } }),
        preset ("Seagulls", "wild", "sound design",
                { { "presetLevel", 2 }, { "cheek", 85 }, { "patience", 0.35f }, { "voices", 2 }, { "shuffle", 60 },
                  { "shuffleDouble", 1 }, { "reverse", 100 }, { "pitch", 100 }, { "pitchFifth", 0 }, { "pitchOctaveDown", 0 },
                  { "stretch", 70 }, { "stretchHalf", 0 }, { "shape", 50 }, { "shapeFilter", 0 }, { "fog", 40 }, { "room", 6 },
                  { "chatter", 60 }, { "memory", 20 } }),
        preset ("Gulls in the Haze", "wild", "sound design",
                { { "presetLevel", -1.5f }, { "cheek", 75 }, { "patience", 0.5f }, { "voices", 2 }, { "shuffle", 60 },
                  { "shuffleDouble", 1 }, { "reverse", 100 }, { "pitch", 100 }, { "pitchFifth", 0 }, { "pitchOctaveDown", 0 },
                  { "stretch", 70 }, { "stretchHalf", 0 }, { "shape", 50 }, { "shapeFilter", 0 }, { "fog", 75 }, { "room", 15 },
                  { "chatter", 55 }, { "halo", 1 } }),
        preset ("Aviary", "wild", "sound design",
                { { "presetLevel", 2 }, { "cheek", 80 }, { "patience", 0.25f }, { "voices", 2 }, { "shuffle", 80 },
                  { "shuffleDrop", 1 }, { "shuffleDouble", 1 }, { "reverse", 40 }, { "reversePhrase", 0 }, { "pitch", 100 },
                  { "pitchOctaveDown", 0 }, { "stretch", 80 }, { "stretchHalf", 0 }, { "shape", 30 }, { "shapeSwell", 0 },
                  { "fog", 25 }, { "room", 3 }, { "chatter", 70 } }),
        preset ("Tape Loops", "wild", "sound design",
                { { "cheek", 80 }, { "patience", 0.4f }, { "voices", 2 }, { "shuffle", 70 }, { "shuffleDouble", 1 },
                  { "reverse", 70 }, { "pitch", 50 }, { "pitchFifth", 0 }, { "stretch", 70 }, { "shape", 40 }, { "fog", 45 },
                  { "room", 5 }, { "chatter", 90 }, { "memory", 20 } }),
        preset ("Melting Clock", "wild", "sound design",
                { { "presetLevel", -2.5f }, { "cheek", 75 }, { "patience", 1.5f }, { "voices", 1 }, { "shuffle", 40 },
                  { "reverse", 60 }, { "pitch", 50 }, { "pitchThird", 1 }, { "pitchMinor", 1 }, { "pitchFifth", 0 },
                  { "pitchOctaveUp", 0 }, { "stretch", 90 }, { "stretchDouble", 0 }, { "stretchFree", 1 }, { "shape", 50 },
                  { "shapeFilter", 0 }, { "fog", 80 }, { "room", 16 }, { "chatter", 60 }, { "memory", 45 }, { "halo", 1 } }),
    };
    return presets;
}

// The one place where a preset value reaches a parameter. An id the state doesn't know is ignored
// without a report, so the callers' loops carry on with the rest.
void setPlainValue (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, double plainValue)
{
    auto* parameter = state.getParameter (parameterId);
    if (parameter == nullptr)
        return;
    // A value that is not a number (JUCE reads "nan" as one) counts as an unreadable 0.
    auto value = (float) plainValue;
    // The test follows the narrowing to float, so a number such as 1e300, which becomes infinite
    // as a float, is caught as well as a NaN. Without it such a value would go through the range
    // arithmetic into the parameter.
    if (! std::isfinite (value))
        value = 0.0f;
    // A replaced 0 need not be legal either; the snap below moves it into the range.
    const auto& range = parameter->getNormalisableRange();
    // Snapping works in plain units, so it has to come before the conversion to 0 to 1. The
    // notifying setter is used so that the host and the parameter's listeners follow the load.
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
}

// Walks the id list rather than the overrides, so each parameter is set once, straight to its
// final value, and listeners don't see a default flash by first. Echo Chamber states 6 of the 31
// ids; the other 25 get their defaults.
void applyFactoryPreset (juce::AudioProcessorValueTreeState& state, const FactoryPreset& preset)
{
    for (const auto& id : getPresetParameterIds())
    {
        auto* parameter = state.getParameter (id);
        if (parameter == nullptr)
            continue;
        // Starts from the default and lets a matching override replace it. The search doesn't stop
        // at the first match, so if a row names an id twice, the last value counts.
        float value = defaultPlainValue (*parameter);
        for (const auto& override : preset.overrides)
            if (override.parameterId == id)
                value = override.value;
        setPlainValue (state, id, value);
    }
}

// Snapshot of the current settings as a new element owned by the caller. Both the file and the
// text form are made from it.
std::unique_ptr<juce::XmlElement> createPresetXml (juce::AudioProcessorValueTreeState& state)
{
    auto xml = std::make_unique<juce::XmlElement> (presetRootTag);
    // Written for information: applyPresetXml doesn't look at it, so changing the number alone
    // doesn't affect loading.
    xml->setAttribute ("version", "1.0");
    // An id without a parameter leaves no attribute, and on loading a missing attribute means the
    // default.
    for (const auto& id : getPresetParameterIds())
        if (auto* parameter = state.getParameter (id))
            xml->setAttribute (id, (double) currentPlainValue (*parameter));
    return xml;
}

// Loads an element made by createPresetXml; the caller keeps ownership. Returns false only for a
// null element or a foreign root tag. Attributes with unknown names are ignored, and single bad
// values don't make the load fail.
bool applyPresetXml (juce::AudioProcessorValueTreeState& state, const juce::XmlElement* element)
{
    // Checked before the first write, so a refused document leaves the current settings as they
    // were.
    if (element == nullptr || element->getTagName() != presetRootTag)
        return false;
    for (const auto& id : getPresetParameterIds())
    {
        auto* parameter = state.getParameter (id);
        if (parameter == nullptr)
            continue;
        // Missing and unreadable are different cases. Without a fog attribute, fog gets its
        // default; with fog="abc" the text reads as 0, which setPlainValue then snaps into the
        // range.
        const double value = element->hasAttribute (id) ? (double) (float) element->getDoubleAttribute (id, 0.0)
                                                        : (double) defaultPlainValue (*parameter);
        setPlainValue (state, id, value);
    }
    return true;
}

// Counterpart of presetToText. Text that doesn't parse gives a null document and false, with no
// parameter changed.
bool applyPresetText (juce::AudioProcessorValueTreeState& state, const juce::String& text)
{
    const auto xml = tolvane::platform::parseCompleteDocument (text);
    return xml != nullptr && applyPresetXml (state, xml.get());
}

// Like applyPresetText, but from disk. A missing file, a folder, an unreadable document and a
// wrong root tag all give the same false, before a parameter is touched.
bool readPresetFile (juce::AudioProcessorValueTreeState& state, const juce::File& file)
{
    if (! file.existsAsFile())
        return false;
    const auto xml = tolvane::platform::readCompleteDocument (file);
    return xml != nullptr && applyPresetXml (state, xml.get());
}

// Saves the current settings and returns whether that worked. The folder is made when needed, so
// the first save into a new place succeeds; it stays behind if the writing itself then fails.
bool writePresetFile (juce::AudioProcessorValueTreeState& state, const juce::File& file)
{
    // An empty File stands for no path, such as when no preset folder could be determined, so
    // there is nothing to write to.
    if (file == juce::File())
        return false;
    const auto folder = file.getParentDirectory();
    // createDirectory also makes missing parent folders. Failing here avoids building the XML for
    // a file that can't be placed.
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;
    const auto xml = createPresetXml (state);
    return tolvane::platform::writeXmlSafely (*xml, file, presetTextFormat());
}

// The same element and format as a saved file, as a string that applyPresetText can read back.
juce::String presetToText (juce::AudioProcessorValueTreeState& state)
{
    return createPresetXml (state)->toString (presetTextFormat());
}

// Can be an empty File, which listUserPresetFiles checks for; other callers should do so before
// building a path from it.
juce::File getUserPresetFolder()
{
    return tolvane::platform::productPresetFolder ("Quenbry");
}

juce::Array<juce::File> listUserPresetFiles()
{
    const auto folder = getUserPresetFolder();
    // Without a folder the list is simply empty, so callers need no separate error case.
    if (folder == juce::File())
        return {};
    return tolvane::platform::listPresetFiles (folder, presetExtension);
}

// Passes both files on in the given order, so sorting here follows the same rule as the shared
// preset helpers.
bool comparePresetFileNames (const juce::File& a, const juce::File& b)
{
    return tolvane::platform::comparePresetFiles (a, b);
}
} // namespace qnby::presets
