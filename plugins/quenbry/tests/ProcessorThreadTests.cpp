#include "plugins/quenbry/tests/QuenbryTestSupport.h"

#include <thread>

using qnby::testing::ProcessorFixture;

// The host may change programs on its own thread while the editor or a state save reads the name.
TEST_F (ProcessorFixture, PresetNameReadersNeverSeeATornName)
{
    std::atomic<bool> done { false };
    std::atomic<int> seen { 0 };
    std::thread reader ([&]
    {
        while (! done.load())
        {
            const auto name = processor->getCurrentPresetName();
            bool known = false;
            for (const auto& p : qnby::presets::getFactoryPresets())
                known = known || p.name == name;
            EXPECT_TRUE (known) << name;
            ++seen;
        }
    });
    for (int i = 0; i < 300 || seen.load() < 200; ++i)
        processor->setCurrentProgram (i % 29);
    done = true;
    reader.join();
}
