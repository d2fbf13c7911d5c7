/*
 * Checks the built plugin bundles from outside, by running a host command and reading what it
 * reports. Each test passes arguments to Plughost::run, then looks at the exit code, the JSON it
 * printed or the WAV file it rendered. Files handed from one run to the next live in scratch
 * folders. The last test needs the Wendrick bundle as well as Halvesk's.
 */
#include "shared/testing/Plughost.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

using tolvane::testing::bundlePath;
using tolvane::testing::Plughost;

TEST (HalveskModule, IdentityParametersProgramsAndLayouts)
{
    const auto result = Plughost::run ({ "info", bundlePath ("Halvesk") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto info = tolvane::testing::parseJson (result.out);
    EXPECT_EQ (info["name"].toString(), "Halvesk");
    EXPECT_EQ (info["vendor"].toString(), "Tolvane");
    EXPECT_EQ (info["version"].toString(), "1.1.0");
    EXPECT_EQ (info["category"].toString(), "Fx|Delay|Modulation");
    // The same 23 samples by which the render test below expects its impulse to move.
    EXPECT_EQ ((int) info["latencySamples"], 23);
    EXPECT_DOUBLE_EQ ((double) info["tailSeconds"], 0.2);

    const auto* parameters = info["parameters"].getArray();
    ASSERT_NE (parameters, nullptr);
    ASSERT_EQ (parameters->size(), 37); // 35 of ours, then JUCE's "Bypass" and "Program"
    // Names are checked at fixed indices, so inserting or moving a parameter fails here even if
    // the count is kept right.
    EXPECT_EQ ((*parameters)[0]["name"].toString(), "A Delay");
    EXPECT_EQ ((*parameters)[13]["name"].toString(), "B Delay");
    EXPECT_EQ ((*parameters)[33]["name"].toString(), "Stereo Spread");

    const auto* programs = info["programs"].getArray();
    ASSERT_NE (programs, nullptr);
    ASSERT_EQ (programs->size(), 14);
    EXPECT_EQ ((*programs)[0].toString(), "Classic ADT");
    EXPECT_EQ ((int) info["currentProgram"], 0);

    const auto layouts = info["layouts"];
    EXPECT_TRUE ((bool) layouts["mono>stereo"]);
    EXPECT_TRUE ((bool) layouts["stereo>stereo"]);
    EXPECT_TRUE ((bool) layouts["mono>mono"]);
    EXPECT_FALSE ((bool) layouts["stereo>mono"]);
}

TEST (HalveskModule, InitProgramRendersAnImpulseAtSampleTwentyThree)
{
    const auto folder = tolvane::testing::scratchFolder ("render");
    // The host picks the program after prepareToPlay, so the previous program's decks fade out
    // over their gain smoothing first; the impulse comes once that has decayed to exact zero.
    constexpr int at = 96000, length = 100000;
    juce::AudioBuffer<float> in (2, length);
    in.clear();
    in.setSample (0, at, 1.0f);
    in.setSample (1, at, 1.0f);
    const auto inFile = folder.getChildFile ("impulse.wav"), outFile = folder.getChildFile ("out.wav");
    {
        // The inner scope closes the writer, and with it the file, before the host opens it.
        juce::WavAudioFormat wav;
        auto stream = inFile.createOutputStream();
        ASSERT_NE (stream, nullptr);
        // JUCE writes 32-bit WAV as floating point, so the 1.0 reaches the host exactly.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        // A writer that was created owns the stream, so the pointer lets go of it. This comes
        // after the null check because on failure the stream still belongs to the caller.
        stream.release();
        writer->writeFromAudioSampleBuffer (in, 0, in.getNumSamples());
    }
    const auto result = Plughost::run ({ "render", bundlePath ("Halvesk"), "--program", "13", inFile.getFullPathName(),
                                         outFile.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    juce::WavAudioFormat wav;
    // The reader takes the stream over; passing true has it deleted if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (outFile.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> out ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&out, 0, out.getNumSamples(), 0, true, true);
    ASSERT_EQ (out.getNumChannels(), 2);
    // The render keeps the input's length and does not take out the latency, so the impulse lands
    // at 96023. Checking the sizes first also keeps the loops below inside the buffer.
    ASSERT_EQ (out.getNumSamples(), length);
    // The comparison is exact, so noise, leftover fade or leakage from deck B at any sample fails
    // the test.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (out.getSample (ch, i), i == at + 23 ? 1.0f : 0.0f) << "channel " << ch << " sample " << i;
}

TEST (HalveskModule, StateRoundTripAndEachProductRefusesTheOther)
{
    const auto roundtrip = Plughost::run ({ "state", bundlePath ("Halvesk"), "roundtrip", "--program", "5" });
    ASSERT_EQ (roundtrip.exitCode, 0) << roundtrip.out << roundtrip.err;
    const auto json = tolvane::testing::parseJson (roundtrip.out);
    EXPECT_TRUE ((bool) json["bytesEqual"]);
    EXPECT_TRUE ((bool) json["valuesEqual"]);
    EXPECT_EQ ((int) json["currentProgramAfter"], 5);

    const auto folder = tolvane::testing::scratchFolder ("state");
    const auto halveskState = folder.getChildFile ("halvesk.state");
    const auto wendrickState = folder.getChildFile ("wendrick.state");
    // Both files hold program 13 while a fresh instance starts at 0, so a load that was wrongly
    // accepted would show in the program number.
    ASSERT_EQ (Plughost::run ({ "state", bundlePath ("Halvesk"), "save", halveskState.getFullPathName(), "--program", "13" }).exitCode, 0);
    ASSERT_EQ (Plughost::run ({ "state", bundlePath ("Wendrick"), "save", wendrickState.getFullPathName(), "--program", "13" }).exitCode, 0);

    // Loading its own state proves the saved file is usable, so the refusals below come from the
    // product and not from a bad file.
    const auto own = tolvane::testing::parseJson (Plughost::run ({ "state", bundlePath ("Halvesk"), "load", halveskState.getFullPathName() }).out);
    EXPECT_TRUE ((bool) own["changed"]);
    EXPECT_EQ ((int) own["currentProgram"], 13);

    const auto intoHalvesk = tolvane::testing::parseJson (
        Plughost::run ({ "state", bundlePath ("Halvesk"), "load", wendrickState.getFullPathName() }).out);
    EXPECT_FALSE ((bool) intoHalvesk["changed"]);
    EXPECT_EQ ((int) intoHalvesk["currentProgram"], 0);

    const auto intoWendrick = tolvane::testing::parseJson (
        Plughost::run ({ "state", bundlePath ("Wendrick"), "load", halveskState.getFullPathName() }).out);
    EXPECT_FALSE ((bool) intoWendrick["changed"]);
    EXPECT_EQ ((int) intoWendrick["currentProgram"], 0);
}
