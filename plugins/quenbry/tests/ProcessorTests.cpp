/*
 * Drives a QuenbryProcessor directly, without a host, through the fixture. The checks cover the
 * fixed parameter order and value texts, the supported bus layouts, the life of the stretch worker
 * between prepareToPlay and releaseResources, and an audio path that must not allocate. Tests that
 * prepare the processor also release it, since the worker thread runs from the first call to the
 * second.
 */
#include "plugins/quenbry/tests/QuenbryTestSupport.h"

#include "shared/testing/AllocationCounter.h"

using qnby::testing::ProcessorFixture;

TEST_F (ProcessorFixture, ParametersInTheirOrderWithDefaults)
{
    struct Case
    {
        int index;
        const char* id;
        float plainDefault;
    };
    // Samples of the order, given as index, id and default in plain units. For a choice the plain
    // value is the index of the entry: voices defaults to 0, which is shown as 1, and patienceNote
    // to 2, shown as 1/4. Inserting a parameter anywhere but at the end shifts the indices behind
    // it.
    const Case cases[] = { { 0, "mix", 40.0f }, { 1, "memory", 30.0f }, { 2, "patience", 0.5f }, { 3, "freeze", 0.0f },
                           { 4, "forget", 0.0f }, { 16, "pitchMinor", 0.0f }, { 29, "room", 4.0f }, { 31, "patienceNote", 2.0f },
                           { 32, "seed", 1.0f }, { 33, "voices", 0.0f }, { 38, "limit", 1.0f }, { 40, "presetLevel", 0.0f } };
    const auto& all = processor->getParameters();
    ASSERT_EQ (all.size(), 41);
    for (const auto& c : cases)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[c.index]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), c.id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), c.plainDefault) << c.id;
        EXPECT_FLOAT_EQ (ranged->getValue(), ranged->getDefaultValue()) << c.id;
        EXPECT_EQ (processor->findParameterIndex (c.id), c.index);
    }
    EXPECT_EQ (processor->findParameterIndex ("Mix"), -1) << "case matters";
    EXPECT_EQ (processor->parameters.state.getType().toString(), "QuenbryParams");
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getCurrentPresetName(), "Conversation");
    EXPECT_EQ (processor->getName(), "Quenbry");
    EXPECT_DOUBLE_EQ (processor->getTailLengthSeconds(), 20.0);
}

TEST_F (ProcessorFixture, ValueTextsAndSkews)
{
    struct Case
    {
        const char* id;
        float plain;
        const char* text;
    };
    // The texts depend on the size and sign of the value: patience has two decimals at 0.5 s but
    // one at 1.5 s, and gains carry a plus sign above zero but none at 0.0 dB.
    const Case cases[] = { { "patience", 0.5f, "0.50 s" }, { "patience", 1.5f, "1.5 s" }, { "inputGain", 0.0f, "0.0 dB" },
                           { "inputGain", 0.1f, "+0.1 dB" }, { "inputGain", -0.1f, "-0.1 dB" }, { "outputGain", 3.0f, "+3.0 dB" },
                           { "memory", 30.0f, "30 s" }, { "room", 4.0f, "4.0 s" }, { "mix", 40.2f, "40 %" },
                           { "voices", 0.0f, "1" }, { "patienceNote", 2.0f, "1/4" }, { "pitchMinor", 1.0f, "Minor" } };
    for (const auto& c : cases)
    {
        auto& p = parameter (c.id);
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.plain), 64), c.text) << c.id << " " << c.plain;
    }
    // JUCE's skew for a chosen centre is ln 0.5 divided by ln of the centre's place in the range.
    // 0.4307 puts the middle of the control at one fifth of the range, which for patience is 1 s,
    // as checked below. 0.3374 puts it at about 13 percent.
    EXPECT_NEAR (parameter ("patience").getNormalisableRange().skew, 0.4307, 1e-4);
    EXPECT_NEAR (parameter ("room").getNormalisableRange().skew, 0.3374, 1e-4);
    EXPECT_NEAR (parameter ("patience").convertTo0to1 (1.0f), 0.5f, 1e-4f);
    EXPECT_EQ (parameter ("mix").getLabel(), "%");
}

TEST_F (ProcessorFixture, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    // The output has to be stereo, while the input may be mono or stereo but not disabled.
    for (const auto& c : { Case { Set::stereo(), Set::stereo(), true }, Case { Set::mono(), Set::stereo(), true },
                           Case { Set::stereo(), Set::mono(), false }, Case { Set::disabled(), Set::stereo(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), c.supported) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (ProcessorFixture, WorkerRunsAfterPrepareAndStopsOnRelease)
{
    EXPECT_FALSE (processor->stretchFarm.isThreadRunning());
    processor->prepareToPlay (48000.0, 512);
    EXPECT_TRUE (processor->stretchFarm.isThreadRunning());
    // A second prepare without a release in between is allowed. It must leave the worker running,
    // the jobs idle and the memory at the new rate.
    processor->prepareToPlay (44100.0, 256);
    EXPECT_TRUE (processor->stretchFarm.isThreadRunning());
    for (int i = 0; i < qnby::dsp::StretchFarm::numJobs; ++i)
        EXPECT_EQ (processor->stretchFarm.getJob (i).kind(), qnby::dsp::StretchJob::idle);
    EXPECT_EQ (processor->memory.sampleRate.load(), 44100.0);
    processor->releaseResources();
    EXPECT_FALSE (processor->stretchFarm.isThreadRunning());
}

TEST_F (ProcessorFixture, RateZeroRunsTheEffectsAt48k)
{
    processor->prepareToPlay (0.0, 512);
    // With the fallback rate of 48000 the lengths come to 7182 samples here and 1426 for the first
    // room line. A rate of zero taken literally would make them zero.
    EXPECT_EQ (processor->halo.tankDelays[0], (int) std::lround (4453 * 48000.0 / 29761.0));
    EXPECT_EQ (processor->room.getLineLength (0), (int) std::lround (29.7 * 48.0));
    EXPECT_EQ (processor->memory.sampleRate.load(), 48000.0);
    processor->releaseResources();
}

TEST_F (ProcessorFixture, ProcessBlockWithMidiAllocatesNothing)
{
    processor->prepareToPlay (48000.0, 512);
    processor->startMidiLearn ("fog");
    juce::AudioBuffer<float> buffer (2, 1024);
    juce::MidiBuffer midi;
    // Reserved before the counter starts, because addEvent would otherwise grow the buffer and be
    // counted as an allocation.
    midi.ensureSize (4096);
    juce::Random random (3);
    {
        tolvane::testing::AllocationCounter counter;
        for (int block = 0; block < 200; ++block)
        {
            const int n = block % 5 == 4 ? 1024 : 1 + block % 512; // one larger than announced now and then
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, block % 128), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 1);
            // Refers to the samples of the large buffer without copying them, so the block length
            // can change from round to round.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
            processor->processBlock (view, midi);
            // The processor has to empty the MIDI buffer; otherwise events would pile up over the
            // 200 blocks.
            EXPECT_TRUE (midi.isEmpty());
        }
        EXPECT_EQ (counter.count(), 0);
    }
    processor->releaseResources();
}

TEST_F (ProcessorFixture, EditorOpensAndClosesWithoutTheProcessorKeepingIt)
{
    for (int i = 0; i < 2; ++i)
    {
        // createEditor hands over ownership, so the editor is destroyed at the end of each round.
        // The second round shows that the processor can open a new one afterwards.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_NE (dynamic_cast<juce::Timer*> (editor.get()), nullptr);
    }
    EXPECT_TRUE (processor->hasEditor());
}
