/*
 * Plays host and editor to a processor supplied by the fixture, through parameters, audio blocks
 * and direct calls, then reads back the rack, the texts and the engine states. A parameter change
 * reaches the rack when a block runs, so tests call runBlock between setting one and checking it.
 * The opposite way, from rack to parameters, goes through timerCallback, which is called by hand
 * here. Two counters tell what happened: rollNumber goes up with a roll, and changeCount shows
 * whether a block changed the rack at all.
 */
#include "plugins/brannix_morvel/tests/MorvelTestSupport.h"

#include "plugins/brannix_morvel/processor/MorvelParameters.h"
#include "shared/testing/AllocationCounter.h"

using namespace morvel;
using morvel::testing::MorvelFixture;

using MorvelProcessorTest = MorvelFixture;

TEST_F (MorvelProcessorTest, NewInstanceReportsNoProgramAndPlaysAHeatZeroRoll)
{
    EXPECT_EQ (processor->getCurrentProgram(), -1) << "a host's first choice of program 0 must reach the module";
    // The last program chosen and the program reported to the host are separate values: this one
    // starts at 0 while the report is -1.
    EXPECT_EQ (processor->currentProgram.load(), 0);
    const auto rack = processor->getRack();
    EXPECT_EQ (rack.heat, 0.0f);
    EXPECT_EQ (rack.rollNumber, 1);
    EXPECT_GE (rack.numSlots, 3);
    EXPECT_EQ (processor->getPresetName(), "");
    EXPECT_EQ (processor->getName(), "Brannix Morvel");
}

TEST_F (MorvelProcessorTest, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        Set in, out;
        bool supported;
    };
    // Each case has one input and one output bus. Mono or stereo may come in, but the output must
    // be stereo and the input cannot be switched off.
    const Case cases[] = {
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), true },
        { "disabled input", Set::disabled(), Set::stereo(), false },
        { "mono out", Set::stereo(), Set::mono(), false },
        { "surround in", Set::create5point1(), Set::stereo(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), c.supported) << c.name;
    }
}

TEST_F (MorvelProcessorTest, SlotParameterTexts)
{
    ASSERT_TRUE (processor->loadFactoryProgram (0)); // Drive, Phaser, Delay, Reverb
    auto* drive = processor->getValueTreeState().getParameter ("s1v1");
    auto* absent = processor->getValueTreeState().getParameter ("s6v4");
    // A slot parameter has no fixed text: it follows the effect now in its slot. Program 0 fills
    // four slots, so the middle of slot 1 reads as a drive gain, while slot 6 has no effect and
    // reads as a dash.
    EXPECT_EQ (drive->getText (0.5f, 100), "Drive gain 18.0 dB");
    EXPECT_EQ (absent->getText (0.5f, 100), "-");
    // The two escaped bytes are a middle dot in UTF-8, which has to go through fromUTF8 because a
    // plain juce::String literal is meant for ASCII.
    EXPECT_EQ (drive->getName (100), juce::String::fromUTF8 ("Slot 1 \xc2\xb7 Value 1"));
    // Indices count from 0 and the ids from 1, so slot 5, knob 3 gives s6v4.
    EXPECT_EQ (slotValueParamId (5, 3), "s6v4");
}

TEST_F (MorvelProcessorTest, RollHeldHighRollsOnceAndWaitsForABusyLock)
{
    runBlock();
    const int first = processor->getRack().rollNumber;
    setParameter ("roll", 1.0f);
    // A roll is made on the step from low to high, not on the level: ten blocks with the parameter
    // at 1 add one roll.
    for (int i = 0; i < 10; ++i)
        runBlock();
    EXPECT_EQ (processor->getRack().rollNumber, first + 1);

    setParameter ("roll", 0.0f);
    // The low value needs a block of its own; without it the processor would see no new rise.
    runBlock();
    setParameter ("roll", 1.0f);
    // Both blocks return while the lock is held, without rolling, so the audio path gives up on a
    // taken lock instead of waiting. The request is kept, and the first block after the exit makes
    // the roll.
    processor->rackLock.enter(); // the editor is busy with the rack
    runBlock();
    runBlock();
    processor->rackLock.exit();
    EXPECT_EQ (processor->getRack().rollNumber, first + 1);
    runBlock();
    EXPECT_EQ (processor->getRack().rollNumber, first + 2);
}

TEST_F (MorvelProcessorTest, MutateHeldStepsEveryFifteenBlocks)
{
    runBlock();
    setParameter ("mutate", 1.0f);
    std::vector<int> stepBlocks;
    // 46 blocks go one past the third step, so a step that came early or late, or an extra one,
    // would change the list.
    for (int block = 1; block <= 46; ++block)
    {
        const int before = processor->changeCount.load();
        runBlock();
        if (processor->changeCount.load() != before)
            stepBlocks.push_back (block);
    }
    EXPECT_EQ (stepBlocks, (std::vector<int> { 15, 30, 45 }));

    setParameter ("mutate", 0.0f);
    runBlock();
    setParameter ("mutate", 1.0f);
    const int before = processor->changeCount.load();
    // 14 blocks are one short of a step. Had the hold gone on counting from the 46 earlier blocks,
    // a step would fall within them.
    for (int i = 0; i < 14; ++i)
        runBlock();
    EXPECT_EQ (processor->changeCount.load(), before) << "releasing resets the hold time";
}

TEST_F (MorvelProcessorTest, AutoHeatRisesWithQuickRolls)
{
    // Times are passed in as seconds, so the test needs no waiting. A first roll has nothing
    // before it and stays at 0, and one half a second later gives 0.22. The next adds about 0.186
    // and not another 0.22, so the heat does not grow in equal steps.
    processor->rollAt (1000.0);
    EXPECT_FLOAT_EQ (processor->getRack().heat, 0.0f);
    processor->rollAt (1000.5);
    EXPECT_FLOAT_EQ (processor->getRack().heat, 0.22f);
    processor->rollAt (1001.0);
    EXPECT_NEAR (processor->getRack().heat, 0.406f, 0.001f);

    auto s = processor->getSettings();
    // In mode 3 the heat is 1 whatever the timing of the rolls.
    s.heatMode = 3;
    processor->setSettings (s);
    processor->rollAt (1001.2);
    EXPECT_EQ (processor->getRack().heat, 1.0f);
    EXPECT_EQ (processor->getHeatNow(), 1.0f);
}

TEST_F (MorvelProcessorTest, HostParametersFollowTheRackAndBack)
{
    runBlock();
    processor->rollNow();
    processor->timerCallback(); // pushes the new rack into the slot parameters
    const auto rack = processor->getRack();
    EXPECT_FLOAT_EQ (processor->getValueTreeState().getParameter ("s1v2")->getValue(), rack.slots[0].values[1]);

    const int before = processor->changeCount.load();
    runBlock();
    EXPECT_EQ (processor->changeCount.load(), before) << "a pushed value is not taken back";

    setParameter ("s2v3", 0.875f);
    runBlock();
    EXPECT_EQ (processor->changeCount.load(), before + 1);
    EXPECT_FLOAT_EQ (processor->getRack().slots[1].values[2], 0.875f);

    setParameter ("s6v1", 0.3f); // beyond a short rack it is only seen
    // The number of slots after a roll is not fixed, so this part runs only when the sixth slot is
    // absent.
    if (processor->getRack().numSlots < 6)
    {
        runBlock();
        EXPECT_EQ (processor->changeCount.load(), before + 1);
    }
}

TEST_F (MorvelProcessorTest, SilenceBeforePrepareAndMonoInput)
{
    // Never prepared, so the block must come back silent, even though a single sample of 1 was put
    // in, and the tempo still reads its starting 120.
    MorvelProcessor fresh;
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    b.setSample (0, 3, 1.0f);
    fresh.processBlock (b, midi);
    EXPECT_EQ (b.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (fresh.tempoBpm.load(), 120.0);

    runBlock();
    EXPECT_TRUE (std::isfinite (processor->outputLevel.load()));
    EXPECT_GE (processor->matchGainDb.load(), -60.0f);
}

TEST_F (MorvelProcessorTest, ProcessBlockNeverAllocates)
{
    runBlock();
    runBlock();
    std::int64_t allocations = 0;
    auto counted = [&] (int n)
    {
        // The last argument lets the buffer keep its memory when it is large enough. Resizing and
        // filling stand before the counter is made, so only processBlock is measured.
        buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
            buffer.setSample (0, i, 0.1f), buffer.setSample (1, i, -0.1f);
        tolvane::testing::AllocationCounter counter;
        processor->processBlock (buffer, midi);
        allocations += counter.count();
    };

    // Edits are spread over 120 blocks so that their follow-up work falls inside counted blocks.
    // Roll rises at 0, 40 and 80 and falls at 20, 60 and 100; mutate is held from 30 to 70.
    for (int i = 0; i < 120; ++i)
    {
        if (i % 20 == 0)
            setParameter ("roll", i % 40 == 0 ? 1.0f : 0.0f);
        if (i == 30)
            setParameter ("mutate", 1.0f);
        if (i == 70)
            setParameter ("mutate", 0.0f);
        if (i % 7 == 0)
            setParameter ("s1v1", (float) (i % 10) / 10.0f);
        if (i == 50)
            processor->addEffect (14);
        if (i == 60)
            processor->loadFactoryProgram (9);
        if (i == 80)
            processor->toggleSlotMute (1);
        if (i == 90)
        {
            // A second prepare in mid-run: the blocks after it must be as free of allocations as
            // those before.
            processor->releaseResources();
            processor->prepareToPlay (48000.0, 512);
        }
        // Lengths run from 32 to 511 samples, for example 93 at i = 1 and 40 at i = 8. Block 100
        // has 2048, four times the 512 announced to prepareToPlay, and must not allocate either.
        counted (i == 100 ? 2048 : 32 + (i * 61) % 480);
    }
    EXPECT_EQ (allocations, 0);
}

TEST_F (MorvelProcessorTest, CommitsReachTheEnginesByKind)
{
    using brnx::RackEngine;
    const auto& engines = processor->getEngines();
    auto states = [&]
    {
        std::vector<int> s;
        for (int i = 0; i < 3; ++i)
            s.push_back (engines.getEngine (i).getState());
        return s;
    };
    // Counts in blocks of 512 at 48 kHz and drops the fraction: 2.5 s gives 234 blocks and 1 s
    // gives 93.
    auto blocksFor = [&] (double seconds)
    {
        for (int i = 0; i < (int) (seconds * 48000.0 / 512.0); ++i)
            runBlock();
    };

    runBlock(); // the first block after prepare loads at once
    EXPECT_EQ (states(), (std::vector<int> { RackEngine::active, RackEngine::idle, RackEngine::idle }));

    auto s = processor->getSettings();
    s.tail = 3.0f;
    processor->setSettings (s);

    processor->rollNow(); // replaced: 0.03 s fade, the full tail
    runBlock();
    EXPECT_EQ (states(), (std::vector<int> { RackEngine::releasing, RackEngine::active, RackEngine::idle }));
    // About 2.5 s in, the old engine must still ring; after one second more, the 3 s are over and
    // it must be idle.
    blocksFor (2.5);
    EXPECT_EQ (engines.getEngine (0).getState(), RackEngine::releasing) << "3 s of tail";
    blocksFor (1.0);
    EXPECT_EQ (engines.getEngine (0).getState(), RackEngine::idle);

    ASSERT_TRUE (processor->moveSlot (0, 1)); // structure: 0.12 s fade, tail at most 2 s
    runBlock();
    EXPECT_EQ (states(), (std::vector<int> { RackEngine::active, RackEngine::releasing, RackEngine::idle }));
    EXPECT_GT (engines.getEngine (1).getFeedGain(), 0.5f) << "the input fades over 0.12 s";
    // 2.1 s lies past the 2 s limit but short of the 3 s set above, so an idle engine here shows
    // that the limit was applied.
    blocksFor (2.1);
    EXPECT_EQ (engines.getEngine (1).getState(), RackEngine::idle);

    ASSERT_TRUE (processor->toggleSlotLock (0)); // values only: no cross-fade
    processor->setSlotValue (1, 2, 0.1f);
    runBlock();
    EXPECT_EQ (states(), (std::vector<int> { RackEngine::active, RackEngine::idle, RackEngine::idle }));

    processor->rollNow();
    runBlock();
    const auto saved = stateOf (*processor);
    // The roll before left two engines at work. Loading a state ends that at once: the next block
    // has engine 0 alone, with no tail from the other.
    processor->setStateInformation (saved.getData(), (int) saved.getSize()); // loads at once
    runBlock();
    EXPECT_EQ (states(), (std::vector<int> { RackEngine::active, RackEngine::idle, RackEngine::idle }));

    processor->rollNow();
    runBlock();
    processor->prepareToPlay (48000.0, 512);
    processor->rollNow(); // a prepare outranks the pending replace
    runBlock();
    EXPECT_EQ (states(), (std::vector<int> { RackEngine::active, RackEngine::idle, RackEngine::idle }));
}
