#include "plugins/cresswin/presets/CresswinPresetManager.h"

#include "shared/platform/PresetFiles.h"

#include <cmath>

namespace
{
const juce::Identifier presetNameProperty ("presetName");

CresswinPresetManager::ValueSet withInit (const CresswinPresetManager::ValueSet& changes)
{
    auto values = CresswinPresetManager::initValues();
    for (auto& [id, value] : changes)
        for (auto& entry : values)
            if (entry.first == id)
                entry.second = value;
    return values;
}
} // namespace

CresswinPresetManager::CresswinPresetManager (juce::AudioProcessorValueTreeState& p, tolvane::platform::StateProperties& s)
    : parameters (p), properties (s)
{
}

float CresswinPresetManager::rateFromHz (double hz)
{
    return (float) (std::log (hz / 0.04) / std::log (2000.0));
}

bool CresswinPresetManager::isNotStoredInPreset (const juce::String& id)
{
    return id == "inputGain" || id == "output";
}

const CresswinPresetManager::ValueSet& CresswinPresetManager::initValues()
{
    static const ValueSet values {
        { "action", 0.85f }, { "reaction", 0.3f }, { "rate", 0.3f }, { "depth", 0.5f }, { "manual", 0.35f },
        { "spaceShape", 0.0f }, { "timeShape", 0.0f }, { "space", 0.0f }, { "time", 1.0f }, { "loop", 0.0f },
        { "echoTime", 330.0f }, { "echoRepeats", 0.0f }, { "echoTone", 0.5f }, { "echoMix", 1.0f },
        { "trig", 0.0f }, { "regenTrim", 0.0f },
    };
    return values;
}

const std::vector<CresswinPresetManager::FactoryPreset>& CresswinPresetManager::getFactoryPresets()
{
    static const std::vector<FactoryPreset> table {
        { "Init", {} },
        { "Jet Stream", { { "action", 0.9f }, { "reaction", 0.5f }, { "rate", rateFromHz (0.2) }, { "depth", 0.7f }, { "manual", 0.25f } } },
        { "Yin Flange", { { "action", -0.9f }, { "reaction", -0.5f }, { "rate", rateFromHz (0.15) }, { "depth", 0.6f }, { "manual", 0.3f } } },
        { "Metal Resonator", { { "action", 0.9f }, { "reaction", 0.6f }, { "rate", rateFromHz (0.25) }, { "depth", 0.3f }, { "manual", 0.3f } } },
        { "Phaser Swirl", { { "action", 0.88f }, { "reaction", -0.25f }, { "rate", rateFromHz (0.4) }, { "depth", 0.6f }, { "manual", 0.12f } } },
        { "Chorus", { { "action", 0.6f }, { "reaction", 0.0f }, { "rate", rateFromHz (1.0) }, { "depth", 0.35f }, { "manual", 0.6f } } },
        { "Double Track", { { "action", 0.7f }, { "reaction", 0.0f }, { "rate", rateFromHz (0.3) }, { "depth", 0.15f }, { "manual", 0.72f } } },
        { "Cardboard Tube", { { "action", 0.8f }, { "reaction", 0.35f }, { "rate", rateFromHz (0.2) }, { "depth", 0.1f }, { "manual", 0.85f } } },
        { "Optical Tremolo", { { "time", 0.0f }, { "space", 1.0f }, { "rate", rateFromHz (4.5) } } },
        { "Square Chop", { { "time", 0.0f }, { "space", 1.0f }, { "spaceShape", 1.0f }, { "rate", rateFromHz (5.0) } } },
        { "Pseudo Ring", { { "time", 0.0f }, { "space", 1.0f }, { "rate", rateFromHz (28.0) } } },
        { "Shimmer Trem", { { "space", 1.0f }, { "action", 0.6f }, { "reaction", 0.0f }, { "rate", rateFromHz (3.0) }, { "depth", 0.3f }, { "manual", 0.6f } } },
        { "Thump Machine", { { "timeShape", 1.0f }, { "action", 0.9f }, { "reaction", 0.2f }, { "rate", rateFromHz (2.0) }, { "depth", 0.85f }, { "manual", 0.5f } } },
        { "Tape Echo Loop", { { "loop", 1.0f }, { "action", 0.8f }, { "reaction", 0.45f }, { "rate", rateFromHz (0.3) }, { "depth", 0.2f }, { "manual", 0.55f } } },
        { "Bar Sync Sweep", { { "trig", 2.0f }, { "action", 0.9f }, { "reaction", 0.45f }, { "rate", rateFromHz (0.5) }, { "depth", 0.7f }, { "manual", 0.3f } } },
        { "Self Oscillation", { { "action", 0.7f }, { "reaction", 0.75f }, { "rate", rateFromHz (0.12) }, { "depth", 0.3f }, { "manual", 0.6f } } },
    };
    return table;
}

int CresswinPresetManager::getNumFactoryPresets() { return (int) getFactoryPresets().size(); }

juce::String CresswinPresetManager::getFactoryPresetName (int index)
{
    return juce::isPositiveAndBelow (index, getNumFactoryPresets()) ? getFactoryPresets()[(size_t) index].name : juce::String();
}

juce::String CresswinPresetManager::getPresetName() const
{
    return properties.get (presetNameProperty, "Init").toString();
}

void CresswinPresetManager::setPresetName (const juce::String& name)
{
    properties.set (presetNameProperty, name);
}

void CresswinPresetManager::notifyProgramChanged()
{
    if (onProgramChanged)
        onProgramChanged (findFactoryIndex (getPresetName()));
}

int CresswinPresetManager::findFactoryIndex (const juce::String& name) const
{
    if (name.isNotEmpty() && userPresetExists (name))
        return -1;

    for (int i = 0; i < getNumFactoryPresets(); ++i)
        if (getFactoryPresets()[(size_t) i].name == name)
            return i;

    return -1;
}

void CresswinPresetManager::applyValues (const ValueSet& values)
{
    for (auto& [id, value] : values)
        if (! isNotStoredInPreset (id) && std::isfinite (value))
            if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (id)))
                tolvane::platform::setPlainValueNotifyingHost (*p, value);
}

void CresswinPresetManager::loadFactoryPreset (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumFactoryPresets()))
        return;

    auto& preset = getFactoryPresets()[(size_t) index];
    applyValues (withInit (preset.values));
    setPresetName (preset.name);
    notifyProgramChanged();
}

void CresswinPresetManager::randomiseSound (juce::Random& rng)
{
    // The draw order is fixed, so one seed always gives the same sound.
    const bool timeOn = rng.nextFloat() < 0.88f;
    const bool spaceOn = timeOn ? rng.nextFloat() < 0.3f : true;
    const auto spaceShape = rng.nextFloat() < 0.25f ? 1.0f : 0.0f;

    auto action = 0.45f + 0.55f * rng.nextFloat();
    if (! rng.nextBool())
        action = -action;

    auto reaction = rng.nextFloat() < 0.15f ? 0.0f : 0.55f * rng.nextFloat();
    if (! rng.nextBool())
        reaction = -reaction;

    const auto band = rng.nextFloat();
    const auto r8 = rng.nextFloat();
    const auto manual = band < 0.25f ? 0.05f + 0.15f * r8 : (band < 0.75f ? 0.2f + 0.3f * r8 : 0.5f + 0.3f * r8);

    const double lo = timeOn ? 0.08 : 1.0, hi = timeOn ? 3.0 : 12.0;
    const auto hz = std::exp (std::log (lo) + (std::log (hi) - std::log (lo)) * (double) rng.nextFloat());

    const bool square = rng.nextFloat() < 0.12f;
    const auto depth = (square ? 0.25f * rng.nextFloat() : 0.7f * rng.nextFloat()) + 0.1f;

    applyValues ({ { "time", timeOn ? 1.0f : 0.0f }, { "space", spaceOn ? 1.0f : 0.0f }, { "spaceShape", spaceShape },
                   { "action", action }, { "reaction", reaction }, { "manual", manual }, { "rate", rateFromHz (hz) },
                   { "timeShape", square ? 1.0f : 0.0f }, { "depth", depth } });
    setPresetName ("Random");
    notifyProgramChanged();
}

juce::File CresswinPresetManager::getUserPresetFolder() const
{
    return tolvane::platform::productPresetFolder ("Cresswin");
}

juce::File CresswinPresetManager::getUserPresetFile (const juce::String& name) const
{
    return tolvane::platform::presetFileForName (getUserPresetFolder(), name, fileExtension);
}

juce::String CresswinPresetManager::savedNameFor (const juce::String& typedName)
{
    return tolvane::platform::presetFileNameFor (typedName);
}

bool CresswinPresetManager::userPresetExists (const juce::String& name) const
{
    return name.isNotEmpty() && getUserPresetFile (name).existsAsFile();
}

juce::StringArray CresswinPresetManager::getUserPresetNames() const
{
    juce::StringArray names;
    for (auto& f : tolvane::platform::listPresetFiles (getUserPresetFolder(), fileExtension))
        names.add (tolvane::platform::presetNameFromFile (f));
    return names;
}

bool CresswinPresetManager::readPresetXml (const juce::String& name)
{
    auto file = getUserPresetFile (name);
    if (file == juce::File())
        return false;

    auto xml = tolvane::platform::readCompleteDocument (file);
    if (xml == nullptr || xml->getTagName() != "CresswinPreset")
        return false;

    applyValues (tolvane::platform::readParameterValues (*xml, "PARAM"));
    setPresetName (name);
    notifyProgramChanged();
    return true;
}

bool CresswinPresetManager::writePresetXml (const juce::String& name)
{
    // The sound is named after the file it is saved in, so the name always finds its file again.
    const auto savedName = savedNameFor (name);
    auto file = getUserPresetFile (savedName);
    if (savedName.isEmpty() || file == juce::File())
        return false;

    juce::XmlElement xml ("CresswinPreset");
    xml.setAttribute ("name", savedName);
    xml.setAttribute ("version", "1.1.0");

    for (auto* p : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! isNotStoredInPreset (ranged->getParameterID()))
            {
                auto* child = xml.createNewChildElement ("PARAM");
                child->setAttribute ("id", ranged->getParameterID());
                child->setAttribute ("value", (double) tolvane::platform::plainValueOf (*ranged));
            }

    if (! file.getParentDirectory().createDirectory())
        return false;

    if (! tolvane::platform::writeXmlSafely (xml, file))
        return false;

    setPresetName (savedName);
    notifyProgramChanged();
    return true;
}

bool CresswinPresetManager::deleteUserPreset (const juce::String& name)
{
    auto file = getUserPresetFile (name);
    if (file == juce::File())
        return false;

    const bool deleted = file.deleteFile();
    if (deleted && name == getPresetName())
    {
        setPresetName ("Init");
        notifyProgramChanged();
    }
    return deleted;
}

bool CresswinPresetManager::stepPreset (int delta)
{
    juce::StringArray list;
    for (auto& preset : getFactoryPresets())
        list.add (preset.name);

    const auto userNames = getUserPresetNames();
    list.addArray (userNames);

    const auto factoryCount = getNumFactoryPresets();
    const auto size = list.size();
    const auto current = getPresetName();
    const auto userIndex = userNames.indexOf (current);

    const auto position = current.isNotEmpty() && userPresetExists (current) && userIndex >= 0 ? factoryCount + userIndex
                                                                                                 : list.indexOf (current);
    const auto step = tolvane::platform::stepThroughPresets (size, position, delta, [&] (int place)
    {
        if (place >= factoryCount)
            return readPresetXml (list[place]);
        loadFactoryPreset (place);
        return true;
    });
    return step.unreadable.isEmpty();
}
