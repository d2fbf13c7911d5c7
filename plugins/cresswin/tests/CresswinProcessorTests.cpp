/*
 * Checks the plug-in as a host meets it: parameter texts, bus layouts, block processing, saved
 * state and finally the built bundle, loaded through Plughost. The other tests call a
 * CresswinProcessor directly, those that process audio with seeded noise. Processing overwrites
 * the buffer, so a test that needs its input again has to make it again. A fake play head supplies
 * tempo and position for the allocation test, which moves it along by hand.
 */
#include "plugins/cresswin/processor/CresswinProcessor.h"
#include "plugins/cresswin/tests/ProcessorTestSupport.h"

#include "shared/testing/AllocationCounter.h"
#include "shared/testing/Plughost.h"

#include <gtest/gtest.h>

using tolvane::testing::Plughost;

namespace
{
class FakePlayHead : public juce::AudioPlayHead
{
public:
    // The bar start is the last multiple of four quarter notes, so a ppq of 5.5 gives 4.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (playing);
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        return info;
    }

    double ppq = 0.0;
    bool playing = true;
};

// Values lie between -level and level. The fixed seed gives the same noise for the same size, and
// channels are filled one after the other, so they differ.
juce::AudioBuffer<float> noiseBuffer (int channels, int samples, float level = 0.5f)
{
    juce::AudioBuffer<float> b (channels, samples);
    juce::Random r (5);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, (r.nextFloat() - 0.5f) * 2.0f * level);
    return b;
}

juce::MemoryBlock stateOf (CresswinProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation (m);
    return m;
}
} // namespace

TEST (CresswinProcessor, ValueTexts)
{
    struct Case { const char* id; float plain; const char* text; };
    // The cases take the points where a text changes form: decimals shrink as the value grows
    // (2.79 ms, 80.0 ms), a gain of zero has no finite decibel value, and the signed controls drop
    // their sign or word at 0.
    const Case cases[] = {
        { "manual", 0.0f, "0.60 ms" }, { "manual", 0.35f, "2.79 ms" }, { "manual", 1.0f, "80.0 ms" },
        { "rate", 0.0f, "0.04 Hz" }, { "rate", 1.0f, "80.0 Hz" },
        { "inputGain", 0.5f, "0.0 dB" }, { "inputGain", 1.0f, "9.6 dB" }, { "inputGain", 0.0f, "-inf dB" },
        { "action", 0.85f, "Yang 85" }, { "action", -0.5f, "Yin 50" }, { "action", 0.0f, "0" },
        { "regenTrim", 0.25f, "+25" }, { "regenTrim", -0.4f, "-40" }, { "regenTrim", 0.0f, "0" },
        { "echoTime", 330.0f, "330 ms" }, { "echoRepeats", 0.95f, "95 %" }, { "trig", 2.0f, "Bar" },
        { "output", 1.0f, "Stereo" },
    };
    CresswinProcessor p;
    for (auto& c : cases)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.parameters.getParameter (c.id));
        ASSERT_NE (param, nullptr) << c.id;
        // The text is made from the 0 to 1 value, so the plain value is converted first and the
        // range mapping is tested along with the wording.
        EXPECT_EQ (param->getText (param->convertTo0to1 (c.plain), 0), c.text) << c.id << " " << c.plain;
    }
}

TEST (CresswinProcessor, AcceptsMonoOrStereoWithNoFewerOutputs)
{
    CresswinProcessor p;
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool ok; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true }, { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), true }, { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false }, { Set::stereo(), Set::disabled(), false },
    };
    for (auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.ok) << c.in.getDescription() << " > " << c.out.getDescription();
    }
}

TEST (CresswinProcessor, EveryProgramStaysBelowTheLimiterCeiling)
{
    for (int program = 0; program < 16; ++program)
    {
        // A new processor each time keeps the echoes of one program out of the next one's peak.
        CresswinProcessor p;
        p.setCurrentProgram (program);
        setPlain (p, "inputGain", 1.0f);
        p.prepareToPlay (48000.0, 512);
        juce::MidiBuffer midi;
        float peak = 0.0f;
        // 200 blocks are 102400 samples, a little over two seconds in which feedback can build up.
        for (int b = 0; b < 200; ++b)
        {
            auto buffer = noiseBuffer (2, 512, 1.0f);
            p.processBlock (buffer, midi);
            peak = std::max (peak, buffer.getMagnitude (0, 512));
        }
        EXPECT_LE (peak, 0.944f + 1.0e-6f) << p.getProgramName (program);
    }
}

TEST (CresswinProcessor, MonoOutputWritesOnlyChannelZero)
{
    CresswinProcessor p;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // Set before prepareToPlay, so that the processor is prepared for the mono layout.
    ASSERT_TRUE (p.setBusesLayout (mono));
    setPlain (p, "output", 1.0f);
    p.prepareToPlay (48000.0, 512);

    // There is no second channel to write to, although output asks for stereo.
    juce::AudioBuffer<float> buffer (1, 512);
    auto input = noiseBuffer (1, 512);
    buffer.makeCopyOf (input);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f) << "stereo is ignored on a mono bus, so the sum reaches channel 0";
}

TEST (CresswinProcessor, BeforePrepareAndAtZeroHertz)
{
    CresswinProcessor p;
    auto buffer = noiseBuffer (2, 256);
    juce::MidiBuffer midi;
    // Unprepared, the processor returns silence and does not pass the input on.
    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);

    // Dividing by a rate of zero would give infinities or NaN, so each sample is checked. The
    // first call left silence in the buffer, hence the fresh noise.
    p.prepareToPlay (0.0, 256);
    buffer = noiseBuffer (2, 256);
    p.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
}

TEST (CresswinProcessor, StateRecallsTheProgramByName)
{
    CresswinProcessor p;
    p.setCurrentProgram (5);
    setPlain (p, "inputGain", 0.7f);
    auto saved = stateOf (p);

    CresswinProcessor q;
    q.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (q.getCurrentProgram(), 5);
    EXPECT_EQ (q.presetManager.getPresetName(), "Chorus");

    auto before = stateOf (q);
    // JUCE's binary XML starts with the bytes VC2!, so this block gets past that first check and
    // has to fail on what follows. The foreign block is well-formed XML with another root tag.
    // Neither may change the state.
    juce::MemoryBlock garbage ("VC2!nonsense", 12);
    q.setStateInformation (garbage.getData(), (int) garbage.getSize());
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("Gattery"), foreign);
    q.setStateInformation (foreign.getData(), (int) foreign.getSize());
    EXPECT_EQ (before, stateOf (q));

    // With a user file of that name in place, the same saved state gives -1: the name is looked up
    // again on restore, and the user preset comes before the factory one.
    auto file = q.presetManager.getUserPresetFile ("Chorus");
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<CresswinPreset/>");
    q.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (q.getCurrentProgram(), -1);
}

TEST (CresswinProcessor, TheAudioThreadNeverAllocates)
{
    CresswinProcessor p;
    FakePlayHead head;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 512);
    auto source = noiseBuffer (2, 2048);
    juce::MidiBuffer midi;
    std::int64_t allocations = 0;

    for (int program : { 0, 13, 14, 15, 8 })
    {
        p.setCurrentProgram (program);
        for (float loop : { 0.0f, 1.0f })
        {
            // Set after the program change, which brings its own loop value.
            setPlain (p, "loop", loop);
            setPlain (p, "trig", 1.0f);
            // 2048 is four times the block size given to prepareToPlay, so blocks larger than
            // announced are covered too.
            for (int size : { 1, 100, 512, 2048 })
            {
                // Points into source and owns no samples, so each call processes the output of the
                // one before.
                juce::AudioBuffer<float> b (source.getArrayOfWritePointers(), 2, size);
                // Created after the parameters and the buffer are set up, so that only processing
                // and reset are measured.
                tolvane::testing::AllocationCounter counter;
                for (int i = 0; i < 8; ++i)
                {
                    p.processBlock (b, midi);
                    // At 120 bpm and 48 kHz a quarter note is 24000 samples. One pass over the
                    // four sizes moves 8 * 2661 = 21288 samples, so the ten passes cross several
                    // beats with trig on.
                    head.ppq += size / 24000.0;
                }
                p.reset();
                p.processBlock (b, midi);
                allocations += counter.count();
            }
        }
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (p.hostPlaying.load());
}

TEST (CresswinModule, LoadsInAHost)
{
    auto bundle = tolvane::testing::bundlePath ("Cresswin");
    auto r = Plughost::run ({ "info", bundle });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    auto info = tolvane::testing::parseJson (r.out);

    EXPECT_EQ (info["name"].toString(), "Cresswin");
    EXPECT_EQ (info["vendor"].toString(), "Tolvane");
    EXPECT_EQ (info["version"].toString(), "1.1.0");
    EXPECT_EQ (info["category"].toString(), "Fx|Modulation");
    EXPECT_EQ ((int) info["latencySamples"], 0);
    EXPECT_DOUBLE_EQ ((double) info["tailSeconds"], 3.0);
    EXPECT_FALSE ((bool) info["acceptsMidi"]);
    for (auto* layout : { "mono>mono", "mono>stereo", "stereo>stereo" })
        EXPECT_TRUE ((bool) info["layouts"][layout]) << layout;
    EXPECT_FALSE ((bool) info["layouts"]["stereo>mono"]);

    // Points into info and is null if the entry is no array, so the check comes before the
    // indexing.
    auto* params = info["parameters"].getArray();
    ASSERT_NE (params, nullptr);
    EXPECT_EQ (params->size(), 20);
    EXPECT_EQ ((*params)[0]["name"].toString(), "Input Gain");
    EXPECT_EQ ((*params)[17]["name"].toString(), "Regen Trim");
    // Hosts tie automation to this id, so it has to stay the same for an existing parameter.
    EXPECT_EQ ((*params)[0]["id"].toString(), tolvane::testing::vst3ParameterId ("inputGain"));

    auto* programs = info["programs"].getArray();
    ASSERT_NE (programs, nullptr);
    ASSERT_EQ (programs->size(), 16);
    EXPECT_EQ ((*programs)[0].toString(), "Init");
    EXPECT_EQ ((*programs)[15].toString(), "Self Oscillation");

    auto round = Plughost::run ({ "state", bundle, "roundtrip", "--program", "13", "--set", "inputGain=0.7" });
    EXPECT_EQ (round.exitCode, 0) << round.out << round.err;

    auto garbage = tolvane::testing::scratchFolder ("cresswin").getChildFile ("garbage.bin");
    // The escape ends before the g, which is no hex digit, so a byte 0x10 follows the VC2! mark.
    // The host must still exit with 0 and report no change.
    garbage.replaceWithText ("VC2!\x10garbage");
    auto load = Plughost::run ({ "state", bundle, "load", garbage.getFullPathName() });
    ASSERT_EQ (load.exitCode, 0) << load.err;
    EXPECT_FALSE ((bool) tolvane::testing::parseJson (load.out)["changed"]);
}
