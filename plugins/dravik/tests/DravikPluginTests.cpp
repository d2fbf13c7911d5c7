/*
 * Examines the built plugin from outside by running a command-line host for each step and reading
 * back what it leaves. Its commands report on the plugin, render notes, save and load state, and
 * photograph the editor; results come as JSON on standard output or as WAV, chunk and PNG files in
 * scratch folders. Each run starts with a new plugin instance, so state passes from one run to the
 * next only through a saved file. Values given with --set are normalised from 0 to 1, while the
 * reported texts are in display units.
 */
#include "shared/testing/Plughost.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>

using tolvane::testing::bundlePath;
using tolvane::testing::parseJson;
using tolvane::testing::Plughost;

namespace
{
// A file that cannot be read gives a buffer with no channels and no samples instead of an error.
juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The stream is released to createReaderFor, and the true makes it delete the stream when no
    // reader can be made. Otherwise the reader owns it.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> buffer;
    if (reader != nullptr)
    {
        buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    }
    return buffer;
}

// Gives the largest absolute sample over all channels, and 0 for an empty buffer. A NaN or
// infinite sample gives infinity at once, because std::max would pass over a NaN and hide it; the
// infinity then fails any upper bound.
float peak (const juce::AudioBuffer<float>& b)
{
    float value = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float s = b.getSample (c, i);
            if (! std::isfinite (s))
                return INFINITY;
            value = std::max (value, std::abs (s));
        }
    return value;
}
} // namespace

TEST (DravikPlugin, InfoShowsAnInstrumentWithItsParametersAndPrograms)
{
    const auto r = Plughost::run ({ "info", bundlePath ("Dravik") });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    const auto info = parseJson (r.out);

    EXPECT_EQ (info["name"].toString(), "Dravik");
    EXPECT_EQ (info["vendor"].toString(), "Tolvane");
    EXPECT_EQ (info["version"].toString(), "1.1.0");
    EXPECT_EQ (info["category"].toString(), "Instrument|Synth");
    EXPECT_TRUE ((bool) info["acceptsMidi"]);
    EXPECT_FALSE ((bool) info["producesMidi"]);
    EXPECT_EQ ((int) info["latencySamples"], 0);
    EXPECT_DOUBLE_EQ ((double) info["tailSeconds"], 5.0);

    auto* layouts = info["layouts"].getDynamicObject();
    ASSERT_NE (layouts, nullptr);
    // Checks each reported layout in both directions: stereo output without input must be accepted
    // and every other layout refused.
    for (const auto& layout : layouts->getProperties())
        EXPECT_EQ ((bool) layout.value, layout.name.toString() == "none>stereo") << layout.name.toString();

    const auto* parameters = info["parameters"].getArray();
    ASSERT_NE (parameters, nullptr);
    // 31 + 2 + 2080 = 2113 in all; the first 33 are the ones named below.
    EXPECT_EQ (parameters->size(), 31 + 2 + 16 * 130) << "our 31, Bypass, Program and the MIDI CC stand-ins";
    // The order matters as much as the names, since the checks here and in the state test pick
    // parameters by index: 23 is Split Point, 25 Transpose and 27 Volume.
    const char* names[] = { "Violin", "Viola", "Cello", "String Bass", "Strings Attack", "Strings Release",
                            "Synth Level", "Synth Footage", "Waveform", "Cutoff", "Resonance", "Env Amount",
                            "LFO Rate", "LFO Depth", "Attack", "Decay", "Sustain", "Release", "Trigger",
                            "Synth Mode", "Synth Chorus", "Bass Level", "Bass Staccato", "Split Point",
                            "Key Range", "Transpose", "Tune", "Volume", "Strings Pan", "Synth Pan", "Bass Pan",
                            "Bypass", "Program" };
    // Also bounded by the reported size, so a list that is too short fails on the count above
    // without being read past its end.
    for (int i = 0; i < 33 && i < parameters->size(); ++i)
        EXPECT_EQ ((*parameters)[i]["name"].toString(), names[i]) << i;
    EXPECT_EQ ((*parameters)[0]["text"].toString(), "80 %");
    EXPECT_EQ ((*parameters)[23]["text"].toString(), "C2");
    EXPECT_EQ ((*parameters)[27]["text"].toString(), "-4.0 dB");

    const auto* programs = info["programs"].getArray();
    ASSERT_NE (programs, nullptr);
    // Fatal, because index 15 is read below.
    ASSERT_EQ (programs->size(), 16);
    EXPECT_EQ ((*programs)[0].toString(), "Init");
    EXPECT_EQ ((*programs)[15].toString(), "Iron Weather - Line");
    EXPECT_EQ ((int) info["currentProgram"], 0);
}

TEST (DravikPlugin, RendersNotesFromTheHost)
{
    const auto folder = tolvane::testing::scratchFolder ("render");
    const auto played = folder.getChildFile ("played.wav");
    const auto silent = folder.getChildFile ("silent.wav");
    const juce::StringArray notes { "--note", "36,100,0.05,1.0", "--note", "60,100,0.1,0.8", "--note", "67,90,0.3,0.5" };

    auto args = juce::StringArray { "render", bundlePath ("Dravik"), "--program", "9", "--seconds", "1.5" };
    args.addArray (notes);
    args.addArray ({ "-", played.getFullPathName() });
    auto r = Plughost::run (args);
    ASSERT_EQ (r.exitCode, 0) << r.err;
    const auto out = readWav (played);
    ASSERT_EQ (out.getNumChannels(), 2);
    EXPECT_GT (peak (out), 0.05f);
    EXPECT_LE (peak (out), 0.85f);
    // 2000 samples are over before 0.05 s, where the first note starts, at any sample rate above
    // 40 kHz.
    EXPECT_EQ (out.getMagnitude (0, 0, 2000), 0.0f) << "nothing before the first note";

    // Volume at the bottom of its range is exact silence.
    args = { "render", bundlePath ("Dravik"), "--seconds", "1.5", "--set", "syn_level=0.5", "--set", "m_volume=0" };
    // The same notes as before, with the synthesizer level set as well, so the silence comes from
    // the volume and not from a lack of anything to play.
    args.addArray (notes);
    args.addArray ({ "-", silent.getFullPathName() });
    r = Plughost::run (args);
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_EQ (peak (readWav (silent)), 0.0f);
}

// Covers three paths: a round trip within one run, a save and a load in separate runs, and a chunk
// from another plugin that must be ignored.
TEST (DravikPlugin, StateRoundTripsAndForeignChunksChangeNothing)
{
    const auto bundle = bundlePath ("Dravik");
    auto r = Plughost::run ({ "state", bundle, "roundtrip", "--program", "13", "--set", "kb_transpose=0.75" });
    const auto trip = parseJson (r.out);
    EXPECT_TRUE ((bool) trip["bytesEqual"]) << r.out << r.err;
    EXPECT_EQ ((int) trip["currentProgramAfter"], 13);

    const auto folder = tolvane::testing::scratchFolder ("state");
    const auto saved = folder.getChildFile ("saved.chunk");
    // One parameter is moved away from program 13, so the load has to bring back both the program
    // and the change made on top of it.
    r = Plughost::run ({ "state", bundle, "save", saved.getFullPathName(), "--program", "13", "--set", "kb_transpose=0.75" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    r = Plughost::run ({ "state", bundle, "load", saved.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    const auto restored = parseJson (r.out);
    EXPECT_TRUE ((bool) restored["changed"]);
    EXPECT_EQ ((int) restored["currentProgram"], 13);
    // The 0.75 set before saving comes back as +12 st. Violin at 90 % comes from program 13, as a
    // new instance shows 80 %.
    EXPECT_EQ (restored["parameters"][25]["text"].toString(), "+12 st");
    EXPECT_EQ (restored["parameters"][0]["text"].toString(), "90 %");

    // Builds a chunk in the layout JUCE uses for XML state: four marker bytes, the text length
    // without its final zero, the text and the zero. The container is well formed and str_violin
    // is a real id, so the foreign root tag is what has to get it refused.
    juce::MemoryOutputStream foreign;
    const juce::String xml = "<Cresswin presetName=\"Elsewhere\"><PARAM id=\"str_violin\" value=\"0.1\"/></Cresswin>";
    foreign.write ("VC2!", 4);
    foreign.writeInt ((int) xml.getNumBytesAsUTF8());
    foreign << xml;
    foreign.writeByte (0);
    const auto foreignFile = folder.getChildFile ("foreign.chunk");
    ASSERT_TRUE (foreignFile.replaceWithData (foreign.getData(), foreign.getDataSize()));

    // Program 3 is chosen so that a reset to the defaults would show up too, as program 0.
    r = Plughost::run ({ "state", bundle, "load", foreignFile.getFullPathName(), "--program", "3" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    const auto loaded = parseJson (r.out);
    EXPECT_FALSE ((bool) loaded["changed"]);
    EXPECT_EQ ((int) loaded["currentProgram"], 3);
}

// A project that holds a user preset: the host never holds a "Program" value below 0.
TEST (DravikPlugin, AStateOfAUserPresetTellsTheHostAProgram)
{
    tolvane::testing::expectAStateOfNoProgramTellsTheHostAProgram ("Dravik", 3, [] (juce::XmlElement& state)
                                                                   { state.setAttribute ("presetName", "Mine"); });
}

TEST (DravikPlugin, EditorOpensInAHostAtItsSizeWithItsKeyRange)
{
    struct Case
    {
        juce::StringArray options;
        float scale;
        bool fullRange;
    };
    // The plain window, the same at 1.5, which must measure 1860 by 900, and one with the range
    // cut to 49 keys.
    const Case cases[] = { { {}, 1.0f, true }, { { "--scale", "1.5" }, 1.5f, true }, { { "--set", "kb_range=0" }, 1.0f, false } };

    for (const auto& c : cases)
    {
        const auto file = tolvane::testing::scratchFolder ("dravik").getChildFile ("window.png");
        // The tool reads the window back from the screen: on a busy machine the first paint may take a while.
        juce::StringArray args { "snapshot", bundlePath ("Dravik"), file.getFullPathName(), "--wait", "3000", "--settle", "5000" };
        args.addArray (c.options);
        const auto r = Plughost::run (args);
        ASSERT_EQ (r.exitCode, 0) << r.err;
        const auto size = parseJson (r.out);
        EXPECT_EQ ((int) size["width"], juce::roundToInt (1240 * c.scale));
        EXPECT_EQ ((int) size["height"], juce::roundToInt (600 * c.scale));

        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid());
        // Takes board units and scales them to pixels, so one set of positions serves every case.
        const auto at = [&] (float x, float y) { return image.getPixelAt (juce::roundToInt (x * c.scale), juce::roundToInt (y * c.scale)); };

        // White keys are 1212 / 36 wide from x 14: G4 (79) is the 26th, G5 (91) the 33rd; both low on the key.
        const float keyWidth = 1212.0f / 36.0f;
        // G4 lies within both ranges and must be bright in each case, which shows that the keys
        // were painted before G5 is judged.
        EXPECT_GT (at (14.0f + 25.5f * keyWidth, 578.0f).getBrightness(), 0.9f) << args.joinIntoString (" ");
        const auto g5 = at (14.0f + 32.5f * keyWidth, 578.0f).getBrightness();
        EXPECT_EQ (g5 > 0.9f, c.fullRange) << args.joinIntoString (" ") << ": " << g5;

        // The split marker at the default split C2, the 8th white key's left edge. The marker is a
        // thin line, so at a fractional scale it may land a pixel either side of the exact position.
        juce::Colour marker;
        // Keeps the pixel whose red exceeds its blue the most among five around the expected
        // place, 14 + 7 x 33.67 = 249.7 at scale 1. The marker starts as transparent black, so if
        // none leans towards orange the red check below fails.
        for (int dx = -2; dx <= 2; ++dx)
        {
            const auto px = image.getPixelAt (juce::roundToInt ((14.0f + 7.0f * keyWidth) * c.scale) + dx,
                                              juce::roundToInt (447.0f * c.scale));
            if (px.getRed() - px.getBlue() > marker.getRed() - marker.getBlue())
                marker = px;
        }
        EXPECT_GT (marker.getRed(), 200) << args.joinIntoString (" ");
        EXPECT_LT (marker.getBlue(), 80);
    }
}
