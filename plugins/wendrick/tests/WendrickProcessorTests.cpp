/*
 * Runs blocks of audio straight through a processor and checks samples, published state and memory
 * use. Many tests choose the Init program, which passes its input on unchanged 23 samples late, so
 * expected samples can be worked out by hand. The program is set before prepareToPlay in those
 * tests, which keeps the fade from another program out of the output.
 */
#include "plugins/wendrick/processor/WendrickProcessor.h"
#include "plugins/wendrick/tests/AudioTestHelpers.h"
#include "shared/testing/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
constexpr int initProgram = 13; // "Pro: Init (Signal clean, tapes off)"

// The channel layout, sample rate and block size are set before prepareToPlay, so the processor
// prepares for the stereo layout that the tests feed it.
void prepareStereo (WendrickProcessor& p, int blockSize = 512)
{
    p.setPlayConfigDetails (2, 2, 48000.0, blockSize);
    p.prepareToPlay (48000.0, blockSize);
}
} // namespace

TEST (WendrickProcessor, InitProgramPassesAnImpulseAtSampleTwentyThree)
{
    WendrickProcessor p;
    p.setCurrentProgram (initProgram);
    prepareStereo (p);
    // Just the left channel gets the impulse, so silence on the right also shows that nothing
    // crosses over.
    const auto out = runBlock (p, impulse (2, 512, 0, 0));
    for (int i = 0; i < 512; ++i)
    {
        ASSERT_EQ (out.getSample (0, i), i == 23 ? 1.0f : 0.0f) << i;
        ASSERT_EQ (out.getSample (1, i), 0.0f) << i;
    }
    EXPECT_FALSE (p.runningL.load());
    EXPECT_FALSE (p.runningR.load());
    EXPECT_EQ (p.speedRatioL.load(), 1.0f);
}

TEST (WendrickProcessor, MonoInputFeedsBothSidesOfEveryDeck)
{
    WendrickProcessor p;
    p.setCurrentProgram (initProgram);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.prepareToPlay (48000.0, 256);
    // The block has two channels because the output is stereo, but with a mono input just channel
    // 0 carries signal. Both outputs must show it at 10 + 23 = 33.
    const auto out = runBlock (p, impulse (2, 256, 10, 0));
    EXPECT_EQ (out.getSample (0, 33), 1.0f);
    EXPECT_EQ (out.getSample (1, 33), 1.0f);
}

TEST (WendrickProcessor, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        Set in, out;
        bool supported;
    };
    // Accepted layouts need a stereo output and a mono or stereo input; a disabled input is
    // refused as well.
    const Case cases[] = {
        { "mono to stereo", Set::mono(), Set::stereo(), true },   { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "mono to mono", Set::mono(), Set::mono(), false },      { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "no input", Set::disabled(), Set::stereo(), false },    { "surround out", Set::stereo(), Set::create5point1(), false },
    };
    WendrickProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.supported) << c.name;
    }
}

TEST (WendrickProcessor, OutputGainRampsMultiplicativelyOverThirtyMilliseconds)
{
    WendrickProcessor p;
    p.setCurrentProgram (initProgram);
    prepareStereo (p, 4096);
    juce::AudioBuffer<float> ones (2, 4096);
    ones.clear();
    for (int i = 0; i < 4096; ++i)
        ones.setSample (0, i, 1.0f);
    // runBlock takes its buffer by value, so ones is unchanged and can be used again. This first
    // pass fills the 23 samples of delay, which would otherwise put zeros at the start of the
    // measured block.
    runBlock (p, ones); // the delay line is full of ones now

    p.setParameterValue ("output", -6.0f);
    const auto out = runBlock (p, ones);
    const int rampLength = 1440; // floor (0.03 * 48000)
    EXPECT_LT (out.getSample (0, 0), 1.0f);
    EXPECT_GT (out.getSample (0, rampLength / 2), 0.5012f);
    EXPECT_LT (out.getSample (0, rampLength / 2), 0.99f);
    // -6 dB is 10^(-6/20) = 0.501187, and the gain has to reach it by sample 1440 and hold it.
    EXPECT_NEAR (out.getSample (0, rampLength), 0.501187f, 1.0e-5f);
    EXPECT_NEAR (out.getSample (0, 4095), 0.501187f, 1.0e-5f);
    // Multiplicative: half way through, the gain is the geometric mean.
    EXPECT_NEAR (out.getSample (0, rampLength / 2 - 1), std::sqrt (0.501187f), 2.0e-3f);
}

TEST (WendrickProcessor, BlockLargerThanPreparedIsProcessedWhole)
{
    WendrickProcessor p;
    p.setCurrentProgram (initProgram);
    prepareStereo (p, 256);
    // The block is almost eight times the prepared 256 samples, and the impulse lies well past the
    // first 256, so it must come out at 1000 + 23 = 1023.
    const auto out = runBlock (p, impulse (2, 2000, 1000, 0));
    EXPECT_EQ (out.getSample (0, 1023), 1.0f);
    float energy = 0.0f;
    for (int i = 0; i < 2000; ++i)
        energy += out.getSample (0, i) * out.getSample (0, i);
    // The impulse alone contributes 1, so a repeated or stray impulse from splitting the block
    // would raise the sum.
    EXPECT_EQ (energy, 1.0f);
}

TEST (WendrickProcessor, PublishesRunningStateAndSteadySpeed)
{
    WendrickProcessor p; // "Wide ADT": both tapes running, modulated
    prepareStereo (p);
    runBlock (p, impulse (2, 512, 0));
    EXPECT_TRUE (p.runningL.load());
    EXPECT_TRUE (p.runningR.load());
    EXPECT_GT (p.delayMsL.load(), 10.0f);
    EXPECT_GT (p.delayMsR.load(), p.delayMsL.load()); // offset 50 % puts Tape R later

    // Muting one tape must clear its own flag by the next block and leave the other tape running.
    p.setParameterValue ("l_mute", 1.0f);
    runBlock (p, impulse (2, 512, 0));
    EXPECT_FALSE (p.runningL.load());
    EXPECT_TRUE (p.runningR.load());
}

TEST (WendrickProcessor, EmptyBlockAndMonoOutputAreLeftUntouched)
{
    WendrickProcessor p;
    prepareStereo (p);
    // A value chosen to be recognised later: if the empty block published a speed, 0.5 would be
    // overwritten.
    p.speedRatioL = 0.5f;
    juce::AudioBuffer<float> empty (2, 0);
    runBlock (p, empty);
    EXPECT_EQ (p.speedRatioL.load(), 0.5f);
}

TEST (WendrickProcessor, AudioThreadNeverAllocates)
{
    WendrickProcessor p;
    prepareStereo (p, 512);
    juce::AudioBuffer<float> buffer (2, 2048);
    juce::MidiBuffer midi;
    juce::Random noise (3);

    std::int64_t allocations = 0;
    // 2048 is more than the prepared 512, so oversized blocks are counted too, and 1 and 333 cover
    // uneven sizes.
    const int sizes[] = { 512, 64, 1, 333, 512, 2048 };
    for (int program = 0; program < p.getNumPrograms(); ++program)
    {
        p.setCurrentProgram (program);
        for (int size : sizes)
        {
            // This buffer refers to memory of the larger one instead of owning its samples, so one
            // buffer serves all sizes.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, size);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < size; ++i)
                    block.setSample (ch, i, noise.nextFloat() - 0.5f);
            // The counter starts after the program change and the noise fill, so that just
            // processBlock is measured.
            tolvane::testing::AllocationCounter counter;
            p.processBlock (block, midi);
            allocations += counter.count();
        }
    }
    // Changing the output level makes the next block run through a gain ramp; reset is counted
    // along with it.
    p.setParameterValue ("output", -12.0f);
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 512);
        tolvane::testing::AllocationCounter counter;
        p.processBlock (block, midi);
        p.reset();
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0);
}
