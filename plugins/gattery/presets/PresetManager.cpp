/*
 * Applies factory and user presets to the parameters and keeps the current preset's name as a
 * state property. User presets are XML files that are looked up on disk at each query, so there is
 * no list to refresh. Loading applies the values first and sets the name last, which fires
 * onPresetChanged. Volume belongs to no preset: it is neither written nor applied.
 */
#include "plugins/gattery/presets/PresetManager.h"

#include "shared/platform/ParameterValues.h"
#include "shared/platform/PresetFiles.h"

#include <algorithm>
#include <cmath>

namespace gtry::presets
{
namespace
{
const juce::Identifier presetNameProperty ("presetName");
const char* const presetParameterIds[] = { "rate", "damp", "depth", "lpg", "mix" };

// Older sessions stored factory preset 9 under its first name.
juce::String canonicalName (const juce::String& name)
{
    return name == "Hiss & Breath" ? juce::String ("Hiss and Breath") : name;
}

juce::File legacyFolder()
{
    return tolvane::platform::productPresetFolder ("Gatt & Ery");
}
} // namespace

// Without an app-data folder, folder is an empty File; the migration is then skipped and
// savePreset refuses.
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& s, tolvane::platform::StateProperties& p)
    : state (s), properties (p), folder (tolvane::platform::productPresetFolder ("Gattery"))
{
    if (folder != juce::File())
        migrateLegacyFolder (legacyFolder(), folder);
}

const std::vector<FactoryPreset>& PresetManager::getFactoryPresets()
{
    // The columns after the name are rate, damp, depth, lpg and mix. A row's place is its program
    // index, so moving a row renumbers the programs.
    static const std::vector<FactoryPreset> table {
        { "Tape Stop", 0.22f, 0.18f, 1.0f, 0.5f, 1.0f },
        { "Dropout", 0.28f, 0.0f, 1.0f, 0.3f, 1.0f },
        { "Broken Cassette", 0.45f, 0.12f, 0.85f, 0.6f, 0.8f },
        { "Nervous Tape", 0.7f, 0.06f, 0.55f, 0.6f, 1.0f },
        { "Warped Record", 0.14f, 0.45f, 0.75f, 0.65f, 1.0f },
        { "Seasick", 0.35f, 0.6f, 0.9f, 0.7f, 1.0f },
        { "Tidal Chorus", 0.55f, 0.85f, 1.0f, 0.8f, 0.5f },
        { "Subtle Drift", 0.18f, 0.72f, 0.45f, 0.75f, 0.4f },
        { "Low Tide", 0.2f, 0.3f, 0.7f, 0.08f, 1.0f },
        { "Hiss and Breath", 0.25f, 0.35f, 0.65f, 1.0f, 1.0f },
    };
    return table;
}

int PresetManager::getNumFactoryPresets() { return (int) getFactoryPresets().size(); }

juce::String PresetManager::getFactoryPresetName (int index)
{
    return juce::isPositiveAndBelow (index, getNumFactoryPresets()) ? juce::String (getFactoryPresets()[(size_t) index].name) : juce::String();
}

juce::String PresetManager::getPresetName() const
{
    // With no name stored, the first factory preset counts as current. An old spelling is
    // translated on reading, and the stored property stays as it is.
    auto name = properties.get (presetNameProperty, "Tape Stop").toString();
    return canonicalName (name);
}

void PresetManager::setPresetName (const juce::String& name)
{
    // Stored before the callback, so a listener that asks for the name gets the new one.
    properties.set (presetNameProperty, name);
    if (onPresetChanged)
        onPresetChanged();
}

juce::File PresetManager::getUserPresetFile (const juce::String& name) const
{
    // Exactly the file the name was listed from, so every listed preset loads.
    return tolvane::platform::presetFileForName (folder, name, fileExtension);
}

bool PresetManager::userPresetExists (const juce::String& name) const
{
    return name.isNotEmpty() && getUserPresetFile (name).existsAsFile();
}

juce::StringArray PresetManager::getUserPresetNames() const
{
    juce::StringArray names;
    for (auto& f : tolvane::platform::listPresetFiles (folder, fileExtension))
        names.add (tolvane::platform::presetNameFromFile (f));
    return names;
}

int PresetManager::getCurrentProgramIndex() const
{
    // A user preset that shares a factory name wins, so even Tape Stop gives -1 if such a file
    // exists. A name found in neither place gives -1 too.
    auto name = getPresetName();
    if (userPresetExists (name))
        return -1;

    for (int i = 0; i < getNumFactoryPresets(); ++i)
        if (name == getFactoryPresets()[(size_t) i].name)
            return i;

    return -1;
}

void PresetManager::applyValues (const ValueSet& values)
{
    // An unknown id gives a null pointer, which the cast passes on, so it is skipped, as are NaN
    // and infinite values from a file.
    for (auto& [id, value] : values)
        if (id != "volume" && std::isfinite (value))
            if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (state.getParameter (id)))
                tolvane::platform::setPlainValueNotifyingHost (*p, value);
}

void PresetManager::loadFactoryPreset (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumFactoryPresets()))
        return;

    auto& row = getFactoryPresets()[(size_t) index];
    applyValues ({ { "rate", row.rate }, { "damp", row.damp }, { "depth", row.depth }, { "lpg", row.lpg }, { "mix", row.mix } });
    setPresetName (row.name);
}

// Nothing changes until the file has been read and its root tag checked, so a failed load keeps
// the current values and name.
bool PresetManager::loadUserPreset (const juce::String& name)
{
    auto file = getUserPresetFile (name);
    if (file == juce::File())
        return false;

    auto xml = tolvane::platform::readCompleteDocument (file);
    if (xml == nullptr || xml->getTagName() != "GatteryPreset")
        return false;

    auto values = tolvane::platform::readParameterValues (*xml, "PARAM");
    applyValues (values);
    setPresetName (name);
    return true;
}

bool PresetManager::savePreset (const juce::File& chosen)
{
    // Without an app-data folder there is no place for user presets, so none is written.
    if (folder == juce::File())
        return false;

    // The name is derived from the final file in the same way as in getUserPresetNames, so both
    // agree on it.
    auto file = chosen.withFileExtension (fileExtension);
    auto name = tolvane::platform::presetNameFromFile (file);
    if (name.isEmpty())
        return false;

    juce::XmlElement xml ("GatteryPreset");
    xml.setAttribute ("name", name);
    xml.setAttribute ("version", "1.1");

    for (auto* id : presetParameterIds)
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (state.getParameter (id)))
        {
            auto* child = xml.createNewChildElement ("PARAM");
            child->setAttribute ("id", id);
            child->setAttribute ("value", (double) tolvane::platform::plainValueOf (*p));
        }

    if (! file.getParentDirectory().createDirectory())
        return false;

    if (! tolvane::platform::writeXmlSafely (xml, file))
        return false;

    // Reached only once the file is written, so a failed save leaves the current name alone.
    setPresetName (name);
    return true;
}

bool PresetManager::stepPreset (int delta)
{
    juce::StringArray list;
    for (auto& row : getFactoryPresets())
        list.add (row.name);

    auto userNames = getUserPresetNames();
    list.addArray (userNames);

    const auto size = list.size();
    const auto factoryCount = getNumFactoryPresets();
    const auto current = getPresetName();

    int position = -1;
    // Places 0 to 9 are factory presets and user presets follow, so the second user name gets
    // place 11. The user file is checked first because a search of the whole list would stop at a
    // factory preset of the same name.
    if (userPresetExists (current))
    {
        auto index = userNames.indexOf (current);
        position = index >= 0 ? factoryCount + index : -1;
    }
    else
    {
        position = list.indexOf (current);
    }

    // The callback reports whether a place could be loaded, which can fail only for a user preset.
    // The method returns false when an unreadable one was met.
    const auto step = tolvane::platform::stepThroughPresets (size, position, delta, [&] (int place)
    {
        if (place >= factoryCount)
            return loadUserPreset (list[place]);
        loadFactoryPreset (place);
        return true;
    });
    return step.unreadable.isEmpty();
}

void PresetManager::migrateLegacyFolder (const juce::File& older, const juce::File& newer)
{
    if (older == juce::File() || newer == juce::File() || ! older.isDirectory())
        return;

    if (! newer.createDirectory())
        return;

    for (auto& f : older.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileExtension))
    {
        auto destination = newer.getChildFile (f.getFileName());
        // A file already in the newer folder is kept. Its namesake then stays in the older folder,
        // which is not empty and so isn't deleted below.
        if (! destination.exists())
            f.moveFileTo (destination);
    }

    if (older.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0)
        older.deleteFile();
}
} // namespace gtry::presets
