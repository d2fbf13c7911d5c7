#include "shared/testing/Plughost.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

using tolvane::testing::Plughost;
using tolvane::testing::bundlePath;
using tolvane::testing::parseJson;

namespace
{
juce::String probe() { return bundlePath ("Plughost Probe"); }
}

TEST (Plughost, InfoDescribesTheModuleAsAHostSeesIt)
{
    auto r = Plughost::run ({ "info", probe() });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    auto info = parseJson (r.out);

    EXPECT_EQ (info["name"].toString(), "Plughost Probe");
    EXPECT_EQ (info["vendor"].toString(), "Tolvane");
    EXPECT_EQ (info["version"].toString(), "1.1.0");
    EXPECT_EQ (info["category"].toString(), "Fx|Dynamics");
    EXPECT_EQ ((int) info["latencySamples"], 7);
    EXPECT_DOUBLE_EQ ((double) info["tailSeconds"], 0.5);
    EXPECT_TRUE ((bool) info["layouts"]["stereo>stereo"]);
    EXPECT_TRUE ((bool) info["layouts"]["mono>stereo"]);
    EXPECT_FALSE ((bool) info["layouts"]["stereo>mono"]);
    // A VST3 host may always switch a bus off (JUCE's wrapper accepts it and tells the
    // processor later), so "none>stereo" says nothing about the module's own refusal.
    EXPECT_TRUE (info["layouts"].hasProperty ("none>stereo"));

    auto* params = info["parameters"].getArray();
    ASSERT_NE (params, nullptr);
    ASSERT_GE (params->size(), 1);
    EXPECT_EQ ((*params)[0]["name"].toString(), "Gain");
    EXPECT_EQ ((*params)[0]["id"].toString(), juce::String ((juce::uint32) juce::String ("gain").hashCode() & 0x7fffffffu));

    auto* programs = info["programs"].getArray();
    ASSERT_NE (programs, nullptr);
    ASSERT_EQ (programs->size(), 2);
    EXPECT_EQ ((*programs)[1].toString(), "Half");
}

TEST (Plughost, StateRoundTripAndForeignChunk)
{
    auto r = Plughost::run ({ "state", probe(), "roundtrip", "--set", "gain=0.25" });
    ASSERT_EQ (r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE ((bool) parseJson (r.out)["bytesEqual"]);

    auto garbage = tolvane::testing::scratchFolder ("plughost").getChildFile ("garbage.bin");
    garbage.replaceWithText ("certainly no state");
    auto load = Plughost::run ({ "state", probe(), "load", garbage.getFullPathName() });
    ASSERT_EQ (load.exitCode, 0) << load.err;
    EXPECT_FALSE ((bool) parseJson (load.out)["changed"]);

    auto xml = Plughost::run ({ "state", probe(), "xml", "--program", "1" });
    ASSERT_EQ (xml.exitCode, 0) << xml.err;
    EXPECT_TRUE (xml.out.contains ("<ProbeState")) << xml.out;
}

namespace
{
// Half-scale DC in both channels, so the gain the probe applies reads straight off the output.
juce::File writeHalfScaleInput (const juce::File& folder)
{
    auto in = folder.getChildFile ("in.wav");
    juce::AudioBuffer<float> halves (2, 1000);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (halves.getWritePointer (ch), 0.5f, 1000);

    juce::WavAudioFormat wav;
    auto stream = in.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), 48000.0, 2, 32, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (halves, 0, 1000);
    return in;
}

juce::AudioBuffer<float> readOutput (const juce::File& out)
{
    juce::AudioBuffer<float> result (2, 1000);
    result.clear();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (out.createInputStream().release(), true));
    if (reader != nullptr)
        reader->read (&result, 0, 1000, 0, true, true);
    return result;
}
}

TEST (Plughost, RenderAppliesParametersAndPrograms)
{
    auto folder = tolvane::testing::scratchFolder ("render");
    auto in = writeHalfScaleInput (folder), out = folder.getChildFile ("out.wav");

    auto r = Plughost::run ({ "render", probe(), "--program", "1", in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.err;

    auto result = readOutput (out);
    EXPECT_FLOAT_EQ (result.getSample (0, 999), 0.25f);
    EXPECT_FLOAT_EQ (result.getSample (1, 10), 0.25f);
}

// A state file wins over the program chosen with it, as a reopened project's state does; a
// state that can't be read stops the render instead of rendering something else.
TEST (Plughost, RenderStartsFromAGivenState)
{
    auto folder = tolvane::testing::scratchFolder ("render-state");
    auto in = writeHalfScaleInput (folder), out = folder.getChildFile ("out.wav");
    auto state = folder.getChildFile ("state.xml");
    state.replaceWithText ("<ProbeState program=\"0\"><PARAM id=\"gain\" value=\"0.25\"/></ProbeState>");

    auto r = Plughost::run ({ "render", probe(), "--program", "1", "--state", state.getFullPathName(),
                              in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    auto result = readOutput (out);
    EXPECT_FLOAT_EQ (result.getSample (0, 999), 0.125f);
    EXPECT_FLOAT_EQ (result.getSample (1, 500), 0.125f);

    auto missing = Plughost::run ({ "render", probe(), "--state", folder.getChildFile ("none.xml").getFullPathName(),
                                    in.getFullPathName(), folder.getChildFile ("never.wav").getFullPathName() });
    EXPECT_NE (missing.exitCode, 0);
    EXPECT_FALSE (folder.getChildFile ("never.wav").exists());
}

// A paced bench plays its blocks at the host's pace, so a second of audio takes a second of wall
// time; without it the probe's trivial work runs far faster than that.
TEST (Plughost, PacedBenchPlaysInRealTime)
{
    const auto blockLoopSeconds = [] (const juce::StringArray& extra) {
        juce::StringArray args { "bench", probe(), "--seconds", "1" };
        args.addArray (extra);
        auto r = Plughost::run (args);
        EXPECT_EQ (r.exitCode, 0) << r.err;
        auto result = parseJson (r.out);
        EXPECT_EQ ((bool) result["paced"], extra.contains ("--paced"));
        return (double) result["wallSeconds"];
    };
    const auto paced = blockLoopSeconds ({ "--paced" });
    EXPECT_GE (paced, 0.98);
    EXPECT_LT (paced, 3.0);
    EXPECT_LT (blockLoopSeconds ({}), 0.5);
}

// The bench's block figures: the probe, with "stall" on, burns 2 ms of CPU time in the first
// silent block after sound, and does next to nothing in every other block. The stall shows as
// the longest block, as a share of the block's own duration, only where the input pauses and the
// pause comes after the warm-up; one block in a couple of thousand never reaches the 99.9th
// percentile. A block that does next to nothing can still be charged a fraction of a
// millisecond on a busy machine (an interrupt, a page fault), so quiet blocks are only held below
// a whole deadline, which the 2 ms stall (1.5 deadlines at 64 samples) always exceeds.
TEST (Plughost, BenchReportsTheLongestBlocksAsSharesOfTheDeadline)
{
    struct Case
    {
        const char* name;
        juce::StringArray extra;
        int block, measuredBlocks;
        double longestAtLeast, longestBelow;
    };
    // 3 s: 2250 blocks of 64 samples, 282 of 512; silence starts after 1 s (block 750 or 93).
    const Case cases[] = {
        { "steady noise", {}, 64, 2200, 0.0, 1.0 },
        { "pauses", { "--pauses", "1,1" }, 64, 2200, 1.45, 4.0 },
        { "pauses at 512", { "--pauses", "1,1" }, 512, 232, 0.18, 0.5 },
        { "pause inside the warm-up", { "--pauses", "1,1", "--warmup", "1000" }, 64, 1250, 0.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray args { "bench", probe(), "--seconds", "3", "--set", "stall=1", "--block", juce::String (c.block) };
        args.addArray (c.extra);
        auto r = Plughost::run (args);
        ASSERT_EQ (r.exitCode, 0) << r.err;
        auto result = parseJson (r.out);
        EXPECT_EQ ((int) result["block"], c.block);
        EXPECT_EQ ((int) result["measuredBlocks"], c.measuredBlocks);
        const auto longest = (double) result["longestBlockShare"];
        EXPECT_GE (longest, c.longestAtLeast);
        EXPECT_LT (longest, c.longestBelow);
        EXPECT_LT ((double) result["blockShare999"], 1.0);
        EXPECT_GE ((double) result["longestBlockWallShare"], longest * 0.9);
    }

    EXPECT_NE (Plughost::run ({ "bench", probe(), "--block", "0" }).exitCode, 0);
    EXPECT_NE (Plughost::run ({ "bench", probe(), "--pauses", "2" }).exitCode, 0);
}

// Copies of a module played side by side: a block that costs every copy dear (the stall, made by
// each copy at the same block) stays in the steady figures, while one that only one copy paid for
// (the first probe's stall alone, as when the machine takes a moment from one copy) leaves them.
// One copy's steady figures are its own.
TEST (Plughost, BenchSteadyFiguresKeepWorkEveryCopyDoesAndDropOneCopysMoment)
{
    struct Case
    {
        const char* name;
        juce::StringArray extra;
        double steadyAtLeast, steadyBelow;
    };
    const Case cases[] = {
        { "every copy stalls", { "--instances", "3" }, 1.45, 4.0 },
        { "the first copy alone stalls", { "--instances", "3", "--set", "stallFirstOnly=1" }, 0.0, 1.0 },
        { "one copy", { "--instances", "1" }, 1.45, 4.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray args { "bench", probe(), "--seconds", "3", "--set", "stall=1", "--pauses", "1,1", "--block", "64" };
        args.addArray (c.extra);
        auto r = Plughost::run (args);
        ASSERT_EQ (r.exitCode, 0) << r.err;
        auto result = parseJson (r.out);
        EXPECT_EQ ((int) result["instances"], c.extra[1].getIntValue());
        // The first copy's own figures show its stall either way.
        EXPECT_GE ((double) result["longestBlockShare"], 1.45);
        const auto steady = (double) result["steadyLongestBlockShare"];
        EXPECT_GE (steady, c.steadyAtLeast);
        EXPECT_LT (steady, c.steadyBelow);
        EXPECT_LE ((double) result["steadyBlockShare999"], steady);
    }

    EXPECT_NE (Plughost::run ({ "bench", probe(), "--instances", "0" }).exitCode, 0);
    EXPECT_NE (Plughost::run ({ "bench", probe(), "--instances", "9" }).exitCode, 0);
}
