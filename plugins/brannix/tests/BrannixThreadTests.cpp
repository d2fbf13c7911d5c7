/*
 * Runs one processor from three threads at once, so that patches are made, read, saved and
 * restored while audio is being processed. The checks on values are loose, because the
 * interleaving differs from run to run; the accesses themselves are what is being exercised.
 */
#include "plugins/brannix/processor/BrannixProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Blocks on an audio thread (rolling and mutating through the parameters) while the message
// thread taps and holds and a host thread saves and restores the state. Built with ThreadSanitizer.
TEST (BrannixThreads, PatchHandOverUnderThreeThreads)
{
    juce::ScopedJuceInitialiser_GUI gui;
    BrannixProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    auto* roll = processor.getValueTreeState().getParameter ("roll");
    auto* mutate = processor.getValueTreeState().getParameter ("mutate");

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (running.load())
        {
            buffer.clear();
            buffer.setSample (0, 0, 0.5f);
            processor.processBlock (buffer, midi);
        }
    });
    std::thread host ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            processor.setStateInformation (state.getData(), (int) state.getSize());
            // The parameters go up and down repeatedly, roll on every other pass and mutate for
            // three passes in seven, so the audio thread keeps meeting fresh changes.
            roll->setValueNotifyingHost (i % 2 == 0 ? 1.0f : 0.0f);
            mutate->setValueNotifyingHost (i % 7 < 3 ? 1.0f : 0.0f);
        }
    });

    for (int i = 0; i < 300; ++i)
    {
        if (i % 3 == 0)
            processor.rollNow();
        processor.mutate ((float) (i % 10) / 10.0f);
        const auto patch = processor.getPatch();
        EXPECT_GE (patch.numSlots, 1);
        processor.look = i % 3;
    }

    // The host loop ends by itself, but the audio loop runs until the flag is cleared. Joining the
    // host first keeps blocks playing through its last restore, and joining audio before its flag
    // is cleared would wait for ever.
    host.join();
    running = false;
    audio.join();

    const auto patch = processor.getPatch();
    EXPECT_GE (patch.numSlots, 3);
    EXPECT_LE (patch.numSlots, 6);
    EXPECT_TRUE (std::isfinite (processor.outputLevel.load()));
}
