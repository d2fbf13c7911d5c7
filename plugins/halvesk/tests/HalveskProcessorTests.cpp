/*
 * Tests the processor directly, with no host: parameters, programs, layouts, Easy and Pro mode,
 * state, preset files, random sounds and the audio path. The audio tests choose a program and
 * layout first, then call prepareToPlay, then push one block through run and look at the samples.
 * That order matters, because the decks take their starting settings when they are prepared. The
 * preset tests write real files to the user preset folder.
 */
#include "plugins/halvesk/processor/HalveskPresets.h"
#include "plugins/halvesk/processor/HalveskProcessor.h"
#include "shared/testing/AllocationCounter.h"
#include "shared/testing/CutPresetFiles.h"

#include <gtest/gtest.h>

namespace
{
constexpr int initProgram = 13; // "Pro: Init (A clean, B off)"

// Gives the plain value, such as 18 for 18 ms, not the normalised one. The id must exist, since a
// null lookup is dereferenced.
float valueOf (HalveskProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// Takes the buffer by value, because processBlock overwrites it in place; the caller's input stays
// as it was and the result is returned.
juce::AudioBuffer<float> run (HalveskProcessor& p, juce::AudioBuffer<float> buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    return buffer;
}

bool setLayout (HalveskProcessor& p, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return p.setBusesLayout (layout);
}
} // namespace

TEST (HalveskParameters, ThirtyFiveInOrderWithTheirDefaults)
{
    HalveskProcessor p;
    const auto& params = p.getParameters();
    // The processor's own count; the hosted plugin reports two more, added by the JUCE wrapper.
    ASSERT_EQ (params.size(), 35);
    EXPECT_EQ (params[0]->getName (100), "A Delay");
    EXPECT_EQ (params[13]->getName (100), "B Delay");
    EXPECT_EQ (params[26]->getName (100), "Mode");
    EXPECT_EQ (params[33]->getName (100), "Stereo Spread");
    EXPECT_EQ (params[34]->getName (100), "Output");

    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getPresetName(), "Classic ADT");
    EXPECT_EQ (valueOf (p, "mode"), 0.0f);
    EXPECT_EQ (valueOf (p, "a_delay"), 0.0f);
    // Values that go through the normalised range can come back with the last bits changed, hence
    // the small tolerance.
    EXPECT_NEAR (valueOf (p, "b_delay"), 18.0f, 1.0e-4f);
    EXPECT_EQ (valueOf (p, "a_pan"), 0.0f);
    EXPECT_EQ (valueOf (p, "b_pan"), 0.0f);
    EXPECT_NEAR (valueOf (p, "a_rate"), 0.5f, 1.0e-4f);
    // Checks that there is no parameter with this id; the lookup returns null for an unknown one.
    EXPECT_EQ (p.parameters.getParameter ("offset"), nullptr);

    // Halvesk's wow trim steps by 0.1, its rate trim is continuous.
    p.setParameterValue ("wow_trim", 12.34f);
    EXPECT_NEAR (valueOf (p, "wow_trim"), 12.3f, 1.0e-4f);
    p.setParameterValue ("rate_trim", 0.1234f);
    EXPECT_NEAR (valueOf (p, "rate_trim"), 0.1234f, 1.0e-4f);
}

TEST (HalveskPrograms, FourteenAndTapePhasingResetsTheRest)
{
    HalveskProcessor p;
    ASSERT_EQ (p.getNumPrograms(), 14);
    EXPECT_EQ (p.getProgramName (13), "Pro: Init (A clean, B off)");
    // Moved away from its default first, so the 0 expected below shows that choosing a program
    // resets it.
    p.setParameterValue ("a_delay", 50.0f);
    p.setCurrentProgram (3);
    EXPECT_EQ (valueOf (p, "b_invert"), 1.0f);
    EXPECT_NEAR (valueOf (p, "varispeed"), 1.0f, 1.0e-4f);
    EXPECT_EQ (valueOf (p, "a_delay"), 0.0f);
    EXPECT_EQ (valueOf (p, "b_drive"), 0.0f);

    p.setCurrentProgram (initProgram);
    EXPECT_EQ (valueOf (p, "b_mute"), 1.0f);
    EXPECT_EQ (valueOf (p, "a_level"), 0.0f);
}

TEST (HalveskProcessor, InitProgramPassesAnImpulseAtSampleTwentyThreeOnEveryLayout)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        Set in, out;
    };
    const Case cases[] = { { "stereo", Set::stereo(), Set::stereo() }, { "mono to stereo", Set::mono(), Set::stereo() },
                           { "mono to mono", Set::mono(), Set::mono() } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HalveskProcessor p;
        // Chosen before prepareToPlay, so the decks start out in this program and have no earlier
        // sound to fade out.
        p.setCurrentProgram (initProgram);
        ASSERT_TRUE (setLayout (p, c.in, c.out));
        p.prepareToPlay (48000.0, 256);
        const int channels = c.out.size();
        // Sized by the output, since input and output share the buffer; mono to stereo needs two
        // channels for one input.
        juce::AudioBuffer<float> in (channels, 256);
        in.clear();
        // Only real input channels get the impulse. In the mono to stereo case the second channel
        // goes in silent, so its output has to come from the first.
        for (int ch = 0; ch < c.in.size(); ++ch)
            in.setSample (ch, 5, 1.0f);
        const auto out = run (p, in);
        // The impulse goes in at sample 5 and comes out 23 later, at 28, at exactly full level and
        // with silence everywhere else.
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (out.getSample (ch, i), i == 28 ? 1.0f : 0.0f) << "channel " << ch << " sample " << i;
    }
}

TEST (HalveskProcessor, MonoOutputTakesTheGainAndIgnoresPans)
{
    HalveskProcessor p;
    p.setCurrentProgram (initProgram);
    // A hard pan would change the level if it were applied, so the plain gain expected below shows
    // that it is not.
    p.setParameterValue ("a_pan", -100.0f);
    p.setParameterValue ("output", -6.0f);
    ASSERT_TRUE (setLayout (p, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));
    p.prepareToPlay (48000.0, 128);
    juce::AudioBuffer<float> in (1, 128);
    in.clear();
    in.setSample (0, 0, 1.0f);
    const auto out = run (p, in);
    // -6 dB is 10^(-6/20), about 0.501187, and it applies in full from the first impulse.
    EXPECT_NEAR (out.getSample (0, 23), 0.501187f, 1.0e-5f);
}

TEST (HalveskProcessor, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        Set in, out;
        bool supported;
    };
    const Case cases[] = {
        { "mono to stereo", Set::mono(), Set::stereo(), true }, { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "mono to mono", Set::mono(), Set::mono(), true },     { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "no input", Set::disabled(), Set::stereo(), false },
    };
    // The check only asks about a layout and does not apply it, so one processor serves all the
    // cases.
    HalveskProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.supported) << c.name;
    }
}

// A new processor starts in Easy mode, so deck B's own 90 ms gives way to the varispeed of 25
// while deck A keeps its 7.
TEST (HalveskEasyMode, OnlyDeckBFollowsTheMacro)
{
    HalveskProcessor p;
    p.setParameterValue ("a_delay", 7.0f);
    p.setParameterValue ("b_delay", 90.0f);
    p.setParameterValue ("varispeed", 25.0f);
    p.setParameterValue ("spread", 40.0f);
    const auto a = p.getDeckSettings (p.deckAParams, 0.4f);
    const auto b = p.getDeckSettings (p.deckBParams, 0.4f);
    EXPECT_NEAR (a.delayMs, 7.0f, 1.0e-4f);
    EXPECT_NEAR (b.delayMs, 25.0f, 1.0e-4f);
    EXPECT_EQ (a.spread, 0.4f);

    // Full movement makes m 1, so the rate is 1.3 + 0.2 = 1.5 Hz, and wow and flutter reach their
    // full 50 and 35.
    const auto macro = computeSingleDeckMacro (20.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR (macro.depthMs, 20.0f, 1.0e-4f);
    EXPECT_NEAR (macro.rateHz, 1.5f, 1.0e-4f);
    EXPECT_NEAR (macro.wow, 50.0f, 1.0e-4f);
    EXPECT_NEAR (macro.flutter, 35.0f, 1.0e-4f);
    // Movement 40 gives a wow of 20; adding 12.34 makes 32.34, rounded to 32.3. Flutter is 14 -
    // 100, held at 0.
    const auto trimmed = computeSingleDeckMacro (18.0f, 40.0f, 0.0f, 0.0f, 12.34f, -100.0f);
    EXPECT_NEAR (trimmed.wow, 32.3f, 1.0e-4f);
    EXPECT_EQ (trimmed.flutter, 0.0f);
}

TEST (HalveskEasyMode, SwitchesCarryTheSoundOverAndLeaveDeckAAlone)
{
    HalveskProcessor p;
    // This program is in Pro mode, so the first switch does its work instead of returning early.
    p.setCurrentProgram (6); // "Pro: Classic Double"
    p.setParameterValue ("a_delay", 3.0f);
    const char* ids[] = { "b_delay", "b_rate", "b_depth", "b_wow", "b_flutter" };
    std::map<juce::String, float> before;
    for (auto* id : ids)
        before[id] = valueOf (p, id);

    p.switchToEasyMode();
    EXPECT_EQ (valueOf (p, "mode"), 0.0f);
    p.switchToProMode();
    EXPECT_EQ (valueOf (p, "mode"), 1.0f);
    // Wow and flutter are rounded to steps of 0.1, which can move a value by up to 0.05; the rest
    // of the tolerance is for float error. The round trip also needs a delay of 40 ms or less, the
    // most Easy mode can hold.
    for (auto* id : ids)
        EXPECT_NEAR (valueOf (p, id), before[id], 0.051f) << id;
    EXPECT_NEAR (valueOf (p, "a_delay"), 3.0f, 1.0e-4f);
}

TEST (HalveskState, RoundTripAndRefusalOfWendrickChunksAndPresets)
{
    HalveskProcessor a;
    a.setCurrentProgram (9);
    a.setParameterValue ("spread", 12.3f);
    juce::MemoryBlock block;
    a.getStateInformation (block);
    // The state chunk is XML in JUCE's binary wrapper, so it can be unpacked, edited and packed
    // again below.
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "HalveskState");
    EXPECT_EQ (xml->getNumChildElements(), 35);

    HalveskProcessor b;
    b.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (b.getCurrentProgram(), 9);
    EXPECT_EQ (b.getPresetName(), "Pro: Psychedelic Split");
    EXPECT_NEAR (valueOf (b, "spread"), 12.3f, 1.0e-4f);

    // Only the tag and the program number change, so the chunk is otherwise one Halvesk would
    // accept. If it were taken, the program would read 2 and the spread 12.3 instead of both
    // staying at 0.
    xml->setTagName ("WendrickState");
    xml->setAttribute ("program", 2);
    juce::MemoryBlock wendrick;
    juce::AudioProcessor::copyXmlToBinary (*xml, wendrick);
    HalveskProcessor c;
    c.setStateInformation (wendrick.getData(), (int) wendrick.getSize());
    EXPECT_EQ (c.getCurrentProgram(), 0);
    EXPECT_EQ (valueOf (c, "spread"), 0.0f);

    auto folder = getUserPresetFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // The folder and the extension are right, so the refusal has to come from the file's content.
    const auto foreign = folder.getChildFile ("w.hlvpreset");
    foreign.replaceWithText ("<WendrickPreset><Param id=\"spread\" value=\"50\"/></WendrickPreset>");
    EXPECT_FALSE (c.loadPresetFile (foreign));
    EXPECT_EQ (valueOf (c, "spread"), 0.0f);
}

TEST (HalveskPresetFiles, SaveListLoadInItsOwnFolder)
{
    HalveskProcessor p;
    p.setParameterValue ("b_delay", 42.0f);
    const auto file = p.savePresetFile ("Take 10");
    p.savePresetFile ("take 2");
    ASSERT_NE (file, juce::File());
    EXPECT_EQ (file.getFileName(), "Take 10.hlvpreset");
    EXPECT_TRUE (file.getFullPathName().contains ("/Tolvane/Halvesk/Presets/"));
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "HalveskPreset");
    EXPECT_EQ (xml->getNumChildElements(), 35);

    const auto files = getUserPresetFiles();
    // Holds only if the folder had no other presets before this test.
    ASSERT_EQ (files.size(), 2);
    // Natural order ignores case and compares numbers as numbers, so 2 comes before 10. A plain
    // character sort would put "Take 10" first.
    EXPECT_EQ (files[0].getFileNameWithoutExtension(), "take 2");

    // A second processor does the loading, so the 42 can only have come from the file.
    HalveskProcessor q;
    ASSERT_TRUE (q.loadPresetFile (file));
    EXPECT_NEAR (valueOf (q, "b_delay"), 42.0f, 1.0e-4f);
    EXPECT_EQ (q.getPresetName(), "Take 10");
}

TEST (HalveskRandomSound, InvariantsOverManySeedsInBothModes)
{
    // A fixed seed makes every run draw the same sounds, and the trace below names the mode and
    // run that failed.
    juce::Random seeds (99);
    for (const bool easy : { true, false })
    {
        for (int run = 0; run < 200; ++run)
        {
            SCOPED_TRACE (juce::String (easy ? "Easy " : "Pro ") + juce::String (run));
            HalveskProcessor p;
            // Program 0 is in Easy mode and program 6 in Pro; randomiseSound keeps the mode it
            // finds.
            p.setCurrentProgram (easy ? 0 : 6);
            // These three are not written by randomiseSound, so they must come through unchanged.
            p.setParameterValue ("a_shape", 1.0f);
            p.setParameterValue ("a_rate", 1.7f);
            p.setParameterValue ("output", 3.0f);
            const float bLowCut = valueOf (p, "b_lowcut");
            juce::Random random (seeds.nextInt64());
            p.randomiseSound (random);

            // -1 means that no factory program is current any more.
            EXPECT_EQ (p.getCurrentProgram(), -1);
            EXPECT_EQ (p.getPresetName(), "Random");
            EXPECT_EQ (valueOf (p, "mode"), easy ? 0.0f : 1.0f);
            EXPECT_EQ (valueOf (p, "output"), 3.0f);
            EXPECT_EQ (valueOf (p, "a_shape"), 1.0f);
            EXPECT_NEAR (valueOf (p, "a_rate"), 1.7f, 1.0e-4f);
            EXPECT_EQ (valueOf (p, "a_mute"), 0.0f);
            EXPECT_EQ (valueOf (p, "b_mute"), 0.0f);
            EXPECT_LE (std::abs (valueOf (p, "a_pan")), 100.0f);
            EXPECT_LE (valueOf (p, "a_drive"), 30.0f);
            EXPECT_GE (valueOf (p, "b_level"), -8.0f);
            const float spread = valueOf (p, "spread");
            // Spread is either off or 10 + 50 * u, which lies between 10 and 60.
            EXPECT_TRUE (spread == 0.0f || (spread >= 10.0f && spread <= 60.0f)) << spread;
            if (easy)
            {
                EXPECT_LE (valueOf (p, "varispeed"), 40.0f);
                // In Easy mode the cut filters are not drawn, so deck B keeps the value read
                // before the call.
                EXPECT_EQ (valueOf (p, "b_lowcut"), bLowCut);
                EXPECT_EQ (valueOf (p, "wow_trim"), 0.0f);
            }
            else
            {
                EXPECT_EQ (valueOf (p, "a_delay"), 0.0f);
                EXPECT_EQ (valueOf (p, "a_depth"), 0.0f);
                EXPECT_EQ (valueOf (p, "a_wow"), 0.0f);
                EXPECT_EQ (valueOf (p, "a_flutter"), 0.0f);
                EXPECT_EQ (valueOf (p, "a_lowcut"), 20.0f);
                EXPECT_GE (valueOf (p, "a_highcut"), 12000.0f);
                EXPECT_LE (valueOf (p, "b_delay"), 120.0f);
                EXPECT_LE (valueOf (p, "b_rate"), 2.2f);
            }
        }
    }
}

TEST (HalveskProcessor, AudioThreadNeverAllocates)
{
    HalveskProcessor p;
    p.setPlayConfigDetails (2, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    // Allocated once up front; each block below only points into this memory.
    juce::AudioBuffer<float> storage (2, 2048);
    juce::MidiBuffer midi;
    juce::Random noise (5);
    std::int64_t allocations = 0;
    for (int program = 0; program < p.getNumPrograms(); ++program)
    {
        p.setCurrentProgram (program);
        // 2048 is four times the prepared size and so covers the slicing path, while 1 and 333
        // cover short and uneven blocks.
        for (int size : { 512, 64, 1, 333, 2048 })
        {
            juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, size);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < size; ++i)
                    block.setSample (ch, i, noise.nextFloat() - 0.5f);
            // Starts after the program change and the noise fill, so only processBlock is counted.
            tolvane::testing::AllocationCounter counter;
            p.processBlock (block, midi);
            allocations += counter.count();
        }
    }
    EXPECT_EQ (allocations, 0);
}

TEST (HalveskProcessor, SpreadDecidesWhetherAMonoSourceStaysMono)
{
    for (const float spread : { 0.0f, 40.0f })
    {
        SCOPED_TRACE (spread);
        HalveskProcessor p;
        p.setCurrentProgram (6); // "Pro: Classic Double": deck B modulated, both centred
        p.setParameterValue ("spread", spread);
        ASSERT_TRUE (setLayout (p, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()));
        p.prepareToPlay (48000.0, 4800);
        juce::AudioBuffer<float> in (2, 4800);
        juce::Random noise (8);
        // Only the first channel is filled, as the input is mono.
        for (int i = 0; i < 4800; ++i)
            in.setSample (0, i, noise.nextFloat() - 0.5f);
        const auto out = run (p, in);
        float largestDifference = 0.0f;
        for (int i = 0; i < 4800; ++i)
            largestDifference = std::max (largestDifference, std::abs (out.getSample (0, i) - out.getSample (1, i)));
        // With both decks centred and no spread, the two sides must match bit for bit. At 40 the
        // modulation has to pull them audibly apart, not just by rounding error.
        if (spread == 0.0f)
            EXPECT_EQ (largestDifference, 0.0f);
        else
            EXPECT_GT (largestDifference, 1.0e-3f);
    }
}

TEST (HalveskPresetFiles, AFileCutShortNeverLoads)
{
    HalveskProcessor p;
    p.setCurrentProgram (3);
    const auto file = p.savePresetFile ("Cut Short");
    ASSERT_NE (file, juce::File());
    // Moves to another program after saving, so a cut file that was loaded even in part would
    // change the values.
    p.setCurrentProgram (1);
    tolvane::testing::expectEveryCutOfThePresetIsRefused (
        file, [&p] (const juce::File& f) { return p.loadPresetFile (f); },
        [&p] { return tolvane::testing::parameterValuesOf (p) + p.getPresetName(); });
}
