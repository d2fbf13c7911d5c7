#include "plugins/dravik/presets/DravikPresets.h"

#include "shared/platform/ParameterValues.h"
#include "shared/platform/PresetFiles.h"

#include <cmath>

namespace dravik::presets
{
namespace
{
    // Text such as "nan", "inf" or "loud" is not a value we wrote; neither is one that overflows.
    bool isReadableNumber (const juce::var& value)
    {
        if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
            return std::isfinite ((double) value);
        if (! value.isString())
            return false;

        const auto text = value.toString().trim();
        return text.isNotEmpty() && text.containsOnly ("0123456789+-.eE") && text.containsAnyOf ("0123456789")
               && std::isfinite (text.getDoubleValue());
    }
} // namespace

juce::ValueTree readStateTree (const juce::XmlElement& xml, juce::AudioProcessorValueTreeState& current)
{
    // Compared by hand: XmlElement::hasTagName asserts when only the letter case differs.
    if (xml.getTagName() != stateType)
        return {};

    auto tree = juce::ValueTree::fromXml (xml);
    for (auto child : tree)
    {
        if (! child.hasType ("PARAM") || isReadableNumber (child.getProperty ("value")))
            continue;
        // Leaving the entry out would not do: JUCE sets a parameter missing from the tree to its default.
        if (auto* parameter = current.getParameter (child.getProperty ("id").toString()))
            child.setProperty ("value", parameter->convertFrom0to1 (parameter->getValue()), nullptr);
    }
    return tree;
}

juce::File getUserPresetFolder()
{
    return tolvane::platform::productPresetFolder ("Dravik");
}

juce::StringArray listUserPresets()
{
    juce::StringArray names;
    for (const auto& file : tolvane::platform::listPresetFiles (getUserPresetFolder(), fileExtension))
        names.add (tolvane::platform::presetNameFromFile (file));
    return names;
}

bool saveUserPreset (PresetContext& context, const juce::String& name)
{
    const auto safeName = juce::File::createLegalFileName (name.trim());
    const auto folder = getUserPresetFolder();
    if (safeName.isEmpty() || folder == juce::File())
        return false;
    if (! folder.createDirectory().wasOk())
        return false;

    // The file carries the new name, but the sound is renamed only once the file exists.
    auto state = context.properties.copyState();
    state.setProperty (presetNameProperty, safeName, nullptr);
    const auto xml = state.createXml();
    if (xml == nullptr || ! tolvane::platform::writeXmlSafely (*xml, folder.getChildFile (safeName + fileExtension)))
        return false;

    setPresetName (context, safeName);
    return true;
}

bool loadUserPreset (PresetContext& context, const juce::String& name)
{
    const auto folder = getUserPresetFolder();
    if (folder == juce::File())
        return false;

    // The name comes from outside this module (a menu item, a host): it must not lead out of the folder.
    const auto file = folder.getChildFile (name + fileExtension);
    if (! tolvane::platform::isInsideFolder (file, folder) || ! file.existsAsFile())
        return false;

    const auto xml = tolvane::platform::readCompleteDocument (file);
    if (xml == nullptr)
        return false;

    const auto tree = readStateTree (*xml, context.parameters);
    if (! tree.isValid())
        return false;

    context.properties.replaceStateExactly (tree);
    setPresetName (context, name);
    return true;
}

bool deleteUserPreset (const juce::String& name)
{
    const auto folder = getUserPresetFolder();
    if (folder == juce::File())
        return false;

    const auto file = folder.getChildFile (name + fileExtension);
    if (! tolvane::platform::isInsideFolder (file, folder))
        return false;

    // A folder of that name is no preset: it is left alone, and the delete fails.
    if (! file.isDirectory())
        file.deleteFile();
    return ! file.exists();
}
} // namespace dravik::presets
