/*
 * Tests the plug-in at two levels. The first group builds a processor in this process and calls it
 * as a host would, checking texts, layouts, bypass, programs, state and memory use. The second
 * runs the built bundle through Plughost, a separate command whose exit code, JSON, XML or picture
 * is then examined, so it also covers loading and the VST3 wrapper. Where a call must change
 * nothing, the saved state is taken before and after and compared.
 */
#include "plugins/gattery/processor/GatteryProcessor.h"

#include "shared/testing/AllocationCounter.h"
#include "shared/testing/Plughost.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

using tolvane::testing::Plughost;

namespace
{
juce::AudioBuffer<float> noise (int channels, int samples)
{
    juce::AudioBuffer<float> b (channels, samples);
    juce::Random r (11);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, r.nextFloat() - 0.5f);
    return b;
}

// Holds both the parameter values and the preset name, so two equal blocks mean that neither has
// changed.
juce::MemoryBlock stateOf (GatteryProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation (m);
    return m;
}
} // namespace

TEST (GatteryProcessor, ValueTexts)
{
    struct Case { const char* id; float value; const char* text; };
    // The minus 12 text is split into two literals because a hex escape takes in every hex digit
    // that follows: unsplit, the "12" would become part of "\x92". Rate 0.5 gives 2 Hz, the
    // geometric middle of 0.2 and 20 Hz.
    const Case cases[] = {
        { "volume", 0.5f, "0.0 dB" }, { "volume", 0.0f, "\xe2\x88\x92\xe2\x88\x9e dB" },
        { "volume", 1.0f, "+12.0 dB" }, { "volume", 0.25f, "\xe2\x88\x92" "12.0 dB" },
        { "damp", 0.0f, "50 ms" }, { "damp", 1.0f, "1.00 s" },
        { "rate", 0.0f, "0.20 Hz" }, { "rate", 0.5f, "2.0 Hz" }, { "rate", 1.0f, "20 Hz" },
        { "depth", 1.0f, "100 %" }, { "lpg", 0.333f, "33 %" },
    };
    GatteryProcessor p;
    for (auto& c : cases)
    {
        EXPECT_EQ (GatteryProcessor::formatParameterValue (c.id, c.value), juce::String::fromUTF8 (c.text)) << c.id << " " << c.value;
        // The same text is asked for through the parameter, which shows that each one was given
        // the formatter with its own id.
        EXPECT_EQ (p.parameters.getParameter (c.id)->getText (c.value, 0), juce::String::fromUTF8 (c.text)) << c.id;
    }
}

TEST (GatteryProcessor, LayoutsAndSilenceBeforePrepare)
{
    GatteryProcessor p;
    using Set = juce::AudioChannelSet;
    // Pairs of input and output. Mono is refused on either side, and a missing input is fine while
    // a missing output under a stereo input is not.
    struct Case { Set in, out; bool ok; };
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true }, { Set::disabled(), Set::stereo(), true },
        { Set::disabled(), Set::disabled(), true }, { Set::mono(), Set::stereo(), false },
        { Set::mono(), Set::mono(), false }, { Set::stereo(), Set::disabled(), false },
    };
    for (auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.ok) << c.in.getDescription() << " > " << c.out.getDescription();
    }

    auto b = noise (2, 256);
    juce::MidiBuffer midi;
    // prepareToPlay has not been called, so the noise must come out as silence instead of reaching
    // an unprepared engine.
    p.processBlock (b, midi);
    EXPECT_EQ (b.getMagnitude (0, 256), 0.0f);
}

TEST (GatteryProcessor, BypassPassesTheInputOrSilence)
{
    GatteryProcessor p;
    p.prepareToPlay (48000.0, 256);
    auto input = noise (2, 256);
    auto b = input;
    juce::MidiBuffer midi;
    p.processBlockBypassed (b, midi);
    // Compared byte for byte: bypass may not alter a sample even by rounding.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (0, std::memcmp (b.getReadPointer (ch), input.getReadPointer (ch), 256 * sizeof (float)));

    juce::AudioProcessor::BusesLayout noInput;
    noInput.inputBuses.add (juce::AudioChannelSet::disabled());
    noInput.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (p.setBusesLayout (noInput));
    // The buffer still holds the noise from the first half, so a zero magnitude proves that bypass
    // cleared it when there is no input to pass on.
    p.processBlockBypassed (b, midi);
    EXPECT_EQ (b.getMagnitude (0, 256), 0.0f);
}

TEST (GatteryProcessor, ProgramsOutOfRangeChangeNothing)
{
    GatteryProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 10);
    EXPECT_EQ (p.getProgramName (9), "Hiss and Breath");
    EXPECT_EQ (p.getProgramName (10), "");
    p.setCurrentProgram (3);
    // Taken with program 3 loaded, so that a wrong pick falling back to the first program would
    // show up.
    auto before = stateOf (p);
    // 10 is the first index past the end and -1 the first below the start.
    p.setCurrentProgram (10);
    p.setCurrentProgram (-1);
    EXPECT_EQ (before, stateOf (p));
    EXPECT_EQ (p.getCurrentProgram(), 3);
    // Shows that the valid pick really moved the parameters, and not just the name.
    EXPECT_FLOAT_EQ (p.parameters.getParameter ("rate")->getValue(), 0.7f);
}

TEST (GatteryProcessor, StateRestoresNamesAndRefusesWhatIsNotOurs)
{
    GatteryProcessor p;
    // The name is written with an ampersand, while program 9 is listed as "Hiss and Breath"; both
    // spellings must lead to index 9. The ampersand also has to survive being escaped in XML.
    p.stateProperties.set ("presetName", "Hiss & Breath");
    p.parameters.getParameter ("damp")->setValueNotifyingHost (0.9f);
    auto saved = stateOf (p);

    GatteryProcessor q;
    q.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (q.getCurrentProgram(), 9);
    // The restored name only identifies the program. The values come from the state itself, so the
    // edited damp must return as 0.9.
    EXPECT_FLOAT_EQ (q.parameters.getParameter ("damp")->getValue(), 0.9f);

    auto before = stateOf (q);
    // These bytes are no state of any kind. The length of 18 leaves out the terminating zero.
    juce::MemoryBlock garbage ("not a state at all", 18);
    q.setStateInformation (garbage.getData(), (int) garbage.getSize());
    juce::MemoryBlock foreign;
    // Well-formed in JUCE's binary format but with another root tag, so it has to be refused for
    // its tag and not for being unreadable.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("Korvalen"), foreign);
    q.setStateInformation (foreign.getData(), (int) foreign.getSize());
    EXPECT_EQ (before, stateOf (q));

    // The root tag is right and the XML is valid, so this state is accepted as a whole; just the
    // two numbers in it are unusable.
    auto xml = juce::parseXML ("<Gattery presetName=\"x\"><PARAM id=\"damp\" value=\"nan\"/><PARAM id=\"mix\" value=\"inf\"/></Gattery>");
    juce::MemoryBlock withNaN;
    juce::AudioProcessor::copyXmlToBinary (*xml, withNaN);
    q.setStateInformation (withNaN.getData(), (int) withNaN.getSize());
    EXPECT_FLOAT_EQ (q.parameters.getParameter ("damp")->getValue(), 0.9f) << "an unreadable number keeps the value";
    EXPECT_FLOAT_EQ (q.parameters.getParameter ("mix")->getValue(), 1.0f);
    // The name is taken over even though both values were passed over.
    EXPECT_EQ (q.presetManager.getPresetName(), "x");
}

TEST (GatteryProcessor, TheAudioThreadNeverAllocates)
{
    GatteryProcessor p;
    p.prepareToPlay (48000.0, 512);
    auto source = noise (2, 4096);
    juce::MidiBuffer midi;
    std::int64_t allocations = 0;

    for (int program = 0; program < p.getNumPrograms(); ++program)
    {
        p.setCurrentProgram (program);
        // The sizes run from a single sample to 4096, eight times the block length announced to
        // prepareToPlay, so an oversized block may not make a buffer grow.
        for (int size : { 1, 64, 512, 4096 })
        {
            juce::AudioBuffer<float> b (source.getArrayOfWritePointers(), 2, size);
            // Counting starts after the program change and the buffer are done, so that only the
            // processing calls are measured. The buffer refers to the source's memory, so each
            // call works on the previous output, which does not matter here.
            tolvane::testing::AllocationCounter counter;
            for (int i = 0; i < 4; ++i)
            {
                p.processBlock (b, midi);
                p.processBlockBypassed (b, midi);
            }
            allocations += counter.count();
        }
    }
    {
        juce::AudioBuffer<float> b (source.getArrayOfWritePointers(), 2, 4096);
        tolvane::testing::AllocationCounter counter;
        // 130 blocks of 4096 samples are about 11 seconds, or some 1109 display entries, enough to
        // fill the ring by themselves. This covers pushing into a full ring as well.
        for (int i = 0; i < 130; ++i)
            p.processBlock (b, midi);
        allocations += counter.count();
    }
    EXPECT_EQ (p.getDisplayFifo().getNumReady(), gtry::dsp::DisplayFifo::capacity - 1) << "the ring filled up with no reader";
    EXPECT_EQ (allocations, 0);
}

TEST (GatteryModule, LoadsInAHostWithItsIdentityAndPrograms)
{
    auto r = Plughost::run ({ "info", tolvane::testing::bundlePath ("Gattery") });
    // The run must succeed before its output is parsed; on failure the error text is shown
    // instead.
    ASSERT_EQ (r.exitCode, 0) << r.err;
    auto info = tolvane::testing::parseJson (r.out);

    EXPECT_EQ (info["name"].toString(), "Gattery");
    EXPECT_EQ (info["vendor"].toString(), "Tolvane");
    EXPECT_EQ (info["version"].toString(), "1.1.0");
    EXPECT_EQ (info["category"].toString(), "Fx");
    EXPECT_EQ ((int) info["latencySamples"], 0);
    EXPECT_DOUBLE_EQ ((double) info["tailSeconds"], 0.5);
    EXPECT_FALSE ((bool) info["acceptsMidi"]);
    EXPECT_TRUE ((bool) info["layouts"]["stereo>stereo"]);
    EXPECT_FALSE ((bool) info["layouts"]["mono>stereo"]);
    EXPECT_FALSE ((bool) info["layouts"]["mono>mono"]);

    auto* params = info["parameters"].getArray();
    ASSERT_NE (params, nullptr);
    // Six parameters are the plug-in's own. JUCE's VST3 wrapper adds one for bypass and one for
    // the program, and the loop below expects the plug-in's own to come first, in layout order.
    ASSERT_EQ (params->size(), 8);
    const char* names[] = { "Rate", "Damp", "Depth", "LPG", "Mix", "Volume" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ ((*params)[i]["name"].toString(), names[i]);
    EXPECT_EQ ((*params)[5]["defaultText"].toString(), "0.0 dB");

    auto* programs = info["programs"].getArray();
    ASSERT_NE (programs, nullptr);
    ASSERT_EQ (programs->size(), 10);
    EXPECT_EQ ((*programs)[0].toString(), "Tape Stop");
    EXPECT_EQ ((*programs)[9].toString(), "Hiss and Breath");
    EXPECT_EQ ((int) info["currentProgram"], 0);
}

TEST (GatteryModule, StateRoundTripsAndRefusesGarbage)
{
    auto bundle = tolvane::testing::bundlePath ("Gattery");
    // Factory presets carry no volume, so setting it on top of program 6 makes the state differ
    // from the bare preset.
    auto r = Plughost::run ({ "state", bundle, "roundtrip", "--program", "6", "--set", "volume=0.3" });
    ASSERT_EQ (r.exitCode, 0) << r.out << r.err;

    auto garbage = tolvane::testing::scratchFolder ("gattery").getChildFile ("garbage.bin");
    // The text begins with the four bytes that JUCE puts in front of its binary XML, so it gets
    // past that first check and must be refused further on.
    garbage.replaceWithText ("VC2!garbage");
    auto load = Plughost::run ({ "state", bundle, "load", garbage.getFullPathName() });
    // Refusing the data is not an error for the host: the command still ends normally and reports
    // that nothing changed.
    ASSERT_EQ (load.exitCode, 0) << load.err;
    EXPECT_FALSE ((bool) tolvane::testing::parseJson (load.out)["changed"]);

    auto xml = Plughost::run ({ "state", bundle, "xml", "--program", "9" });
    ASSERT_EQ (xml.exitCode, 0);
    EXPECT_TRUE (xml.out.contains ("<Gattery")) << xml.out;
    EXPECT_TRUE (xml.out.contains ("presetName=\"Hiss and Breath\"")) << xml.out;
}

// A project that holds a user preset: the host never holds a "Program" value below 0.
TEST (GatteryModule, AStateOfAUserPresetTellsTheHostAProgram)
{
    // The lambda edits the saved state, giving it a preset name that stands for a user preset, so
    // no program index belongs to it.
    tolvane::testing::expectAStateOfNoProgramTellsTheHostAProgram ("Gattery", 3, [] (juce::XmlElement& state)
                                                                   { state.setAttribute ("presetName", "Mine"); });
}

TEST (GatteryModule, EditorOpensInAHostWindow)
{
    auto png = tolvane::testing::scratchFolder ("gattery").getChildFile ("editor.png");
    auto r = Plughost::run ({ "snapshot", tolvane::testing::bundlePath ("Gattery"), png.getFullPathName(), "--settle", "5000" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    auto image = juce::ImageFileFormat::loadFrom (png);
    // A window that failed to draw would leave no readable picture. Only a minimum size is asked
    // for, so changes to the look do not break the test.
    ASSERT_TRUE (image.isValid());
    EXPECT_GT (image.getWidth(), 100);
    EXPECT_GT (image.getHeight(), 100);
}
