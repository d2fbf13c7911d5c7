#include "shared/platform/StateProperties.h"
#include "shared/testing/GuiTestSupport.h"
#include "shared/testing/InertProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A host naming presets on a thread of its own while the message thread writes parameter values
// into the tree, as the tree's own timer does: built under the thread sanitizer, any walk of the
// tree's listeners on both threads at once fails the run, and the tree still ends up with the
// host's last name.
TEST (StatePropertiesRace, AHostThreadSettingPropertiesNeverMeetsTheTreesOwnWrites)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    tolvane::testing::InertProcessor processor;
    juce::AudioProcessorValueTreeState parameters (
        processor, nullptr, "State",
        { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level", 0.0f, 1.0f, 0.5f) });
    tolvane::platform::StateProperties properties (parameters);
    auto* level = parameters.getParameter ("level");

    std::atomic<bool> done { false };
    std::atomic<int> named { 0 };
    std::thread host ([&] {
        for (int i = 1; i <= 4000; ++i)
        {
            properties.set ("presetName", "Preset " + juce::String (i));
            named = i;
        }
        done = true;
    });

    int writes = 0;
    while (! done || writes < 200)
    {
        level->setValueNotifyingHost ((float) (writes % 100) / 100.0f);
        parameters.copyState(); // writes the values into the tree, as its timer does
        tolvane::testing::pump (0);
        ++writes;
    }
    host.join();

    EXPECT_EQ (properties.get ("presetName").toString(), "Preset 4000");
    EXPECT_TRUE (tolvane::testing::pumpUntil ([&] { return parameters.state.getProperty ("presetName").toString() == "Preset 4000"; }))
        << "the tree holds " << parameters.state.getProperty ("presetName").toString();
    EXPECT_EQ (properties.copyState().getProperty ("presetName").toString(), "Preset 4000");
}
