/*
 * Tests the built plugin bundle from the outside, as a host would see it. Plughost::run is given a
 * command with its arguments and returns an exit code and text output, which the tests parse as
 * JSON or XML and compare. The commands cover the plugin's description, saving and loading its
 * state, and a timing run. No processor object is created here, so what passes has gone through
 * the plugin format as well.
 */
#include "shared/testing/Plughost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

using tolvane::testing::Plughost;

namespace
{
const juce::String bundle = tolvane::testing::bundlePath ("Korvalen");

// Uses EXPECT because GoogleTest's ASSERT macros need a function that returns void. A failed run
// is therefore reported, and its output is still parsed.
juce::var infoOf (const juce::StringArray& extra = {})
{
    juce::StringArray args { "info", bundle };
    args.addArray (extra);
    const auto result = Plughost::run (args);
    EXPECT_EQ (result.exitCode, 0) << result.err;
    return tolvane::testing::parseJson (result.out);
}

// The pointer leads into the array held by info, so info has to outlive it. Without a match the
// result is null.
const juce::var* findParameter (const juce::var& info, const juce::String& name)
{
    for (const auto& p : *info["parameters"].getArray())
        if (p["name"].toString() == name)
            return &p;
    return nullptr;
}

// Fixes what hosts and saved projects depend on: name, vendor, latency, channel layouts, and the
// positions and IDs of parameters and programs. Moving a parameter or program shows up here as a
// changed index.
TEST (KorvalenPlugin, HostSeesIdentityLayoutsParametersAndPrograms)
{
    const auto info = infoOf();
    EXPECT_EQ (info["name"].toString(), "Korvalen");
    EXPECT_EQ (info["vendor"].toString(), "Tolvane");
    EXPECT_EQ (info["version"].toString(), "1.0.0");
    EXPECT_EQ (info["category"].toString(), "Fx");
    EXPECT_FALSE ((bool) info["acceptsMidi"]);
    EXPECT_EQ ((double) info["tailSeconds"], 12.0);
    EXPECT_EQ ((int) info["latencySamples"], 484);

    const auto& layouts = info["layouts"];
    EXPECT_TRUE ((bool) layouts["mono>mono"]);
    EXPECT_TRUE ((bool) layouts["mono>stereo"]);
    EXPECT_TRUE ((bool) layouts["stereo>stereo"]);
    // Mono may widen to stereo, but stereo into mono has to be refused.
    EXPECT_FALSE ((bool) layouts["stereo>mono"]);

    const auto& parameters = *info["parameters"].getArray();
    ASSERT_EQ (parameters.size(), 51); // 49, Bypass and Program
    EXPECT_EQ (parameters[0]["name"].toString(), "Tape on");
    // The host reports a parameter's ID in the VST3 form, so the string ID is converted before
    // comparing.
    EXPECT_EQ (parameters[0]["id"].toString(), tolvane::testing::vst3ParameterId ("tapeOn"));
    EXPECT_EQ (parameters[36]["name"].toString(), "Order");
    // Shows that the host gets the chain as module names and not as the number behind it.
    EXPECT_EQ (parameters[36]["text"].toString(), "Tape > Squash > Filter > Phase > Rotor > Echo > Space > Pan");
    EXPECT_EQ (parameters[48]["id"].toString(), tolvane::testing::vst3ParameterId ("morphShape"));
    ASSERT_NE (findParameter (info, "Bypass"), nullptr);

    const auto& programs = *info["programs"].getArray();
    ASSERT_EQ (programs.size(), 81);
    EXPECT_EQ (programs[0].toString(), "Guitar: Lucid Morning");
    EXPECT_EQ (programs[40].toString(), "Start: Empty Bench");
    EXPECT_EQ (programs[41].toString(), "Guitar Morph: Morning to Midnight");
    EXPECT_EQ (programs[80].toString(), "Out of Order Morph: World Turns Over");
}

// Runs once with the state the plugin starts with and once after program 43. That one is a morph,
// so its state has a second sound to bring back too. Both the bytes and the parameter values must
// survive.
TEST (KorvalenPlugin, StateRoundTripsAlsoAfterAMorphProgram)
{
    for (const juce::StringArray& extra : { juce::StringArray(), juce::StringArray ("--program", "43") })
    {
        juce::StringArray args { "state", bundle, "roundtrip" };
        args.addArray (extra);
        const auto result = Plughost::run (args);
        EXPECT_EQ (result.exitCode, 0) << result.out << result.err;
        const auto json = tolvane::testing::parseJson (result.out);
        EXPECT_TRUE ((bool) json["bytesEqual"]);
        EXPECT_TRUE ((bool) json["valuesEqual"]);
    }
}

// Loading unusable data must neither fail the host, hence exit code 0, nor alter the plugin, hence
// "changed" being false.
TEST (KorvalenPlugin, ForeignTruncatedOrGarbageChunksChangeNothing)
{
    const auto folder = tolvane::testing::scratchFolder ("chunks");
    folder.createDirectory();
    const auto good = folder.getChildFile ("good.bin");
    // Program 12 moves the plugin away from its initial state, so loading this file later has
    // something to change.
    ASSERT_EQ (Plughost::run ({ "state", bundle, "save", good.getFullPathName(), "--program", "12" }).exitCode, 0);
    juce::MemoryBlock goodData;
    ASSERT_TRUE (good.loadFileAsData (goodData));

    juce::MemoryBlock foreign;
    // A well-formed chunk in JUCE's own binary XML layout, but with another root tag. It has to be
    // rejected by that tag, not for being unreadable.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("WendrickState"), foreign);
    juce::MemoryBlock truncated (goodData.getData(), goodData.getSize() / 3);
    // 20 is the text's length without its terminator: two control bytes and 18 characters.
    juce::MemoryBlock garbage ("\x01\x02not a state at all", 20);

    int index = 0;
    for (const auto* chunk : { &foreign, &truncated, &garbage })
    {
        const auto file = folder.getChildFile ("chunk" + juce::String (index++) + ".bin");
        ASSERT_TRUE (file.replaceWithData (chunk->getData(), chunk->getSize()));
        const auto result = Plughost::run ({ "state", bundle, "load", file.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_FALSE ((bool) tolvane::testing::parseJson (result.out)["changed"]) << index;
    }

    // The counter-check: if the good chunk didn't report a change either, the three results above
    // would prove nothing.
    const auto result = Plughost::run ({ "state", bundle, "load", good.getFullPathName() });
    EXPECT_TRUE ((bool) tolvane::testing::parseJson (result.out)["changed"]);
}

TEST (KorvalenPlugin, ProgramsReachThePluginsState)
{
    const auto result = Plughost::run ({ "state", bundle, "xml", "--program", "40" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    auto xml = juce::parseXML (result.out);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Empty Bench");
    const auto* tapeOn = xml->getChildByAttribute ("id", "tapeOn");
    ASSERT_NE (tapeOn, nullptr);
    // The fallback of -1 keeps a missing "value" attribute from passing as the expected 0.
    EXPECT_EQ (tapeOn->getDoubleAttribute ("value", -1.0), 0.0);
}

// A project that holds a user preset: the host never holds a "Program" value below 0.
TEST (KorvalenPlugin, AStateOfAUserPresetTellsTheHostAProgram)
{
    // "Mine" stands for a user's own preset name, written into the saved state so that it names no
    // factory program.
    tolvane::testing::expectAStateOfNoProgramTellsTheHostAProgram ("Korvalen", 3, [] (juce::XmlElement& state)
                                                                   { state.setAttribute ("presetName", "Mine"); });
}

// Sets no limit on the time, which depends on the machine. It fails just when the run itself does,
// and otherwise prints the figures for reading.
TEST (KorvalenPlugin, BenchPrintsItsCost)
{
    const auto result = Plughost::run ({ "bench", bundle, "--program", "79", "--seconds", "2" });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    std::cout << result.out << std::endl;
}
} // namespace
