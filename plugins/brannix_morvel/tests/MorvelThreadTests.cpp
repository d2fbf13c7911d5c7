/*
 * Drives one processor from three threads at once, then checks that its rack, undo history and
 * program number came through within bounds. The audio thread loops until told to stop, the host
 * thread makes a fixed 300 passes, and the test's own thread acts as the message thread.
 */
#include "plugins/brannix_morvel/processor/MorvelProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace morvel;

// Program changes from a host thread and blocks from an audio thread while the message thread
// edits, undoes and runs its timer. Built with ThreadSanitizer.
TEST (MorvelThreads, ProgramChangesFromAHostThreadWhileTheMessageThreadEdits)
{
    juce::ScopedJuceInitialiser_GUI gui;
    MorvelProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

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
        for (int i = 0; i < 300; ++i)
        {
            processor.setCurrentProgram (i % 11);
            juce::ignoreUnused (processor.getCurrentProgram(), processor.getProgramName (i % 11));
            // Six of the 300 passes, i = 0 to 250, also restore the state just read.
            if (i % 50 == 0)
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                processor.setStateInformation (state.getData(), (int) state.getSize());
            }
        }
    });

    for (int i = 0; i < 300; ++i)
    {
        processor.addEffect (i % 16);
        processor.toggleSlotMute (i % 4);
        processor.setSlotValue (0, i % 4, (float) (i % 10) / 10.0f);
        processor.removeSlot (0);
        if (i % 3 == 0)
            processor.undo();
        processor.timerCallback();
        juce::ignoreUnused (processor.getPresetName());
    }

    // The host thread ends first, so audio keeps running through its last program change.
    host.join();
    running = false;
    audio.join();
    processor.timerCallback();

    const auto rack = processor.getRack();
    EXPECT_GE (rack.numSlots, 3);
    EXPECT_LE (processor.getUndoCount(), 200);
    // The last program set is 299 % 11 = 2, and no state restore follows it.
    EXPECT_EQ (processor.getCurrentProgram(), 299 % 11);
}
