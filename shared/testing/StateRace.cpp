#include "shared/testing/StateRace.h"

#include "shared/testing/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tolvane::testing
{
juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

StateRaceOutcome raceStateLoads (juce::AudioProcessor& processor, const juce::MemoryBlock& first,
                                 const juce::MemoryBlock& second, const juce::StringArray& firstValues,
                                 const juce::StringArray& secondValues,
                                 const std::function<juce::StringArray()>& read, double seconds)
{
    StateRaceOutcome outcome;
    std::atomic<bool> stop { false };
    std::atomic<int> loads { 0 };

    std::thread host ([&]
                      {
                          for (int n = 0; ! stop.load(); ++n)
                          {
                              const auto& state = (n & 1) == 0 ? first : second;
                              processor.setStateInformation (state.getData(), (int) state.getSize());
                              if ((n & 7) == 7)
                                  stateOf (processor);
                              loads.store (n + 1);
                          }
                      });

    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        const auto values = read();
        for (int i = 0; i < values.size(); ++i)
            if (values[i] != firstValues[i] && values[i] != secondValues[i] && ++outcome.strayReads <= 5)
                outcome.firstStrays.add (values[i]);

        // Mostly reading: what the loads post to an open window (each changed parameter's
        // control) would otherwise take the message thread's whole time.
        if ((++outcome.reads & 127) == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    stop.store (true);
    host.join();
    outcome.loads = loads.load();
    // What the loads posted for the editor runs too, before the editor goes.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return outcome;
}

void expectUntornReads (juce::AudioProcessor& processor, const StateRaceCase& race)
{
    ensureGui();
    race.makeFirst();
    const auto first = stateOf (processor);
    race.makeSecond();
    const auto second = stateOf (processor);

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (race.openEditor)
    {
        editor.reset (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        pump (50);
    }

    const auto outcome = raceStateLoads (processor, first, second, race.firstValues, race.secondValues,
                                         [&] { return race.read (editor.get()); }, 1.5);

    // The two threads met: a round of reading may wait while the window answers what the loads
    // posted to it, so a slow machine reads only some dozens of times.
    EXPECT_GT (outcome.loads, 10);
    EXPECT_GT (outcome.reads, 20);
    EXPECT_EQ (outcome.strayReads, 0) << outcome.firstStrays.joinIntoString (" | ").substring (0, 400);
}
} // namespace tolvane::testing
