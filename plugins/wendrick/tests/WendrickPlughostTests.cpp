/*
 * Tests the built plugin bundle from the outside, through the Plughost tool. Each test runs one or
 * more commands (info, render or state) and checks the JSON printed or the WAV file written. The
 * small WAV helpers carry audio to and from the render command as 32-bit samples, so that its
 * output can be compared exactly.
 */
#include "shared/testing/Plughost.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

using tolvane::testing::bundlePath;
using tolvane::testing::Plughost;

namespace
{
juce::var infoOf (const juce::String& product)
{
    const auto result = Plughost::run ({ "info", bundlePath (product) });
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros need a function that returns
    // void. A failed run is reported here and parsing still goes ahead.
    EXPECT_EQ (result.exitCode, 0) << result.err;
    return tolvane::testing::parseJson (result.out);
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    // A JUCE file output stream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), 48000.0, (unsigned int) buffer.getNumChannels(), 32, {}, 0));
    // Until a writer exists the stream still belongs to the local pointer and is freed on failure.
    // Once created, the writer owns it, so release must come after this check.
    ASSERT_NE (writer, nullptr);
    stream.release();
    // The writer completes the file when it is destroyed at the end of this function, so callers
    // can read it as soon as the call returns.
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> buffer;
    // An unreadable file gives an empty buffer, which the caller notices by its channel count of
    // 0.
    if (reader == nullptr)
        return buffer;
    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    return buffer;
}
} // namespace

TEST (WendrickModule, IdentityParametersProgramsAndLayouts)
{
    const auto info = infoOf ("Wendrick");
    EXPECT_EQ (info["name"].toString(), "Wendrick");
    EXPECT_EQ (info["vendor"].toString(), "Tolvane");
    EXPECT_EQ (info["version"].toString(), "1.1.0");
    EXPECT_EQ (info["category"].toString(), "Fx|Delay|Modulation");
    // The same 23 samples by which the render test expects its impulse to be late, so the reported
    // latency and the real delay have to agree.
    EXPECT_EQ ((int) info["latencySamples"], 23);
    EXPECT_DOUBLE_EQ ((double) info["tailSeconds"], 0.2);
    EXPECT_FALSE ((bool) info["acceptsMidi"]);

    const auto* parameters = info["parameters"].getArray();
    ASSERT_NE (parameters, nullptr);
    ASSERT_EQ (parameters->size(), 46); // 44 of ours, then JUCE's "Bypass" and "Program"
    EXPECT_EQ ((*parameters)[0]["name"].toString(), "L Delay");
    EXPECT_EQ ((*parameters)[0]["text"].toString(), "18.0 ms");
    EXPECT_EQ ((*parameters)[13]["name"].toString(), "Signal Drive");
    EXPECT_EQ ((*parameters)[30]["name"].toString(), "Mode");
    EXPECT_EQ ((*parameters)[30]["text"].toString(), "Easy");
    EXPECT_EQ ((*parameters)[43]["name"].toString(), "Output");
    EXPECT_EQ ((*parameters)[7]["text"].toString(), "15.0 kHz"); // "Wide ADT" sets L High Cut

    const auto* programs = info["programs"].getArray();
    ASSERT_NE (programs, nullptr);
    ASSERT_EQ (programs->size(), 14);
    EXPECT_EQ ((*programs)[0].toString(), "Wide ADT");
    EXPECT_EQ ((*programs)[13].toString(), "Pro: Init (Signal clean, tapes off)");
    EXPECT_EQ ((int) info["currentProgram"], 0);

    // The keys read input>output: mono or stereo may go in, but a mono output is refused.
    const auto layouts = info["layouts"];
    EXPECT_TRUE ((bool) layouts["mono>stereo"]);
    EXPECT_TRUE ((bool) layouts["stereo>stereo"]);
    EXPECT_FALSE ((bool) layouts["mono>mono"]);
    EXPECT_FALSE ((bool) layouts["stereo>mono"]);
}

TEST (WendrickModule, HostSwitchesProgram)
{
    const auto result = Plughost::run ({ "info", bundlePath ("Wendrick"), "--program", "13" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto info = tolvane::testing::parseJson (result.out);
    EXPECT_EQ ((int) info["currentProgram"], 13);
    // Index 45 is the last of the 46 parameters, JUCE's "Program", whose text has to follow the
    // selected program.
    EXPECT_EQ ((*info["parameters"].getArray())[45]["text"].toString(), "Pro: Init (Signal clean, tapes off)");
}

TEST (WendrickModule, InitProgramRendersAnImpulseAtSampleTwentyThree)
{
    const auto folder = tolvane::testing::scratchFolder ("render");
    // The host picks the program after prepareToPlay, so the previous program's decks fade out
    // over their gain smoothing first; the impulse comes once that has decayed to exact zero.
    constexpr int at = 96000, length = 100000;
    // The impulse comes after 96000 samples, two seconds at 48 kHz, and is expected at 96000 + 23
    // = 96023, well before the end at 100000.
    juce::AudioBuffer<float> in (2, length);
    in.clear();
    in.setSample (0, at, 1.0f);
    in.setSample (1, at, 1.0f);
    const auto inFile = folder.getChildFile ("impulse.wav"), outFile = folder.getChildFile ("out.wav");
    writeWav (inFile, in);

    // 100000 is not a multiple of 300: 333 full blocks leave 100 samples, which the length check
    // below expects in the output as well.
    const auto result = Plughost::run ({ "render", bundlePath ("Wendrick"), "--program", "13", "--block", "300",
                                         inFile.getFullPathName(), outFile.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto out = readWav (outFile);
    // Both sizes are checked first because getSample must stay within the buffer.
    ASSERT_EQ (out.getNumChannels(), 2);
    ASSERT_EQ (out.getNumSamples(), length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (out.getSample (ch, i), i == at + 23 ? 1.0f : 0.0f) << "channel " << ch << " sample " << i;
}

TEST (WendrickModule, StateRoundTripAndRefusalOfBrokenChunks)
{
    const auto roundtrip = Plughost::run ({ "state", bundlePath ("Wendrick"), "roundtrip", "--program", "9" });
    ASSERT_EQ (roundtrip.exitCode, 0) << roundtrip.out << roundtrip.err;
    const auto json = tolvane::testing::parseJson (roundtrip.out);
    EXPECT_TRUE ((bool) json["bytesEqual"]);
    EXPECT_TRUE ((bool) json["valuesEqual"]);
    EXPECT_EQ ((int) json["currentProgramAfter"], 9);

    const auto folder = tolvane::testing::scratchFolder ("state");
    const auto saved = folder.getChildFile ("init.state");
    ASSERT_EQ (Plughost::run ({ "state", bundlePath ("Wendrick"), "save", saved.getFullPathName(), "--program", "13" }).exitCode, 0);
    // This run is given no program, so 13 can only come from the loaded file.
    const auto loaded = tolvane::testing::parseJson (
        Plughost::run ({ "state", bundlePath ("Wendrick"), "load", saved.getFullPathName() }).out);
    EXPECT_TRUE ((bool) loaded["changed"]);
    EXPECT_EQ ((int) loaded["currentProgram"], 13);

    const auto garbage = folder.getChildFile ("garbage.state");
    // The text begins with the four characters that mark JUCE's binary XML state, so a look at the
    // marker alone would not be enough to refuse it.
    garbage.replaceWithText ("VC2!this is not a state of any kind");
    const auto refused = tolvane::testing::parseJson (
        Plughost::run ({ "state", bundlePath ("Wendrick"), "load", garbage.getFullPathName() }).out);
    EXPECT_FALSE ((bool) refused["changed"]);
    EXPECT_EQ ((int) refused["currentProgram"], 0);
}
