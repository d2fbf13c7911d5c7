/*
 * Drives the processor the way a host does: prepare it with a rate and block size, pass audio
 * blocks through, then read samples, latency or engine fields. The impulse tests ask for exact
 * float equality, because the dry path may only delay the signal. Where the engine's starting
 * state matters, parameters or a program are set before prepareToPlay. The transport, bus layout
 * and seed checks need no audio and work on what the processor reports.
 */
#include "KorvalenTestSupport.h"

#include "shared/testing/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace krvn::testing;

namespace
{
TEST (KorvalenProcessorFrame, LatencyAndDryLineFollowTheRate)
{
    struct Case
    {
        double rate;
        int block;
        int latency;
        int dryLine;
        double engineRate;
    };
    // Each latency here is a hundredth of the rate plus 4 samples: 44100 gives 441 + 4 = 445. The
    // dry line is the next power of two above it, so 964 needs 1024. A rate of 0 falls back to
    // 48000, and a block of 32 is prepared as 64.
    const Case cases[] = {
        { 44100.0, 512, 445, 512, 44100.0 },
        { 48000.0, 512, 484, 512, 48000.0 },
        { 96000.0, 512, 964, 1024, 96000.0 },
        { 8000.0, 512, 84, 128, 8000.0 },
        { 0.0, 32, 484, 512, 48000.0 },
    };
    for (const auto& c : cases)
    {
        // A new processor for each row keeps sizes from the previous rate from hiding a wrong one.
        KorvalenProcessor processor;
        processor.prepareToPlay (c.rate, c.block);
        EXPECT_EQ (processor.getLatencySamples(), c.latency) << c.rate;
        EXPECT_EQ (processor.engine.getDryLineSize(), c.dryLine) << c.rate;
        EXPECT_EQ (processor.engine.getSampleRate(), c.engineRate) << c.rate;
        EXPECT_EQ (processor.engine.getPreparedBlockSize(), std::max (64, c.block)) << c.rate;
    }
}

TEST (KorvalenProcessorFrame, ImpulseLeavesBitExactAtTheLatencyWithModulesOff)
{
    // Bypass has to delay by the same 484 samples as normal processing, or the track would shift
    // against the others when the host switches it.
    for (const bool bypassed : { false, true })
    {
        KorvalenProcessor processor;
        switchAllModulesOff (processor);
        processor.prepareToPlay (48000.0, 512);
        auto first = impulseBlock (512, 0, 0.5f);
        auto second = impulseBlock (512, 0, 0.0f);
        juce::MidiBuffer midi;
        // The blocks are processed in place and in order. The impulse leaves in the first, at 484,
        // and the silent second one shows that nothing follows it.
        for (auto* block : { &first, &second })
            bypassed ? processor.processBlockBypassed (*block, midi) : processor.processBlock (*block, midi);

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (first.getSample (ch, i), i == 484 ? 0.5f : 0.0f) << "sample " << i << " bypassed " << bypassed;
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (second.getSample (ch, i), 0.0f) << "sample " << 512 + i;
        }
    }
}

TEST (KorvalenProcessorFrame, EmptyBenchPassesAnImpulseBitExact)
{
    KorvalenProcessor processor;
    processor.setCurrentProgram (40);
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    // Four blocks make 2048 samples, so a late echo or reverb tail from a module still running
    // would be seen well after the impulse.
    for (int block = 0; block < 4; ++block)
    {
        auto buffer = impulseBlock (512, 0, block == 0 ? 0.5f : 0.0f);
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), block == 0 && i == 484 ? 0.5f : 0.0f) << block * 512 + i;
    }
}

TEST (KorvalenProcessorFrame, BeforePrepareProcessGivesSilenceAndBypassLeavesTheBuffer)
{
    // Without prepareToPlay there is no delay to run through: processing clears the block, while
    // bypass leaves the impulse at sample 3 instead of moving it by the latency.
    KorvalenProcessor processor;
    juce::MidiBuffer midi;
    auto processed = impulseBlock (64, 3, 0.7f);
    processor.processBlock (processed, midi);
    EXPECT_EQ (processed.getMagnitude (0, 64), 0.0f);

    auto bypassed = impulseBlock (64, 3, 0.7f);
    processor.processBlockBypassed (bypassed, midi);
    EXPECT_EQ (bypassed.getSample (0, 3), 0.7f);
    EXPECT_EQ (bypassed.getSample (1, 3), 0.7f);
}

TEST (KorvalenProcessorFrame, TransportComesFromThePlayHead)
{
    using PositionInfo = juce::AudioPlayHead::PositionInfo;

    // With no play head the defaults are 120 bpm in 4/4, stopped, with no valid position.
    const auto none = KorvalenProcessor::readHostTransport (nullptr);
    EXPECT_FALSE (none.ppqValid);
    EXPECT_FALSE (none.isPlaying);
    EXPECT_EQ (none.bpm, 120.0);
    EXPECT_EQ (none.timeSigNumerator, 4);
    EXPECT_EQ (none.timeSigDenominator, 4);

    FakePlayHead silent;
    EXPECT_FALSE (KorvalenProcessor::readHostTransport (&silent).ppqValid);

    FakePlayHead tempoOnly;
    PositionInfo info;
    info.setBpm (93.0);
    // A bar start is given but no position, and a bar start counts only together with a position.
    // Tempo and the playing flag are still taken over.
    info.setPpqPositionOfLastBarStart (8.0);
    info.setIsPlaying (true);
    tempoOnly.position = info;
    const auto t = KorvalenProcessor::readHostTransport (&tempoOnly);
    EXPECT_FALSE (t.ppqValid);
    EXPECT_FALSE (t.barStartValid);
    EXPECT_EQ (t.bpm, 93.0);
    EXPECT_TRUE (t.isPlaying);

    FakePlayHead full;
    // The same info is used again, so the bar start of 8.0 is still set and becomes valid once a
    // position joins it. 10.5 lies 2.5 quarter notes into that bar, inside the 3.5 that 7/8 holds.
    info.setPpqPosition (10.5);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
    full.position = info;
    const auto f = KorvalenProcessor::readHostTransport (&full);
    EXPECT_TRUE (f.ppqValid);
    EXPECT_TRUE (f.barStartValid);
    EXPECT_EQ (f.ppqPosition, 10.5);
    EXPECT_EQ (f.ppqPositionOfLastBarStart, 8.0);
    EXPECT_EQ (f.timeSigNumerator, 7);
    EXPECT_EQ (f.timeSigDenominator, 8);

    // Numbers that are not finite count as not given.
    FakePlayHead broken;
    PositionInfo bad;
    bad.setPpqPosition (std::numeric_limits<double>::quiet_NaN());
    bad.setBpm (std::numeric_limits<double>::infinity());
    // The bar start is finite, but it falls with the position that is not a number. Position and
    // tempo go back to 0 and 120.
    bad.setPpqPositionOfLastBarStart (4.0);
    broken.position = bad;
    const auto b = KorvalenProcessor::readHostTransport (&broken);
    EXPECT_FALSE (b.ppqValid);
    EXPECT_FALSE (b.barStartValid);
    EXPECT_EQ (b.ppqPosition, 0.0);
    EXPECT_EQ (b.bpm, 120.0);
}

TEST (KorvalenProcessorFrame, AcceptsOnlyMonoAndStereoLayoutsWithBothSidesEnabled)
{
    KorvalenProcessor processor;
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        Set in, out;
        bool accepted;
    };
    // Both sides must be mono or stereo, and the output may not be narrower than the input: mono
    // to stereo is accepted, stereo to mono is not.
    const Case cases[] = {
        { "mono>mono", Set::mono(), Set::mono(), true },
        { "mono>stereo", Set::mono(), Set::stereo(), true },
        { "stereo>stereo", Set::stereo(), Set::stereo(), true },
        { "stereo>mono", Set::stereo(), Set::mono(), false },
        { "none>stereo", Set::disabled(), Set::stereo(), false },
        { "stereo>none", Set::stereo(), Set::disabled(), false },
        { "quad>quad", Set::quadraphonic(), Set::quadraphonic(), false },
        { "stereo>5.1", Set::stereo(), Set::create5point1(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

TEST (KorvalenProcessorFrame, InstancesMadeInARowDrawDifferentSeeds)
{
    // Both instances are alive together, and neither is prepared, so the engine must already hold
    // the seed that is stored in the parameter tree.
    KorvalenProcessor first, second;
    const int a = first.parameters.state.getProperty ("seed");
    const int b = second.parameters.state.getProperty ("seed");
    EXPECT_NE (a, b);
    EXPECT_GE (a, 0);
    EXPECT_EQ (first.engine.seed.load(), a);
    EXPECT_EQ (second.engine.seed.load(), b);
}

TEST (KorvalenProcessorFrame, HoldKeepsParameterChangesFromTheEngine)
{
    KorvalenProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    // Hold is set before the edits, so the next block still runs on the old values, 0.3 and 1. The
    // edits are not lost: the first block after the release picks up both.
    processor.engine.hold.store (true);
    setPlain (processor, "spaceMix", 0.9f);
    setPlain (processor, "tapeAge", 2.0f);
    // A new juce::AudioBuffer leaves its samples unset, so it is cleared before it is used as
    // input.
    buffer.clear();
    processor.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (processor.engine.currentSound.spaceMix, 0.3f);
    EXPECT_EQ (processor.engine.currentSound.tapeAge, 1);

    processor.engine.hold.store (false);
    processor.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (processor.engine.currentSound.spaceMix, 0.9f);
    EXPECT_EQ (processor.engine.currentSound.tapeAge, 2);
}

TEST (KorvalenProcessorFrame, ProcessBlockAllocatesNothingWithBothChainsBusy)
{
    KorvalenProcessor processor;

    // An other sound that differs in a stepped value keeps both chains running mid-morph; the auto
    // morph's origin puts the cycle half-way between A and B when the engine starts.
    auto other = processor.presetManager.getCurrentSoundText().replace ("id=\"tapeAge\" value=\"1.0\"",
                                                                       "id=\"tapeAge\" value=\"2.0\"");
    // replace returns the text unchanged when it finds no match. Without this check both sounds
    // could be equal, and the test would no longer keep two chains busy.
    ASSERT_TRUE (other.contains ("\"tapeAge\" value=\"2.0\""));
    processor.presetManager.setSlotState (0, other);
    setPlain (processor, "morphAuto", 1.0f);
    processor.setAutoOrigin (-2.0);
    setPlain (processor, "kick", 1.0f);
    setPlain (processor, "accidents", 2.0f);
    setPlain (processor, "kaputt", 1.0f);
    processor.prepareToPlay (48000.0, 512);

    // Larger than the prepared 512, so the sizes 1000 and 3000 also cover blocks bigger than the
    // host announced.
    juce::AudioBuffer<float> big (2, 3000);
    juce::MidiBuffer midi;
    juce::Random random (7);
    auto fill = [&] (int n)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                big.setSample (ch, i, random.nextFloat() - 0.5f);
    };

    // Warm up once so lazily built statics are in place.
    fill (512);
    // This buffer refers to big's samples and owns none, so views like it can be made while
    // allocations are being counted.
    juce::AudioBuffer<float> warm (big.getArrayOfWritePointers(), 2, 512);
    processor.processBlock (warm, midi);

    std::int64_t allocations = 0;
    {
        // The count covers this scope only. updateOtherSound runs between the two counted scopes,
        // so what it allocates stays out of the total.
        tolvane::testing::AllocationCounter counter;
        for (const int size : { 512, 64, 1, 1000, 3000, 512 })
        {
            fill (size);
            juce::AudioBuffer<float> view (big.getArrayOfWritePointers(), 2, size);
            processor.processBlock (view, midi);
            processor.processBlockBypassed (view, midi);
        }
        allocations += counter.count();
    }

    processor.updateOtherSound(); // the message thread's half of a hand-over may allocate
    {
        tolvane::testing::AllocationCounter counter;
        fill (512);
        juce::AudioBuffer<float> view (big.getArrayOfWritePointers(), 2, 512);
        processor.processBlock (view, midi);
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0);
    // A sleeping chain would make the zero above easy to reach, so both must still be awake at the
    // end.
    EXPECT_FALSE (processor.engine.chains[0].asleep);
    EXPECT_FALSE (processor.engine.chains[1].asleep);
}
} // namespace
