// What a VST3 host sees of every module: state recall and program changes, through plughost.
#include "shared/testing/Plughost.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <map>
#include <vector>

using tolvane::testing::bundlePath;
using tolvane::testing::parseJson;
using tolvane::testing::Plughost;

namespace
{
const char* const allModules[] = { "Wendrick", "Halvesk", "Orlenby", "Korvalen", "Brannix Morvel",
                                   "Brannix", "Quenbry", "Dravik", "Cresswin", "Gattery" };

struct HostParameter
{
    juce::String id, name;
    float value = 0.0f;
    int numSteps = 0;
    bool discrete = false, boolean = false;
};

std::vector<HostParameter> parametersIn (const juce::var& list)
{
    std::vector<HostParameter> result;
    if (auto* array = list.getArray())
        for (const auto& p : *array)
            result.push_back ({ p["id"].toString(), p["name"].toString(), (float) (double) p["value"], (int) p["numSteps"],
                                (bool) p["discrete"], (bool) p["boolean"] });
    return result;
}

// The wrapper's own program and bypass parameters and its MIDI controller stand-ins belong to
// no module state.
bool isTheWrappers (const HostParameter& p)
{
    return p.name == "Program" || p.name == "Bypass" || p.name.startsWith ("MIDI CC");
}

// Pressing these starts a roll or a mutation, or empties the memory; no host state holds them.
bool isATrigger (const juce::String& product, const HostParameter& p)
{
    return (product.startsWith ("Brannix") && (p.name == "Roll" || p.name == "Mutate"))
           || (product == "Quenbry" && p.name == "Forget");
}

// A rack holds values for its own slots only; the parameters of the others keep what they have.
bool isBeyondTheRack (const juce::String& product, const juce::String& name, const juce::XmlElement* state)
{
    if (product != "Brannix Morvel" || ! name.startsWith ("Slot "))
        return false;
    auto* rack = state != nullptr ? state->getChildByName ("Rack") : nullptr;
    const int slots = rack != nullptr ? rack->getNumChildElements() : 0;
    return name.fromFirstOccurrenceOf ("Slot ", false, false).getIntValue() > slots;
}

bool isBeyondTheRack (const juce::String& product, const HostParameter& p, const juce::File& chunk)
{
    juce::MemoryBlock data;
    chunk.loadFileAsData (data);
    auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
    return isBeyondTheRack (product, p.name, xml.get());
}

// A switch or choice lands on its nearest step.
float snapped (const HostParameter& p, float v)
{
    if (! p.discrete || p.numSteps < 2)
        return v;
    const auto steps = (float) (p.numSteps - 1);
    return std::round (v * steps) / steps;
}

juce::var run (const juce::StringArray& arguments)
{
    const auto r = Plughost::run (arguments);
    EXPECT_EQ (r.exitCode, 0) << arguments.joinIntoString (" ") << "\n" << r.err;
    return parseJson (r.out);
}

std::vector<HostParameter> hostParameters (const juce::String& product)
{
    return parametersIn (run ({ "info", bundlePath (product) })["parameters"]);
}

juce::StringArray setOptions (const std::vector<std::pair<juce::String, float>>& values)
{
    juce::StringArray options;
    for (const auto& [id, value] : values)
        options.addArray ({ "--set", id + "=" + juce::String (value, 9) });
    return options;
}

class HostView : public ::testing::TestWithParam<const char*>
{
protected:
    juce::String product = GetParam();
    juce::File folder = tolvane::testing::scratchFolder ("host-view");
};
} // namespace

// A host sets every parameter to an in-between value, saves, sets every one to another value
// with the same meaning, and loads the save into another instance: each parameter must read the
// value the stored one gives, as in an instance that loads the save untouched, and switches and
// choices must sit on their steps. (Values in between keep their meaning through the module's
// own steps, which a host does not know, so only those it knows are checked against the save.)
TEST_P (HostView, StateLoadSetsEveryStoredValueExactly)
{
    const auto parameters = hostParameters (product);
    ASSERT_FALSE (parameters.empty());

    std::vector<std::pair<juce::String, float>> saved, other;
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& p = parameters[i];
        if (isTheWrappers (p) || isATrigger (product, p))
            continue;

        float a = 0.0f, b = 0.0f;
        if (p.boolean)
        {
            a = i % 2 == 0 ? 0.27f : 0.73f;
            b = a - 0.002f;
        }
        else if (p.discrete && p.numSteps >= 2)
        {
            const auto step = 1.0f / (float) (p.numSteps - 1);
            a = std::fmod (0.137f + 0.618f * (float) i, 1.0f);
            const auto s = snapped (p, a);
            b = s < 0.5f ? s + 0.3f * step : s - 0.3f * step;
        }
        else
        {
            a = 0.05f + 0.9f * std::fmod (0.137f + 0.618f * (float) i, 1.0f);
            b = a + 1.0e-4f;
        }
        saved.emplace_back (p.id, a);
        other.emplace_back (p.id, b);
    }

    const auto chunk = folder.getChildFile (product + ".state");
    juce::StringArray save { "state", bundlePath (product), "save", chunk.getFullPathName() };
    save.addArray (setOptions (saved));
    run (save);

    juce::StringArray load { "state", bundlePath (product), "load", chunk.getFullPathName() };
    const auto reference = parametersIn (run (load)["parameters"]);
    load.addArray (setOptions (other));
    const auto loaded = parametersIn (run (load)["parameters"]);
    ASSERT_EQ (loaded.size(), parameters.size());
    ASSERT_EQ (reference.size(), parameters.size());

    for (const auto& [id, a] : saved)
    {
        const auto index = (size_t) std::distance (parameters.begin(), std::find_if (parameters.begin(), parameters.end(),
                                                                                      [&] (auto& p) { return p.id == id; }));
        const auto& p = parameters[index];
        if (isBeyondTheRack (product, p, chunk))
            continue;

        EXPECT_EQ (loaded[index].value, reference[index].value) << product << " " << p.name << " was set to " << a;
        if (p.discrete)
        {
            EXPECT_EQ (loaded[index].value, snapped (p, a)) << product << " " << p.name << " was set to " << a;
        }
    }
}

// After a program change the host's own view of every parameter equals what the module holds
// (read back by loading the module's state into a fresh instance), and two instances that pick
// the same program hold the same values, however they started.
TEST_P (HostView, AProgramChosenByTheHostIsWhatTheHostSees)
{
    const auto info = run ({ "info", bundlePath (product) });
    const int numPrograms = info["programs"].size();
    if (numPrograms < 2)
        GTEST_SKIP() << product << " has no program list";

    for (const int program : { 0, 1, numPrograms - 1 })
    {
        const auto seen = parametersIn (run ({ "info", bundlePath (product), "--program", juce::String (program) })["parameters"]);

        std::vector<std::vector<HostParameter>> held;
        juce::File chunk;
        for (int instance = 0; instance < 2; ++instance)
        {
            chunk = folder.getChildFile (product + "-" + juce::String (program) + "-" + juce::String (instance) + ".state");
            run ({ "state", bundlePath (product), "save", chunk.getFullPathName(), "--program", juce::String (program) });
            held.push_back (parametersIn (run ({ "state", bundlePath (product), "load", chunk.getFullPathName() })["parameters"]));
        }

        ASSERT_EQ (seen.size(), held[0].size());
        for (size_t i = 0; i < seen.size(); ++i)
        {
            if (isTheWrappers (seen[i]) || isATrigger (product, seen[i]) || isBeyondTheRack (product, seen[i], chunk))
                continue;
            EXPECT_NEAR (seen[i].value, held[0][i].value, 1.0e-6f) << product << " program " << program << " " << seen[i].name;
            EXPECT_NEAR (held[1][i].value, held[0][i].value, 1.0e-6f) << product << " program " << program << " " << seen[i].name;
        }
    }
}

// Every parameter a host scans, the wrapper's own "Program" among them, has a default and a
// value that are normalised values.
TEST_P (HostView, EveryParameterStartsWithinItsRange)
{
    const auto info = run ({ "info", bundlePath (product) });
    const auto* list = info["parameters"].getArray();
    ASSERT_NE (list, nullptr);
    ASSERT_FALSE (list->isEmpty());
    for (const auto& p : *list)
    {
        const auto name = p["name"].toString();
        const auto defaultValue = (double) p["defaultValue"];
        const auto value = (double) p["value"];
        EXPECT_TRUE (defaultValue >= 0.0 && defaultValue <= 1.0) << product << " " << name << " default " << defaultValue;
        EXPECT_TRUE (value >= 0.0 && value <= 1.0) << product << " " << name << " value " << value;
    }
}

namespace
{
// Every attribute of a state document under a key naming its element: the PARAM of its "id", or
// the element's place among its parent's children.
void flatten (const juce::XmlElement& element, const juce::String& path, std::map<juce::String, juce::String>& into)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        into[path + "@" + element.getAttributeName (i)] = element.getAttributeValue (i);
    int index = 0;
    for (auto* child : element.getChildIterator())
    {
        const auto key = child->hasAttribute ("id") ? child->getStringAttribute ("id") : juce::String (index);
        flatten (*child, path + "/" + child->getTagName() + "[" + key + "]", into);
        ++index;
    }
}

// An instance keeps the random seed (and a rack its roll number) it had whatever program it takes.
bool belongsToTheInstance (const juce::String& key)
{
    return key.endsWith ("@seed") || key.endsWith ("@rollNumber");
}

juce::StringArray stateDifferences (const juce::String& held, const juce::String& expected)
{
    juce::StringArray differences;
    auto a = juce::parseXML (held), b = juce::parseXML (expected);
    if (a == nullptr || b == nullptr)
        return { "no state document" };
    std::map<juce::String, juce::String> heldValues, expectedValues;
    flatten (*a, a->getTagName(), heldValues);
    flatten (*b, b->getTagName(), expectedValues);
    for (const auto& [key, value] : expectedValues)
        if (! belongsToTheInstance (key) && heldValues[key] != value)
            differences.add (key + " " + heldValues[key] + " (the program's " + value + ")");
    for (const auto& [key, value] : heldValues)
        if (expectedValues.count (key) == 0)
            differences.add (key + " " + value + " (the program has none)");
    return differences;
}
} // namespace

// A host picks every program in turn, three times over, with one block and one short turn of
// its message loop between picks: after each pick the module holds that program, as an instance
// that made the same picks at leisure does, and the host sees it; after playing on, the last
// program still holds.
TEST_P (HostView, ProgramsPickedInTurnNeverSlideBack)
{
    const auto info = run ({ "info", bundlePath (product) });
    if (info["programs"].size() < 2)
        GTEST_SKIP() << product << " has no program list";
    const auto parameters = parametersIn (info["parameters"]);

    const int rounds = 3;
    const auto result = run ({ "programs", bundlePath (product), "--reference", "--turn-ms", "5", "--settle-blocks", "5",
                               "--rounds", juce::String (rounds) });
    const auto* picks = result["picks"].getArray();
    ASSERT_NE (picks, nullptr);
    ASSERT_EQ (picks->size(), rounds * info["programs"].size());

    for (const auto& pick : *picks)
    {
        const auto program = (int) pick["program"];
        const auto differences = stateDifferences (pick["xml"], pick["referenceXml"]);
        EXPECT_TRUE (differences.isEmpty()) << product << " program " << program << ":\n" << differences.joinIntoString ("\n");

        const auto* values = pick["values"].getArray();
        const auto* expected = pick["referenceValues"].getArray();
        ASSERT_TRUE (values != nullptr && expected != nullptr && values->size() == expected->size());
        ASSERT_EQ (values->size(), (int) parameters.size());
        const auto referenceState = juce::parseXML (pick["referenceXml"].toString());
        for (int i = 0; i < values->size(); ++i)
        {
            if (! isBeyondTheRack (product, parameters[(size_t) i].name, referenceState.get()))
            {
                EXPECT_EQ ((float) (double) (*values)[i], (float) (double) (*expected)[i])
                    << product << " program " << program << ": the host sees " << parameters[(size_t) i].name << " off";
            }
        }
    }

    const auto& last = picks->getReference (picks->size() - 1);
    const auto settled = stateDifferences (result["settled"]["xml"], last["referenceXml"]);
    EXPECT_TRUE (settled.isEmpty()) << product << " after playing on:\n" << settled.joinIntoString ("\n");
}

INSTANTIATE_TEST_SUITE_P (EveryModule, HostView, ::testing::ValuesIn (allModules),
                          [] (const auto& info) { return juce::String (info.param).removeCharacters (" ").toStdString(); });

// A value given with a program is applied even when it equals what the host saw before the
// program change (there, program 0's "Movement" of 40 %; "Big Tape Chorus" has 60 %).
TEST (HostViewOptions, ASetGivenWithAProgramIsNeverDropped)
{
    const auto r = Plughost::run ({ "state", bundlePath ("Wendrick"), "xml", "--program", "2", "--set", "movement=0.4" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    auto xml = juce::XmlDocument::parse (r.out);
    ASSERT_NE (xml, nullptr);
    auto* movement = xml->getChildByAttribute ("id", "movement");
    ASSERT_NE (movement, nullptr);
    EXPECT_NEAR (movement->getDoubleAttribute ("value"), 40.0, 1.0e-3);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Big Tape Chorus");
}
