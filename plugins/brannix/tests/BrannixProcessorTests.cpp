/*
 * Drives the processor block by block on the test's own thread, which plays the audio thread, the
 * editor and the host in turn. That makes the hand-over of a patch repeatable: a change is made
 * between blocks and shows in the engines after the next one. Tests watch the patch, the change
 * count, the output level and the three engine states. A busy editor is imitated by holding
 * patchLock around some blocks.
 */
#include "plugins/brannix/tests/BrannixTestSupport.h"

#include "shared/testing/AllocationCounter.h"

#include <vector>

using brannix::testing::BrannixFixture;
using S = brannix::PatchEngine::State;

using BrannixProcessorTest = BrannixFixture;

namespace
{
// States in engine order, so a vector such as active, idle, idle says which engine plays as well
// as how many do. Reading them here is fine because no block runs at the same time.
std::vector<int> engineStates (const BrannixProcessor& p)
{
    const auto& set = p.getEngines();
    return { set.getEngine (0).getState(), set.getEngine (1).getState(), set.getEngine (2).getState() };
}

// Drive, filter and reverb: effects that play the same on every instance.
const juce::String steadyPatch = "<BrannixState look=\"1\"><Patch hue=\"10\" spread=\"80\" seed=\"3\">"
                                 "<Slot type=\"0\" u0=\"0.4\" u1=\"0.6\" u2=\"0.2\" u3=\"0.5\"/>"
                                 "<Slot type=\"2\" variant=\"1\" u0=\"0.3\"/>"
                                 "<Slot type=\"6\" u0=\"0.7\"/></Patch></BrannixState>";
} // namespace

TEST_F (BrannixProcessorTest, StartsWithAColdRollThatLoadsAtOnce)
{
    const auto patch = processor->getPatch();
    EXPECT_EQ (processor->getName(), "Brannix");
    EXPECT_GE (patch.numSlots, 3);
    EXPECT_LE (patch.numSlots, 6);
    EXPECT_EQ (patch.rollId, 1);
    EXPECT_EQ (patch.heat, 0.0f);
    EXPECT_TRUE (patch.applyImmediately);
    EXPECT_EQ (processor->getTailLengthSeconds(), 6.0);

    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "Default");
    EXPECT_EQ (processor->getProgramName (1), "");
    const int before = processor->changeCount.load();
    processor->setCurrentProgram (0);
    EXPECT_EQ (processor->changeCount.load(), before);

    runBlock();
    // The first block puts the patch straight into engine 0. With nothing playing yet there is
    // nothing to fade from.
    EXPECT_EQ (engineStates (*processor), (std::vector<int> { S::active, S::idle, S::idle }));

    // The user's first roll starts cold too.
    processor->rollNow();
    // The roll made at construction does not count as a recent one, so a quick first tap adds no
    // heat.
    EXPECT_EQ (processor->getPatch().heat, 0.0f);
    EXPECT_EQ (processor->getPatch().rollId, 2);
}

TEST_F (BrannixProcessorTest, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        Set in, out;
        bool supported;
    };
    const Case cases[] = {
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), true },
        { "disabled input", Set::disabled(), Set::stereo(), false },
        { "mono out", Set::mono(), Set::mono(), false },
        { "surround in", Set::create5point1(), Set::stereo(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        // Goes through JUCE's public check, which also compares the number of buses before it asks
        // the processor.
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), c.supported) << c.name;
    }
}

TEST_F (BrannixProcessorTest, RollParameterRollsOnTheRisingEdgeAndWaitsForABusyLock)
{
    runBlock();
    setParameter ("roll", 1.0f);
    // The parameter stays high for ten blocks but only its rise counts, so the roll ID goes from 1
    // to 2 and no further.
    for (int i = 0; i < 10; ++i)
        runBlock();
    EXPECT_EQ (processor->getPatch().rollId, 2);

    setParameter ("roll", 0.0f);
    // The low value has to be seen by a block. Set low and high again between two blocks, the
    // parameter would show no new edge.
    runBlock();
    setParameter ("roll", 1.0f);
    // The blocks run on this same thread, so they must only try the lock; waiting for it would
    // hang the test. For the same reason getPatch, which waits, is not called until after the
    // exit.
    processor->patchLock.enter(); // the mirror view is busy with the patch
    runBlock();
    runBlock();
    processor->patchLock.exit();
    EXPECT_EQ (processor->getPatch().rollId, 2);
    runBlock();
    EXPECT_EQ (processor->getPatch().rollId, 3);
    runBlock();
    EXPECT_EQ (processor->getPatch().rollId, 3) << "the waiting roll happens once";
}

TEST_F (BrannixProcessorTest, MutateHeldStepsEvery160MsAndReleaseResets)
{
    runBlock();
    setParameter ("mutate", 1.0f);
    std::vector<int> stepBlocks;
    for (int block = 1; block <= 46; ++block)
    {
        const int before = processor->changeCount.load();
        runBlock();
        if (processor->changeCount.load() != before)
            stepBlocks.push_back (block);
    }
    // A step is due every 160 ms. At 48 kHz that is 7680 samples, or 15 blocks of 512, which puts
    // the steps at blocks 15, 30 and 45.
    EXPECT_EQ (stepBlocks, (std::vector<int> { 15, 30, 45 }));

    setParameter ("mutate", 0.0f);
    // One block with the parameter low is what resets the timers.
    runBlock();
    setParameter ("mutate", 1.0f);
    const int before = processor->changeCount.load();
    processor->patchLock.enter();
    // Twenty blocks are more than the fifteen a step takes, so if they counted, a step would come
    // too early in the blocks that follow.
    for (int i = 0; i < 20; ++i)
        runBlock(); // a busy lock does not advance the hold
    processor->patchLock.exit();
    // One block short of a step. Block 46 above had already begun a new interval, so without the
    // reset its time plus these fourteen would make fifteen and cause a step here.
    for (int i = 0; i < 14; ++i)
        runBlock();
    EXPECT_EQ (processor->changeCount.load(), before) << "releasing and a busy lock reset or hold the timers";
    runBlock();
    EXPECT_EQ (processor->changeCount.load(), before + 1);
}

TEST_F (BrannixProcessorTest, AutomaticHeat)
{
    struct Step
    {
        double time;
        float heat;
    };
    // The numbers fit a decay with a time constant of 3 s plus 0.22 for a quick repeat. At 1001.0:
    // 0.22 * e^(-0.5/3) = 0.186, plus 0.22 is 0.406. At 1002.1: 0.406 * e^(-1.1/3) = 0.2815, plus
    // 0.22 is 0.5015. After the long pause nothing is added.
    const Step steps[] = {
        { 1000.0, 0.0f },     // the last roll was long ago
        { 1000.5, 0.22f },    // quick repeat
        { 1001.0, 0.406f },   // 0.22 decayed by half a second, plus 0.22
        { 1002.1, 0.5015f },  // 1.1 s later, still quick
        { 1030.0, 0.0001f },  // a long pause decays towards 0
    };
    juce::Random random (9);
    for (const auto& step : steps)
    {
        {
            // The lock is needed for roll, and its scope has to end before getPatch below, which
            // waits for the same lock.
            const juce::SpinLock::ScopedLockType lock (processor->patchLock);
            processor->roll (random, step.time);
        }
        EXPECT_NEAR (processor->getPatch().heat, step.heat, 0.001f) << step.time;
    }
}

TEST_F (BrannixProcessorTest, ChangesReachTheEnginesAsLoadCrossFadeReorderOrGlide)
{
    runBlock();
    ASSERT_EQ (engineStates (*processor), (std::vector<int> { S::active, S::idle, S::idle }));

    processor->rollNow();
    runBlock();
    EXPECT_EQ (engineStates (*processor), (std::vector<int> { S::releasing, S::active, S::idle })) << "a new roll cross-fades";

    for (int i = 0; i < 10; ++i)
        runBlock();
    processor->mutate (0.1f);
    runBlock();
    EXPECT_EQ (engineStates (*processor), (std::vector<int> { S::releasing, S::active, S::idle })) << "values glide in place";

    const int order = processor->getPatch().orderId;
    // A strong mutation does not change the order each time, so it is repeated until one does.
    while (processor->getPatch().orderId == order)
        processor->mutate (1.0f);
    runBlock();
    // Engine 0 is still releasing from the first cross-fade when a third engine is needed, so it
    // moves on to fadingOut while engine 1 starts its release.
    EXPECT_EQ (engineStates (*processor), (std::vector<int> { S::fadingOut, S::releasing, S::active })) << "a new order cross-fades";

    load (*processor, stateOf (*processor));
    runBlock();
    EXPECT_EQ (engineStates (*processor), (std::vector<int> { S::active, S::idle, S::idle })) << "a state loads at once";

    processor->rollNow();
    // The roll is still waiting to reach the engines when the prepare comes. On its own it would
    // cross-fade, but after a prepare no old sound is left to fade from.
    processor->prepareToPlay (44100.0, 256);
    runBlock();
    EXPECT_EQ (engineStates (*processor), (std::vector<int> { S::active, S::idle, S::idle })) << "after a prepare the patch loads at once";
}

TEST_F (BrannixProcessorTest, EmptyAndOneChannelBlocksAreLeftAlone)
{
    // A rolled patch may start with an effect that is silent for its first blocks (a reverse
    // waiting for its first chunk): the level the odd blocks must leave alone has to be non-zero.
    load (*processor, stateBlock (steadyPatch));
    // Read after the load, since loading a state also gives the patch a new roll ID.
    const int rollBefore = processor->getPatch().rollId;
    for (int i = 0; i < 4; ++i)
        runBlock();
    const float level = processor->outputLevel.load();
    ASSERT_GT (level, 0.0f);

    juce::AudioBuffer<float> mono (1, 64);
    for (int i = 0; i < 64; ++i)
        mono.setSample (0, i, 0.5f);
    processor->processBlock (mono, midi);
    EXPECT_EQ (mono.getMagnitude (0, 0, 64), 0.5f);
    // Peak and RMS can both be 0.5 only if each sample has that size, so the pair shows the block
    // was not processed.
    EXPECT_EQ (mono.getRMSLevel (0, 0, 64), 0.5f);

    juce::AudioBuffer<float> empty (2, 0);
    // The rise is on offer during both odd blocks; neither may use it up for a roll.
    setParameter ("roll", 1.0f);
    processor->processBlock (empty, midi);
    processor->processBlock (mono, midi);
    EXPECT_EQ (processor->outputLevel.load(), level);
    EXPECT_EQ (processor->getPatch().rollId, rollBefore) << "no roll edge is taken from them";
}

TEST_F (BrannixProcessorTest, SilenceBeforePrepare)
{
    BrannixProcessor fresh;
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    b.setSample (0, 3, 1.0f);
    fresh.processBlock (b, midi);
    // The single impulse must be gone: before a prepare the output is silence and not the dry
    // input.
    EXPECT_EQ (b.getMagnitude (0, 64), 0.0f);
}

TEST_F (BrannixProcessorTest, MonoInputFeedsBothSidesFromChannelZero)
{
    auto stereo = makePrepared();
    auto mono = std::make_unique<BrannixProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // The layout is set before the prepare, because JUCE does not allow bus changes while a
    // processor is in use.
    ASSERT_TRUE (mono->setBusesLayout (layout));
    mono->setRateAndBufferSizeDetails (48000.0, 512);
    mono->prepareToPlay (48000.0, 512);
    load (*stereo, stateBlock (steadyPatch));
    load (*mono, stateBlock (steadyPatch));

    for (int block = 0; block < 8; ++block)
    {
        juce::AudioBuffer<float> a (2, 512), b (2, 512);
        for (int i = 0; i < 512; ++i)
        {
            // The phase runs on across blocks, so the sine has no jumps at the block borders.
            const float x = 0.3f * std::sin (0.02f * (float) (block * 512 + i));
            a.setSample (0, i, x);
            a.setSample (1, i, x);
            b.setSample (0, i, x);
            b.setSample (1, i, 0.9f); // what a host may leave in the unused channel
        }
        stereo->processBlock (a, midi);
        mono->processBlock (b, midi);
        // Exact equality is meant: with the same patch and the same input on both sides, any trace
        // of the 0.9 in channel 1 would show.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "block " << block << " channel " << ch;
    }
}

TEST_F (BrannixProcessorTest, ProcessBlockNeverAllocates)
{
    runBlock();
    runBlock();
    const auto state = stateOf (*processor);
    std::int64_t allocations = 0;
    for (int i = 0; i < 120; ++i)
    {
        // Raises the parameter at blocks 0, 40 and 80 and lowers it at 20, 60 and 100, which gives
        // three rising edges.
        if (i % 20 == 0)
            setParameter ("roll", i % 40 == 0 ? 1.0f : 0.0f);
        // Held from block 30 up to block 70, about 11180 samples or 233 ms at 48 kHz, so at least
        // one 160 ms mutation step falls due.
        if (i == 30)
            setParameter ("mutate", 1.0f);
        if (i == 70)
            setParameter ("mutate", 0.0f);
        if (i == 50)
            processor->mutate (0.9f);
        if (i == 60)
            load (*processor, state);
        if (i == 75)
            processor->rollNow();
        if (i == 90)
        {
            processor->releaseResources();
            processor->prepareToPlay (48000.0, 512);
        }
        // Sizes range from 32 to 511, within the announced 512, except for the one block of 4096,
        // eight times as long.
        fill (i == 100 ? 4096 : 32 + (i * 61) % 480); // one block larger than announced
        // Created after the state loads, prepares and buffer changes, which may allocate, so that
        // processBlock alone is counted.
        tolvane::testing::AllocationCounter counter;
        processor->processBlock (buffer, midi);
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0);
}
