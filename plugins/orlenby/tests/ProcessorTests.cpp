/*
 * Runs the whole processor through its public block call and checks samples, meters, allocations
 * and bus layouts. The audio tests share one path: prepare at 48 kHz, feed noise or a constant
 * through processBlock in place, then compare the buffer with a saved copy, a separately run chain
 * or a formula. Much rests on the defaults being an exact pass-through, which lets the mono and
 * meter tests predict the output from the input alone. Each test builds its own processor, so no
 * state leaks between them.
 */
#include "plugins/orlenby/processor/OrlenbyProcessor.h"
#include "plugins/orlenby/tests/ProcessorTestSupport.h"
#include "plugins/orlenby/tests/TestSignals.h"
#include "shared/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::AudioBuffer<float> noiseBuffer (int channels, int n, std::uint32_t seed)
{
    juce::AudioBuffer<float> buffer (channels, n);
    for (int c = 0; c < channels; ++c)
    {
        // The seed moves on by one per channel, so left and right differ and a swapped or
        // duplicated channel would show.
        auto noise = makeNoise (n, 0.7f, seed + (std::uint32_t) c);
        buffer.copyFrom (c, 0, noise.data(), n);
    }
    return buffer;
}

// Exact comparison with no tolerance: differing shapes fail, and so does a NaN, even at the same
// place in both buffers, since NaN never equals itself.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;
    return true;
}
} // namespace

TEST (OrlenbyProcessor, AtDefaultsTheOutputEqualsTheInputExactly)
{
    OrlenbyProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;

    // State carries over through 20 blocks, about 213 ms, so drift that starts after the first
    // block is caught too.
    for (int k = 0; k < 20; ++k)
    {
        auto buffer = noiseBuffer (2, 512, 100u + (std::uint32_t) k);
        const auto input = buffer;
        processor.processBlock (buffer, midi);
        ASSERT_TRUE (sameSamples (buffer, input)) << k;
    }
    EXPECT_EQ (processor.gainReductionDb.load(), 0.0f);
    // Silence would also equal itself, so this proves that real signal went through and reached
    // the meter.
    EXPECT_GT (processor.outputMeanSquare.load(), 0.01f);
}

TEST (OrlenbyProcessor, NoHeapAllocationInProcessBlock)
{
    OrlenbyProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    setPlain (processor, "comp", 70);
    setPlain (processor, "chorus", 40);
    setPlain (processor, "double", 50);
    setPlain (processor, "slap", 60);
    setPlain (processor, "space", 90);
    setPlain (processor, "output", -4);

    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    auto noise = makeNoise (4096, 0.5f);
    buffer.copyFrom (0, 0, noise.data(), 4096);
    buffer.copyFrom (1, 0, noise.data(), 4096);

    // Counting starts only after the setup, because preparing and building the noise buffer may
    // allocate.
    tolvane::testing::AllocationCounter counter;
    for (int size : { 512, 1, 64, 300, 4096 }) // the last one larger than announced
    {
        // The view borrows the big buffer's memory, so a new block length needs no sample storage
        // of its own.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, size);
        processor.processBlock (view, midi);
        // Moving the tone inside the counted stretch makes the next block handle a changed
        // parameter, for example 5.12 after the 512-sample block; the change itself must not
        // allocate either.
        setPlain (processor, "tone", (float) size / 100.0f);
    }
    EXPECT_EQ (counter.count(), 0);
}

TEST (OrlenbyProcessor, ALongBlockRunsTheChainInSlicesOf256)
{
    OrlenbyProcessor processor;
    setPlain (processor, "comp", 80);
    setPlain (processor, "space", 30);
    processor.prepareToPlay (48000.0, 1000);

    // The reference gets its settings from the processor, so both chains run alike, and it has
    // them before both prepare and reset.
    SignalChain reference;
    reference.setParameters (processor.getChainParameters());
    reference.prepare (48000.0);
    reference.setParameters (processor.getChainParameters());
    reference.reset();

    auto buffer = noiseBuffer (2, 1000, 7u);
    auto expected = buffer;
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    float lastReduction = 0.0f;
    // 1000 samples split into 256, 256, 256 and a last slice of 1000 - 768 = 232. The reduction is
    // overwritten per slice, so the processor has to publish the last slice's value.
    for (int offset : { 0, 256, 512, 768 })
    {
        float* channels[] = { expected.getWritePointer (0) + offset, expected.getWritePointer (1) + offset };
        reference.process (channels, 2, std::min (256, 1000 - offset));
        lastReduction = reference.compressor.gainReductionDb;
    }

    EXPECT_TRUE (sameSamples (buffer, expected));
    EXPECT_EQ (processor.gainReductionDb.load(), lastReduction);
    // Without real reduction the equality above could pass as zero against zero.
    EXPECT_LT (lastReduction, 0.0f);
}

TEST (OrlenbyProcessor, MonoInputIsCopiedToBothSidesBeforeTheChain)
{
    OrlenbyProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (48000.0, 256);

    auto buffer = noiseBuffer (2, 256, 3u);
    // With the right side cleared before the copy is taken, anything heard there afterwards must
    // have come from the left.
    buffer.clear (1, 0, 256);
    const auto input = buffer;
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));
        ASSERT_EQ (buffer.getSample (1, i), input.getSample (0, i));
    }
}

TEST (OrlenbyProcessor, OutputLevelRampsToItsTargetAndCompressorOffReportsNoReduction)
{
    OrlenbyProcessor processor;
    processor.prepareToPlay (48000.0, 4800);
    // Set after prepareToPlay, so the level has to travel from unity within the block. -6 dB is a
    // gain of 10^(-6/20) = 0.5011872, which takes 0.5 to about 0.2506. The 30 ms ramp lasts 1440
    // samples, well inside the 4800 given.
    setPlain (processor, "output", -6.0f);

    juce::AudioBuffer<float> ones (2, 4800);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (ones.getWritePointer (c), 0.5f, 4800);
    juce::MidiBuffer midi;
    processor.processBlock (ones, midi);

    EXPECT_LT (ones.getSample (0, 0), 0.5f);
    EXPECT_GT (ones.getSample (0, 0), 0.49f);                        // the 30 ms ramp has just begun
    EXPECT_NEAR (ones.getSample (1, 4799), 0.5f * 0.5011872f, 1e-6f); // and has ended
    EXPECT_EQ (processor.gainReductionDb.load(), 0.0f);
}

TEST (OrlenbyProcessor, TheMeterFollowsTheOutputsMeanSquareAtAnyBlockLengthAndRestsAtZeroInSilence)
{
    OrlenbyProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;

    // At the defaults the output is the input, so the meter must follow the input's mean square
    // across both channels with a 65 ms time constant, step by step in double here.
    const double coeff = 1.0 - std::exp (-1.0 / (0.065 * 48000.0));
    // Declared outside the loops: the follower's state must survive from block to block, whatever
    // the lengths.
    double expected = 0.0;
    // Includes a single sample, both neighbours of 16, and 4096, which exceeds the 512 announced
    // to prepareToPlay.
    const int lengths[] = { 512, 1, 15, 16, 17, 300, 64, 4096, 33 };
    std::uint32_t seed = 900u;
    for (int round = 0; round < 4; ++round)
    {
        for (int n : lengths)
        {
            // Loud, then quiet rounds, so the follower both rises and falls.
            auto buffer = noiseBuffer (2, n, seed++);
            // A quieter right side exposes a meter that reads one channel only or weighs the two
            // wrongly.
            buffer.applyGain (1, 0, n, 0.3f);
            buffer.applyGain (round % 2 == 0 ? 1.0f : 0.1f);
            for (int i = 0; i < n; ++i)
            {
                const double l = buffer.getSample (0, i), r = buffer.getSample (1, i);
                expected += ((l * l + r * r) * 0.5 - expected) * coeff;
            }
            processor.processBlock (buffer, midi);
            // The tolerance is relative, one part in ten thousand, so the quiet rounds, with a
            // hundredth of the power, are held as tightly as the loud ones.
            ASSERT_NEAR (processor.outputMeanSquare.load(), expected, expected * 1.0e-4) << round << " " << n;
        }
    }

    // Two seconds of silence take any level below 1e-12, where the meter reads exactly 0.
    for (int k = 0; k < 200; ++k)
    {
        juce::AudioBuffer<float> silence (2, 512);
        silence.clear();
        processor.processBlock (silence, midi);
    }
    // 102400 silent samples over a time constant of 3120 shrink the level by about e^-32.8, which
    // is tiny but not zero, so an exact 0 needs the cut-off as well as the decay.
    EXPECT_EQ (processor.outputMeanSquare.load(), 0.0f);
}

TEST (OrlenbyProcessor, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        Set in, out;
        bool supported;
    };
    const Case cases[] = {
        { "mono>mono", Set::mono(), Set::mono(), true },          { "mono>stereo", Set::mono(), Set::stereo(), true },
        { "stereo>stereo", Set::stereo(), Set::stereo(), true },  { "stereo>mono", Set::stereo(), Set::mono(), false },
        { "none>stereo", Set::disabled(), Set::stereo(), false }, { "stereo>none", Set::stereo(), Set::disabled(), false },
        { "5.1>5.1", Set::create5point1(), Set::create5point1(), false },
    };

    // One processor serves all the cases because the check only asks about a layout and does not
    // apply it.
    OrlenbyProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported) << c.name;
    }
}
