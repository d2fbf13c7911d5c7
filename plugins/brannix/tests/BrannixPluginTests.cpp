/*
 * Tests the built plug-in bundle from the outside. Each test starts the command-line host with one
 * command, and the answer comes back as JSON on its output. Larger results, such as a state or a
 * picture, travel through files in a scratch folder. No processor is created in the test process,
 * so these checks cover what a host sees after the wrapper has added its own part.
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
const juce::String product = "Brannix";

// A failing exit code is recorded with the host's error text but does not stop the test, so the
// output is still parsed and the caller's own checks report as well.
juce::var run (const juce::StringArray& arguments)
{
    auto result = Plughost::run (arguments);
    EXPECT_EQ (result.exitCode, 0) << result.err;
    return parseJson (result.out);
}
} // namespace

TEST (BrannixPlugin, IdentityLayoutsParametersAndProgram)
{
    const auto root = run ({ "info", bundlePath (product) });
    EXPECT_EQ (root["name"].toString(), product);
    EXPECT_EQ (root["vendor"].toString(), "Tolvane");
    EXPECT_EQ (root["version"].toString(), "1.1.0");
    EXPECT_EQ (root["category"].toString(), "Fx");
    EXPECT_EQ ((int) root["latencySamples"], 0);
    EXPECT_DOUBLE_EQ ((double) root["tailSeconds"], 6.0);
    EXPECT_FALSE ((bool) root["acceptsMidi"]);

    const auto layouts = root["layouts"];
    EXPECT_TRUE ((bool) layouts["stereo>stereo"]);
    EXPECT_TRUE ((bool) layouts["mono>stereo"]);
    EXPECT_FALSE ((bool) layouts["mono>mono"]);
    EXPECT_FALSE ((bool) layouts["stereo>mono"]);

    const auto* parameters = root["parameters"].getArray();
    ASSERT_NE (parameters, nullptr);
    // Asserted rather than expected, because the entries are indexed directly below.
    ASSERT_EQ (parameters->size(), 3); // ours, then the host's bypass (one program needs no parameter)
    EXPECT_EQ ((*parameters)[0]["name"].toString(), "Roll");
    EXPECT_EQ ((*parameters)[1]["name"].toString(), "Mutate");
    // The host reports a VST3 number and not the text ID, so the expected value is worked out from
    // the text. Renaming "roll" or "mutate" would change it and cut existing automation loose.
    EXPECT_EQ ((*parameters)[0]["id"].toString(), tolvane::testing::vst3ParameterId ("roll"));
    EXPECT_EQ ((*parameters)[1]["id"].toString(), tolvane::testing::vst3ParameterId ("mutate"));
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_DOUBLE_EQ ((double) (*parameters)[i]["defaultValue"], 0.0);
        EXPECT_EQ ((int) (*parameters)[i]["numSteps"], 2);
    }

    const auto* programs = root["programs"].getArray();
    ASSERT_NE (programs, nullptr);
    ASSERT_LE (programs->size(), 1);
    if (programs->size() == 1)
    {
        EXPECT_EQ ((*programs)[0].toString(), "");
    }
    EXPECT_EQ ((int) root["currentProgram"], 0);
}

TEST (BrannixPlugin, StateRoundTripAndLoad)
{
    const auto roundTrip = run ({ "state", bundlePath (product), "roundtrip" });
    EXPECT_TRUE ((bool) roundTrip["bytesEqual"]);
    EXPECT_TRUE ((bool) roundTrip["valuesEqual"]);

    juce::MemoryBlock block;
    // A sparse state on purpose: there is no "numSlots", "spread" or "heat", and most slot values
    // are absent. The three children set the slot count and the reader fills in the rest.
    const auto xml = juce::parseXML ("<BrannixState look=\"1\"><Patch hue=\"200\"><Slot type=\"2\" variant=\"1\"/>"
                                     "<Slot type=\"6\"/><Slot type=\"11\"/></Patch></BrannixState>");
    ASSERT_NE (xml, nullptr);
    // Wraps the XML in JUCE's binary form, which is what the plug-in expects as its state.
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    const auto file = scratchFolder ("brannix").getChildFile ("state.bin");
    ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));

    const auto loaded = run ({ "state", bundlePath (product), "load", file.getFullPathName() });
    EXPECT_TRUE ((bool) loaded["changed"]);
    // What is checked is the state written back after the load, so both the reading and the
    // writing side are covered.
    const auto state = juce::parseXML (loaded["xml"].toString());
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getIntAttribute ("look"), 1);
    const auto* patch = state->getChildByName ("Patch");
    ASSERT_NE (patch, nullptr);
    EXPECT_EQ (patch->getNumChildElements(), 3);
    // An exact comparison works because 200 survives the trip through a float without rounding.
    EXPECT_DOUBLE_EQ (patch->getDoubleAttribute ("hue"), 200.0);
}

// The size comes from the bundle's own editor as opened by the host, and it must agree with the
// 520 by 640 the editor tests expect.
TEST (BrannixPlugin, EditorOpensAtItsFixedSize)
{
    const auto file = scratchFolder ("brannix").getChildFile ("window.png");
    const auto root = run ({ "snapshot", bundlePath (product), file.getFullPathName() });
    EXPECT_EQ ((int) root["width"], 520);
    EXPECT_EQ ((int) root["height"], 640);
    EXPECT_TRUE (file.existsAsFile());
}
