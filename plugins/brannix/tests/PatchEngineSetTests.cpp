/*
 * Exercises the set of three engines that lets one patch fade into the next. A patch is either put
 * in place at once, cross-faded to, or updated in its values while it plays. The tests step time
 * forward by processing samples and read back the engines' states, so the fade and tail lengths
 * matter to the order of the calls.
 */
#include "plugins/brannix/engine/PatchEngineSet.h"
#include "plugins/brannix/processor/PatchXml.h"
#include "plugins/brannix/tests/TestPatches.h"
#include "shared/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace brannix;
using brannix::testing::patchOf;

namespace
{
std::vector<int> statesOf (const PatchEngineSet& set)
{
    return { set.getEngine (0).getState(), set.getEngine (1).getState(), set.getEngine (2).getState() };
}

// Processes in place, with the same buffers as input and output. The sine starts again at zero on
// each call, and the output is thrown away; what counts is the time that passes in the engines.
void run (PatchEngineSet& set, int numSamples)
{
    std::vector<float> l ((size_t) numSamples), r ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        l[(size_t) i] = r[(size_t) i] = 0.3f * (float) std::sin (0.01 * i);
    set.processPatchEngines (l.data(), r.data(), l.data(), r.data(), numSamples, 120.0, 0.0, false);
}

using S = PatchEngine::State;
} // namespace

// An engine holds two instances per effect type, so a third slot of type 5 would have to share
// one. The reader drops it, leaving knobs 0.1 and 0.2 on instances 0 and 1, and type 2 moves up to
// the third place with its own instance 0.
TEST (PatchEngineSet, AStoredThirdSlotOfATypeIsDroppedSoNoInstanceIsShared)
{
    BrannixPatch patch;
    ASSERT_TRUE (readPatch (juce::ValueTree::fromXml ("<Patch><Slot type=\"5\" u0=\"0.1\"/><Slot type=\"5\" u0=\"0.2\"/>"
                                                      "<Slot type=\"5\" u0=\"0.3\"/><Slot type=\"2\" u0=\"0.4\"/></Patch>"),
                            patch));
    ASSERT_EQ (patch.numSlots, 3);
    EXPECT_EQ (patch.slots[0].values[0], 0.1f);
    EXPECT_EQ (patch.slots[1].values[0], 0.2f);
    EXPECT_EQ (patch.slots[2].type, 2) << "the kept slots close up";

    PatchEngineSet set;
    set.prepare (48000.0);
    set.setEnginesNow (patch);
    const auto& engine = set.getEngine (0);
    EXPECT_EQ (engine.getSlotInstance (0), 0);
    EXPECT_EQ (engine.getSlotInstance (1), 1);
    EXPECT_EQ (engine.getSlotInstance (2), 0) << "the other type's first instance";
}

TEST (PatchEngineSet, QuickRollsReleaseOneEngineAndReuseTheOthers)
{
    PatchEngineSet set;
    set.prepare (48000.0);
    set.setEnginesNow (patchOf ({ 0, 6, 10 }));
    EXPECT_EQ (statesOf (set), (std::vector<int> { S::active, S::idle, S::idle }));

    // The new patch goes to the first idle engine, while the one that was active starts its
    // release.
    set.crossFadeTo (patchOf ({ 1, 3, 6 }), 0.03f, 4.0f);
    EXPECT_EQ (statesOf (set), (std::vector<int> { S::releasing, S::active, S::idle }));

    run (set, 256); // well within 0.03 s
    // After 256 samples, about 5.3 ms, the 30 ms fade is still running. The next roll pushes the
    // engine that was already releasing on to fadingOut, so one engine at a time is left to ring.
    set.crossFadeTo (patchOf ({ 2, 4, 15 }), 0.03f, 4.0f);
    EXPECT_EQ (statesOf (set), (std::vector<int> { S::fadingOut, S::releasing, S::active }));

    run (set, 256);
    set.crossFadeTo (patchOf ({ 5, 8, 12 }), 0.03f, 4.0f);
    EXPECT_EQ (statesOf (set), (std::vector<int> { S::active, S::fadingOut, S::releasing }))
        << "with no engine idle the first one that is not active is cut and reused";

    // One second is enough for the short fade of engine 1 to finish, but not for engine 2, whose
    // tail lasts 4 s.
    run (set, 48000);
    EXPECT_EQ (statesOf (set), (std::vector<int> { S::active, S::idle, S::releasing }));
    run (set, 48000 * 4);
    EXPECT_EQ (statesOf (set), (std::vector<int> { S::active, S::idle, S::idle })) << "the 4 s tail rang out";
}

TEST (PatchEngineSet, ValuesGlideWithoutACrossFadeAndNothingAllocates)
{
    PatchEngineSet set;
    set.prepare (44100.0);
    auto patch = patchOf ({ 0, 2, 6, 6, 14, 15 });
    set.setEnginesNow (patch);
    run (set, 4096);

    // Allocated before the counter exists, so the test's own buffers are not counted.
    std::vector<float> l (2048, 0.1f), r (2048, -0.1f);
    tolvane::testing::AllocationCounter counter;
    for (int step = 0; step < 40; ++step)
    {
        patch.slots[step % 6].values[step % 4] = (float) (step % 5) / 4.0f;
        set.updateValues (patch);
        // Block lengths vary from 1 sample upwards and never pass the 2048 the buffers hold: step
        // 1 gives 98, step 21 gives 2038 and step 22 wraps to 87.
        set.processPatchEngines (l.data(), r.data(), l.data(), r.data(), 1 + (step * 97) % 2048, 90.0, step * 0.1, true);
        if (step == 20)
            set.crossFadeTo (patch, 0.12f, 2.0f);
    }
    EXPECT_EQ (counter.count(), 0);
    EXPECT_TRUE (std::isfinite (set.getOutputLevel()));
}
