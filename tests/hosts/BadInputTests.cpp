// One bad block from upstream (a NaN, an infinity, an absurd value, a burst of denormals) never
// silences a module or reaches its output, through plughost renders of every module.
#include "shared/testing/Plughost.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>
#include <ostream>

using tolvane::testing::bundlePath;
using tolvane::testing::Plughost;

namespace
{
constexpr double rate = 48000.0;
constexpr int badStart = 48000;  // one second of noise first
constexpr int badLength = 512;   // one host block
constexpr int total = badStart + badLength + 3 * 48000;

struct Module
{
    const char* product;
    const char* program; // empty: the one a new instance starts with
    bool instrument;
};
const Module modules[] = {
    { "Wendrick", "", false }, { "Halvesk", "", false }, { "Orlenby", "", false }, { "Orlenby", "3", false },
    { "Korvalen", "", false }, { "Brannix Morvel", "0", false }, { "Brannix", "", false }, { "Quenbry", "", false },
    { "Dravik", "", true }, { "Cresswin", "", false }, { "Gattery", "", false },
};

// GoogleTest calls this to print the parameter in its messages, for example "Orlenby program 3";
// without it the struct would show as raw bytes.
void PrintTo (const Module& m, std::ostream* os)
{
    *os << m.product << (juce::String (m.program).isEmpty() ? "" : " program ") << m.program;
}

// One kind of bad block: three separate samples take `values`, or, with `denormalBurst`, the whole
// block is overwritten and the zeros in `values` do not matter.
struct Bad
{
    const char* name;
    float values[3];
    bool denormalBurst;
};
const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();
const Bad bads[] = {
    { "NaN", { nan, nan, nan }, false },
    { "+inf", { inf, inf, inf }, false },
    { "-inf", { -inf, -inf, -inf }, false },
    { "1e30", { 1.0e30f, -1.0e30f, 1.0e30f }, false },
    { "NaN, +inf and 1e30", { nan, inf, 1.0e30f }, false },
    { "denormal burst", { 0.0f, 0.0f, 0.0f }, true },
};

// The fixed seed gives every module and every bad block the same noise, between -0.25 and 0.25.
// The channels differ, since one generator runs on from the first into the second.
juce::AudioBuffer<float> noise()
{
    juce::AudioBuffer<float> buffer (2, total);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            buffer.setSample (ch, i, 0.5f * random.nextFloat() - 0.25f);
    return buffer;
}

void write (const juce::AudioBuffer<float>& buffer, const juce::File& file)
{
    // An output stream opened on an existing file would append to it, and the test writes the same
    // name once per bad block.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // At 32 bits JUCE writes floats, which carry NaN, infinities and 1e30 as they are; integer
    // samples could not.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

juce::AudioBuffer<float> render (const Module& m, const juce::File& in, const juce::File& out)
{
    juce::StringArray args { "render", bundlePath (m.product) };
    if (juce::String (m.program).isNotEmpty())
        args.addArray ({ "--program", m.program });
    if (m.instrument)
        for (const auto* note : { "48,100,0,5", "55,100,0,5", "64,100,0,5" })
            args.addArray ({ "--note", note });
    args.addArray ({ in.getFullPathName(), out.getFullPathName() });

    const auto r = Plughost::run (args);
    EXPECT_EQ (r.exitCode, 0) << r.err;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (out.createInputStream().release(), true));
    juce::AudioBuffer<float> result (2, total);
    // With no readable output the result stays silent, and the test's check that the module plays
    // for sane input then fails.
    result.clear();
    if (reader != nullptr)
        reader->read (&result, 0, total, 0, true, true);
    return result;
}

// std::max keeps `p` when the sample is NaN, so a NaN does not show here and countNonFinite has to
// catch it. An infinity does raise the peak.
float peak (const juce::AudioBuffer<float>& b, int start, int n)
{
    float p = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = start; i < start + n; ++i)
            p = std::max (p, std::abs (b.getSample (ch, i)));
    return p;
}

// Summed in double, since the square of 1e30 would overflow a float. A single NaN makes the result
// NaN, which fails the test's greater-than checks.
double rms (const juce::AudioBuffer<float>& b, int start, int n)
{
    double sum = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = start; i < start + n; ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return std::sqrt (sum / (b.getNumChannels() * n));
}

int countNonFinite (const juce::AudioBuffer<float>& b)
{
    int count = 0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            count += std::isfinite (b.getSample (ch, i)) ? 0 : 1;
    return count;
}

class BadInput : public ::testing::TestWithParam<Module>
{
};
} // namespace

TEST_P (BadInput, OneBadBlockNeverSilencesTheModuleNorReachesItsOutput)
{
    const auto& m = GetParam();
    const auto folder = tolvane::testing::scratchFolder ("bad-input");

    const auto clean = noise();
    const int afterBad = badStart + badLength;
    const int soonAfter = afterBad + (int) (0.1 * rate); // sounding again within 100 ms
    const int window = (int) (0.5 * rate);

    for (const auto& bad : bads)
    {
        auto input = clean;
        for (int ch = 0; ch < 2; ++ch)
        {
            // Offsets 100, 250 and 400 lie within the block's 512 samples.
            for (int k = 0; k < 3; ++k)
                input.setSample (ch, badStart + 100 + 150 * k, bad.values[k]);
            // Signs alternate and sizes grow from 1 to 512 times the smallest denormal (+1, -2, +3
            // and so on), all of them still denormal.
            if (bad.denormalBurst)
                for (int i = 0; i < badLength; ++i)
                    input.setSample (ch, badStart + i, (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min() * (float) (1 + i));
        }
        const auto in = folder.getChildFile ("bad.wav");
        write (input, in);
        const auto out = render (m, in, folder.getChildFile ("bad-out.wav"));

        // The module's own output before the bad block is the measure: Brannix rolls a new
        // patch in each instance, so no second render would sound the same.
        const auto what = juce::String (m.product) + " " + m.program + " with " + bad.name;
        const auto before = rms (out, badStart - window, window);
        // The later checks compare with a fifth of this level, which would mean little if the
        // module were silent to begin with. A failure here ends the test for this module,
        // remaining bad blocks included.
        ASSERT_GT (before, 1.0e-3) << what << ": plays for sane input";
        EXPECT_EQ (countNonFinite (out), 0) << what;
        // The bound follows the module's own level: an earlier peak of 0.25 allows 1.05 from the
        // bad block to the end. The added 0.05 leaves some room when that peak is tiny.
        EXPECT_LE (peak (out, badStart, total - badStart), 4.0f * peak (out, 0, badStart) + 0.05f) << what;
        EXPECT_GT (rms (out, soonAfter, window), 0.2 * before) << what << ": sounds again within 100 ms";
        // The last second is measured as well, so a module that comes back at first and then dies
        // away is caught.
        EXPECT_GT (rms (out, total - (int) rate, (int) rate), 0.2 * before) << what << ": still plays at the end";
    }
}

INSTANTIATE_TEST_SUITE_P (EveryModule, BadInput, ::testing::ValuesIn (modules),
                          [] (const auto& info)
                          {
                              // GoogleTest wants unique names without spaces: "Brannix Morvel"
                              // with program "0" becomes "BrannixMorvel0", and the program tells
                              // "Orlenby" from "Orlenby3".
                              return (juce::String (info.param.product).removeCharacters (" ") + info.param.program).toStdString();
                          });
