/*
 * Checks the built plugin bundle from outside by running the Plughost tool on it and reading its
 * exit code and output. The info command returns JSON, from which the identity, parameter order,
 * default texts and program list are compared with fixed values. The state and bench commands are
 * judged by their exit codes alone. Nothing here touches the processor class directly, so the
 * bundle has to be built before these tests can pass.
 */
#include <gtest/gtest.h>

#include "shared/testing/Plughost.h"

using tolvane::testing::Plughost;

namespace
{
juce::var info()
{
    const auto result = Plughost::run ({ "info", tolvane::testing::bundlePath ("Quenbry") });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    return tolvane::testing::parseJson (result.out);
}

// Accepts an entry whose id is either the VST3 hash of the given id or the id itself. The result
// points into the array passed in, so it is valid only while that var lives, and it is null when
// no entry matches. The argument must be an array, which the caller asserts first.
const juce::var* findParameter (const juce::var& parameters, const juce::String& id)
{
    const auto hashed = tolvane::testing::vst3ParameterId (id);
    for (const auto& p : *parameters.getArray())
        if (p["id"].toString() == hashed || p["id"].toString() == id)
            return &p;
    return nullptr;
}
} // namespace

TEST (QuenbryPlugin, IdentityLayoutsParametersAndPrograms)
{
    const auto json = info();
    EXPECT_EQ (json["name"].toString(), "Quenbry");
    EXPECT_EQ (json["vendor"].toString(), "Tolvane");
    EXPECT_EQ (json["version"].toString(), "1.0.0");
    EXPECT_TRUE (json["category"].toString().contains ("Delay"));
    EXPECT_EQ ((int) json["latencySamples"], 0);
    EXPECT_DOUBLE_EQ ((double) json["tailSeconds"], 20.0);
    EXPECT_TRUE ((bool) json["acceptsMidi"]);

    const auto& parameters = json["parameters"];
    ASSERT_TRUE (parameters.isArray());
    const char* ours[] = { "mix", "memory", "patience", "freeze", "forget", "cheek", "shuffle", "reverse",
                           "reverseSnippets", "reversePhrase", "pitch", "stretch", "pitchThird", "pitchFifth",
                           "pitchOctaveUp", "pitchOctaveDown", "pitchMinor", "stretchHalf", "stretchDouble",
                           "stretchFree", "shuffleOrder", "shuffleDrop", "shuffleDouble", "shuffleKeepFirst", "shape",
                           "shapeFilter", "shapeSwell", "fog", "chatter", "room", "sync", "patienceNote", "seed",
                           "voices", "randomSeed", "halo", "inputGain", "outputGain", "limit", "pauseOnStop",
                           "presetLevel" };
    // Starting below zero lets the first parameter sit at index 0. The indices must rise strictly
    // in the order of the list, but gaps between them are allowed.
    int previousIndex = -1;
    for (const auto* id : ours)
    {
        const auto* p = findParameter (parameters, id);
        ASSERT_NE (p, nullptr) << id;
        EXPECT_GT ((int) (*p)["index"], previousIndex) << id;
        previousIndex = (int) (*p)["index"];
    }
    struct Text
    {
        const char* id;
        const char* text;
    };
    for (auto t : { Text { "mix", "40 %" }, Text { "memory", "30 s" }, Text { "patience", "0.50 s" }, Text { "room", "4.0 s" },
                    Text { "seed", "1" }, Text { "voices", "1" }, Text { "patienceNote", "1/4" }, Text { "limit", "On" } })
        EXPECT_EQ ((*findParameter (parameters, t.id))["text"].toString(), t.text) << t.id;
    // 41 own parameters and 128 controllers on each of 16 channels make 2089, and the host must
    // report more than that.
    EXPECT_GT (parameters.size(), 41 + 16 * 128) << "the MIDI controller entries stay";

    const auto& programs = json["programs"];
    ASSERT_EQ (programs.size(), 29);
    EXPECT_EQ (programs[0].toString(), "Conversation");
    EXPECT_EQ (programs[28].toString(), "Melting Clock");
}

TEST (QuenbryPlugin, StateRoundTripsAndBenchRuns)
{
    const auto roundtrip = Plughost::run ({ "state", tolvane::testing::bundlePath ("Quenbry"), "roundtrip" });
    EXPECT_EQ (roundtrip.exitCode, 0) << roundtrip.out << roundtrip.err;
    const auto bench = Plughost::run ({ "bench", tolvane::testing::bundlePath ("Quenbry"), "--program", "8", "--seconds", "30" });
    EXPECT_EQ (bench.exitCode, 0) << bench.err;
    // The measurements go to the test log for reading; no speed limit is asserted.
    std::cout << bench.out << std::endl;
}
