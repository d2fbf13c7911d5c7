/*
 * Runs the Brannix Morvel bundle through a plugin host and checks the JSON it prints. Each direct
 * check follows one path: arguments go to run, which parses the host's output into a var, and the
 * test compares its fields. The state tests also build binary blocks from XML text and write them
 * to scratch files, since the host takes a state to load by path. The last test hands its work to
 * a shared helper and supplies only the edit to the state.
 */
#include "shared/testing/Plughost.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

using tolvane::testing::bundlePath;
using tolvane::testing::parseJson;
using tolvane::testing::Plughost;
using tolvane::testing::scratchFolder;

namespace
{
const juce::String product = "Brannix Morvel";

juce::var run (const juce::StringArray& arguments)
{
    // A non-zero exit code marks the test failed but does not stop it, so the output is still
    // parsed and later checks may fail as a consequence. The host's error text is in the first
    // failure.
    auto result = Plughost::run (arguments);
    EXPECT_EQ (result.exitCode, 0) << result.err;
    return parseJson (result.out);
}

juce::File writeStateFile (const juce::String& name, const juce::MemoryBlock& block)
{
    auto file = scratchFolder ("morvel").getChildFile (name);
    file.replaceWithData (block.getData(), block.getSize());
    return file;
}

// Text that does not parse yields an empty block without failing the test, so the XML passed in
// must be well formed for a case to test what its name says.
juce::MemoryBlock binaryState (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    if (auto xml = juce::parseXML (xmlText))
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}
} // namespace

TEST (BrannixMorvelPlugin, IdentityLayoutsParametersAndPrograms)
{
    const auto root = run ({ "info", bundlePath (product) });
    EXPECT_EQ (root["name"].toString(), product);
    EXPECT_EQ (root["vendor"].toString(), "Tolvane");
    EXPECT_EQ (root["version"].toString(), "1.1.0");
    EXPECT_EQ (root["category"].toString(), "Fx");
    EXPECT_EQ ((int) root["latencySamples"], 0);
    EXPECT_DOUBLE_EQ ((double) root["tailSeconds"], 12.0);
    EXPECT_FALSE ((bool) root["acceptsMidi"]);

    const auto layouts = root["layouts"];
    EXPECT_TRUE ((bool) layouts["stereo>stereo"]);
    EXPECT_TRUE ((bool) layouts["mono>stereo"]);
    EXPECT_FALSE ((bool) layouts["mono>mono"]);
    EXPECT_FALSE ((bool) layouts["stereo>mono"]);

    const auto* parameters = root["parameters"].getArray();
    // Both assertions are fatal because the indexing below relies on them: getArray gives null for
    // a non-array, and index 25 needs the full list.
    ASSERT_NE (parameters, nullptr);
    ASSERT_EQ (parameters->size(), 28); // 26 of ours, then the host's bypass and program
    EXPECT_EQ ((*parameters)[0]["name"].toString(), "Roll");
    EXPECT_EQ ((*parameters)[1]["name"].toString(), "Mutate");
    // Slot values follow Roll and Mutate, four to a slot, so slot s, value v sits at 2 + 4(s - 1)
    // + (v - 1): slot 6, value 4 gives 2 + 20 + 3 = 25. The separator is a non-ASCII character,
    // hence fromUTF8.
    EXPECT_EQ ((*parameters)[2]["name"].toString(), juce::String::fromUTF8 ("Slot 1 \xc2\xb7 Value 1"));
    EXPECT_EQ ((*parameters)[6]["name"].toString(), juce::String::fromUTF8 ("Slot 2 \xc2\xb7 Value 1"));
    EXPECT_EQ ((*parameters)[25]["name"].toString(), juce::String::fromUTF8 ("Slot 6 \xc2\xb7 Value 4"));
    EXPECT_DOUBLE_EQ ((double) (*parameters)[25]["defaultValue"], 0.5);
    for (const auto& p : *parameters)
        EXPECT_FALSE (p["name"].toString().startsWith ("MIDI CC")) << "no controller stand-ins";

    const auto* programs = root["programs"].getArray();
    ASSERT_NE (programs, nullptr);
    ASSERT_EQ (programs->size(), 11);
    EXPECT_EQ ((*programs)[0].toString(), "Pedalboard");
    EXPECT_EQ ((*programs)[2].toString(), "Rust Belt");
    EXPECT_EQ ((*programs)[10].toString(), "Reverse Shimmer");
    EXPECT_EQ ((int) root["currentProgram"], 0);
}

TEST (BrannixMorvelPlugin, StateRoundTrip)
{
    for (const juce::String program : { "0", "9" })
    {
        const auto root = run ({ "state", bundlePath (product), "roundtrip", "--program", program });
        EXPECT_TRUE ((bool) root["bytesEqual"]) << program;
        EXPECT_TRUE ((bool) root["valuesEqual"]) << program;
    }
}

TEST (BrannixMorvelPlugin, StatesOfAnotherKindLeaveTheStateAlone)
{
    const juce::String slot = "<Slot type=\"2\" variant=\"0\"/>";
    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    const Case cases[] = {
        { "garbage", juce::MemoryBlock ("VC2!garbage that is no document", 31) },
        { "foreign root", binaryState ("<QuenbryParams><Rack>" + slot + "<Slot type=\"0\"/><Slot type=\"5\"/></Rack></QuenbryParams>") },
        { "two slots", binaryState ("<MorvelState look=\"1\"><Rack><Slot type=\"0\"/><Slot type=\"5\"/></Rack></MorvelState>") },
    };
    for (const auto& c : cases)
    {
        const auto file = writeStateFile (juce::String (c.name).replace (" ", "-") + ".bin", c.block);
        const auto root = run ({ "state", bundlePath (product), "load", file.getFullPathName() });
        EXPECT_FALSE ((bool) root["changed"]) << c.name;
    }

    // The counterpart with the right root and three slots shows that a load can report a change.
    // It names its preset only by text, and "Rust Belt" must come back as program index 2.
    const auto good = writeStateFile ("good.bin", binaryState (
        "<MorvelState preset=\"Rust Belt\"><Rack><Slot type=\"0\"/><Slot type=\"5\"/><Slot type=\"6\"/></Rack></MorvelState>"));
    const auto root = run ({ "state", bundlePath (product), "load", good.getFullPathName() });
    EXPECT_TRUE ((bool) root["changed"]);
    EXPECT_EQ ((int) root["currentProgram"], 2);
}

// A project that holds a preset file's rack: the host never holds a "Program" value below 0.
TEST (BrannixMorvelPlugin, AStateOfAPresetFileTellsTheHostAProgram)
{
    // setAttribute replaces a preset name already in the state or adds one if there is none.
    tolvane::testing::expectAStateOfNoProgramTellsTheHostAProgram ("Brannix Morvel", 3, [] (juce::XmlElement& state)
                                                                   { state.setAttribute ("preset", "Mine"); });
}
