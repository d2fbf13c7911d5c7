#include "plugins/korvalen/presets/SoundText.h"
#include "shared/platform/PresetFiles.h"

#include <algorithm>
#include <cmath>

namespace krvn::presets
{

bool isNonSoundParameter (const juce::String& id)
{
    static const juce::StringArray ids { "output", "input", "kick", "morph", "morphSync", "morphBars",
                                         "morphSeconds", "morphAuto", "morphShape", "mixMorph", "outLimit", "outMatch" };
    return ids.contains (id);
}

float getPlainValue (const juce::RangedAudioParameter& parameter)
{
    const float normalised = juce::jlimit (0.0f, 1.0f, parameter.getValue());
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (normalised));
}

float toNormalisedSnapped (const juce::RangedAudioParameter& parameter, float plainValue)
{
    const auto& range = parameter.getNormalisableRange();
    return range.convertTo0to1 (range.snapToLegalValue (plainValue));
}

namespace
{
std::unique_ptr<juce::XmlElement> makeRoot (const juce::String& name)
{
    auto root = std::make_unique<juce::XmlElement> (presetRootTag);
    root->setAttribute ("name", name);
    root->setAttribute ("version", presetVersion);
    return root;
}

void addParam (juce::XmlElement& root, const juce::String& id, float value)
{
    auto* param = root.createNewChildElement ("PARAM");
    param->setAttribute ("id", id);
    param->setAttribute ("value", (double) value);
}

// Four decimals, rounded half away from zero, whatever the locale.
juce::String fourDecimals (double value)
{
    const double scaled = std::round (std::abs (value) * 10000.0);
    const auto whole = (long long) std::floor (scaled / 10000.0);
    const auto fraction = (long long) (scaled - (double) whole * 10000.0);
    juce::String text = juce::String (whole) + "." + juce::String (fraction).paddedLeft ('0', 4);
    return (value < 0.0 && scaled > 0.0) ? "-" + text : text;
}
} // namespace

std::unique_ptr<juce::XmlElement> createSoundPresetXml (juce::AudioProcessorValueTreeState& parameters,
                                                        const juce::String& name)
{
    auto root = makeRoot (name);
    for (auto* p : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! isNonSoundParameter (ranged->getParameterID()))
                addParam (*root, ranged->getParameterID(), getPlainValue (*ranged));
    return root;
}

std::unique_ptr<juce::XmlElement> createSoundPresetElement (const juce::NamedValueSet& values, const juce::String& name)
{
    auto root = makeRoot (name);
    for (const auto& entry : values)
    {
        const auto id = entry.name.toString();
        if (! isNonSoundParameter (id))
            addParam (*root, id, (float) (double) entry.value);
    }
    return root;
}

juce::String toSingleLineText (const juce::XmlElement& element)
{
    return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

juce::String createSoundPresetText (const juce::NamedValueSet& values, const juce::String& name)
{
    return toSingleLineText (*createSoundPresetElement (values, name));
}

juce::NamedValueSet readSoundValues (const juce::XmlElement& element)
{
    juce::NamedValueSet values;
    for (auto* param : element.getChildWithTagNameIterator ("PARAM"))
    {
        // An empty ID names no parameter, so it could never be applied; juce::Identifier refuses it.
        const auto id = param->getStringAttribute ("id");
        if (id.isNotEmpty())
            values.set (id, param->getStringAttribute ("value").getDoubleValue());
    }
    return values;
}

std::unique_ptr<juce::XmlElement> parseSoundText (const juce::String& text)
{
    auto xml = tolvane::platform::parseCompleteDocument (text);
    if (xml == nullptr || xml->getTagName() != presetRootTag)
        return nullptr;
    return xml;
}

juce::String canonicalSoundText (const juce::String& text)
{
    auto xml = juce::parseXML (text);
    if (xml == nullptr)
        return {};

    juce::StringArray entries;
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        entries.add (param->getStringAttribute ("id") + "="
                     + fourDecimals (param->getStringAttribute ("value").getDoubleValue()));

    std::sort (entries.begin(), entries.end(),
               [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });
    return entries.joinIntoString (";");
}

} // namespace krvn::presets
