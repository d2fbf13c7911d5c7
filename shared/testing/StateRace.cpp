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

        if ((++outcome.reads & 15) == 0)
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

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    pump (50);

    int round = 0;
    const auto outcome = raceStateLoads (processor, first, second, race.firstValues, race.secondValues,
                                         [&]
                                         {
                                             if ((++round & 255) == 0)
                                                 editor->createComponentSnapshot (editor->getLocalBounds());
                                             return race.read (*editor);
                                         },
                                         1.5);

    EXPECT_GT (outcome.loads, 20);
    EXPECT_GT (outcome.reads, 100);
    EXPECT_EQ (outcome.strayReads, 0) << outcome.firstStrays.joinIntoString (" | ").substring (0, 400);
}
} // namespace tolvane::testing
