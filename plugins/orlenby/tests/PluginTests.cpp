/*
 * Tests the built plugin from outside, by running a separate host program on the bundle and
 * reading its exit code, its JSON output or the WAV file it renders. This covers what a host sees
 * after the plugin wrapper has added its own parameters, which tests on the processor class can't
 * show. State and audio travel through files in scratch folders, so each file must be completely
 * written before the host program is started.
 */
#include "shared/testing/Plughost.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

using tolvane::testing::bundlePath;
using tolvane::testing::parseJson;
using tolvane::testing::Plughost;

namespace
{
// Runs the host's "info" command and returns its parsed JSON. The host's error text is attached to
// a failed exit code, since the JSON would then say little.
juce::var info()
{
    auto result = Plughost::run ({ "info", bundlePath ("Orlenby") });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    return parseJson (result.out);
}

// Writes uniform noise between -0.7 and 0.7 from a fixed seed, so each run gets the same signal.
// The samples are stored as 32-bit floats and survive the file without rounding, which the exact
// comparison in the render test needs.
juce::File writeNoiseWav (const juce::File& file, int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (42);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, random.nextFloat() * 1.4f - 0.7f);

    // A JUCE output stream appends to an existing file, so a leftover from an earlier run has to
    // go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer takes over the released stream. It completes the WAV header when it is destroyed
    // at the end of this function, before a caller can hand the file on.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), 48000.0, (unsigned) channels, 32, {}, 0));
    EXPECT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, samples);
    return file;
}

// Reads a whole file into memory. A file that can't be opened gives a buffer with no channels,
// which the caller's channel count check then catches.
juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> buffer;
    if (reader == nullptr)
        return buffer;
    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    return buffer;
}
} // namespace

TEST (OrlenbyPlugin, IdentityLayoutsParametersAndPrograms)
{
    const auto root = info();
    EXPECT_EQ (root["name"].toString(), "Orlenby");
    EXPECT_EQ (root["vendor"].toString(), "Tolvane");
    EXPECT_EQ (root["version"].toString(), "1.1.0");
    EXPECT_EQ (root["category"].toString(), "Fx");
    EXPECT_EQ ((int) root["latencySamples"], 0);
    EXPECT_DOUBLE_EQ ((double) root["tailSeconds"], 4.0);
    EXPECT_FALSE ((bool) root["acceptsMidi"]);

    // Mono may widen to stereo, but stereo input never folds down to mono.
    const auto layouts = root["layouts"];
    EXPECT_TRUE ((bool) layouts["mono>mono"]);
    EXPECT_TRUE ((bool) layouts["mono>stereo"]);
    EXPECT_TRUE ((bool) layouts["stereo>stereo"]);
    EXPECT_FALSE ((bool) layouts["stereo>mono"]);

    // Eleven of ours, then the wrapper's bypass and program parameters.
    const char* names[] = { "Tone", "Drive", "Comp", "Chorus", "Double", "Echo", "Space",
                            "Comp Mix", "Echo Mix", "Space Mix", "Output" };
    const auto* parameters = root["parameters"].getArray();
    ASSERT_NE (parameters, nullptr);
    // The sizes are asserted before the entries are indexed, so a short list ends the test instead
    // of reading past its end.
    ASSERT_EQ (parameters->size(), 13);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ ((*parameters)[i]["name"].toString(), names[i]) << i;
    EXPECT_EQ ((*parameters)[0]["text"].toString(), "0");
    EXPECT_EQ ((*parameters)[1]["text"].toString(), "off");
    EXPECT_EQ ((*parameters)[9]["text"].toString(), "100 %");
    EXPECT_EQ ((*parameters)[10]["text"].toString(), "0.0 dB");
    EXPECT_EQ ((*parameters)[10]["label"].toString(), "dB");

    const auto* programs = root["programs"].getArray();
    ASSERT_NE (programs, nullptr);
    ASSERT_EQ (programs->size(), 26);
    EXPECT_EQ ((*programs)[0].toString(), "Clean");
    EXPECT_EQ ((*programs)[5].toString(), "Vocal Megaphone");
    EXPECT_EQ ((*programs)[25].toString(), "Keys Junkyard");
    EXPECT_EQ ((int) root["currentProgram"], 0);
}

TEST (OrlenbyPlugin, StateRoundTripAndRefusedChunks)
{
    auto roundtrip = Plughost::run ({ "state", bundlePath ("Orlenby"), "roundtrip" });
    EXPECT_EQ (roundtrip.exitCode, 0) << roundtrip.out << roundtrip.err;
    EXPECT_TRUE ((bool) parseJson (roundtrip.out)["bytesEqual"]);

    const auto folder = tolvane::testing::scratchFolder ("orlenby-state");
    // This chunk is well-formed JUCE binary XML with another plugin's root tag, so it has to be
    // refused by its tag. The corrupt one starts with the same marker bytes but has no valid
    // content behind them, so it has to fail while being decoded.
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("WendrickState"), foreign);
    const auto foreignFile = folder.getChildFile ("foreign.bin");
    ASSERT_TRUE (foreignFile.replaceWithData (foreign.getData(), foreign.getSize()));
    const auto corruptFile = folder.getChildFile ("corrupt.bin");
    ASSERT_TRUE (corruptFile.replaceWithText ("VC2!\x7f garbage"));

    for (const auto& file : { foreignFile, corruptFile })
    {
        auto loaded = Plughost::run ({ "state", bundlePath ("Orlenby"), "load", file.getFullPathName() });
        // Refusing a chunk is not an error for the host: it must still exit with 0 and report that
        // nothing changed.
        ASSERT_EQ (loaded.exitCode, 0) << loaded.err;
        EXPECT_FALSE ((bool) parseJson (loaded.out)["changed"]) << file.getFileName();
    }
}


// A project that holds a user preset: the host never holds a "Program" value below 0.
TEST (OrlenbyPlugin, AStateOfAUserPresetTellsTheHostAProgram)
{
    tolvane::testing::expectAStateOfNoProgramTellsTheHostAProgram ("Orlenby", 3, [] (juce::XmlElement& state)
    {
        // A program of -1 together with a name is how the state describes a sound that came from a
        // user preset.
        state.setAttribute ("program", -1);
        state.setAttribute ("presetName", "Mine");
    });
}
TEST (OrlenbyPlugin, DefaultsRenderTheInputUnchanged)
{
    const auto folder = tolvane::testing::scratchFolder ("orlenby-render");
    const auto in = writeNoiseWav (folder.getChildFile ("in.wav"), 2, 48000);
    const auto out = folder.getChildFile ("out.wav");

    // One second at 48 kHz is rendered in 48 blocks of 1000 samples.
    auto result = Plughost::run ({ "render", bundlePath ("Orlenby"), "--block", "1000", in.getFullPathName(),
                                   out.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto input = readWav (in);
    const auto output = readWav (out);
    ASSERT_EQ (output.getNumChannels(), 2);
    ASSERT_EQ (output.getNumSamples(), input.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i)) << c << " " << i;
}
