#include "plugins/korvalen/engine/morph/Chain.h"
#include "plugins/korvalen/engine/tests/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
using krvn::dsp::Chain;
using krvn::dsp::ModuleContext;

using krvn::testing::fs;

using Noise = krvn::testing::NoiseSource;

// Runs every module of the chain at weight 1 in the default order over `blocks` sub-blocks of 32
// samples of noise; with `heard`, keeps what it gives.
void runModules (Chain& chain, int blocks, Noise& noise, std::vector<float>* heard = nullptr)
{
    static constexpr int order[] = { 0, 1, 3, 2, 7, 4, 5, 6 };
    krvn::SoundSettings settings;
    for (int m = 0; m < 8; ++m)
        settings.moduleOn (m) = true;
    settings.echoRepeats = 0.3f;
    ModuleContext context;
    float left[32], right[32];
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < 32; ++i)
        {
            left[i] = noise.next();
            right[i] = noise.next();
        }
        context.seconds = b * 32.0 / fs;
        context.beatPosition = context.seconds * context.tempo / 60.0;
        for (int m : order)
            chain.processModule (m, left, right, 32, context, settings, 1.0f, 1.0f);
        if (heard != nullptr)
        {
            heard->insert (heard->end(), left, left + 32);
            heard->insert (heard->end(), right, right + 32);
        }
    }
}

// Runs one module alone: noise at weight 1 for `loud` sub-blocks, then silence at weight 0 for
// `quiet` ones; with `heard`, keeps what it gives.
template <typename Module>
void runAlone (Module& module, int loud, int quiet, Noise& noise, std::vector<float>* heard = nullptr)
{
    krvn::SoundSettings settings;
    settings.echoTime = 0;
    settings.echoRepeats = 0.3f;
    ModuleContext context;
    float left[32], right[32];
    for (int b = 0; b < loud + quiet; ++b)
    {
        const bool on = b < loud;
        for (int i = 0; i < 32; ++i)
        {
            left[i] = on ? noise.next() : 0.0f;
            right[i] = on ? noise.next() : 0.0f;
        }
        context.seconds = b * 32.0 / fs;
        context.beatPosition = context.seconds * context.tempo / 60.0;
        module.process (left, right, 32, context, settings, on ? 1.0f : 0.0f, on ? 1.0f : 0.0f);
        if (heard != nullptr)
        {
            heard->insert (heard->end(), left, left + 32);
            heard->insert (heard->end(), right, right + 32);
        }
    }
}

// A module that fell asleep by itself and wakes before, while or after its lines are zeroed
// sounds to the bit as one reset at once (what it did before its lines were spread).
template <typename Module>
void expectWakeSoundsAsReset (const char* name)
{
    for (const int slices : { 0, 7, 1 << 20 })
    {
        SCOPED_TRACE (::testing::Message() << name << ", " << slices << " slices before waking");
        auto atOnce = std::make_unique<Module>();
        auto spread = std::make_unique<Module>();
        for (auto* module : { atOnce.get(), spread.get() })
        {
            module->prepare (fs);
            Noise noise;
            runAlone (*module, 9000, 6000, noise); // every line written through, then four quiet seconds
        }
        ASSERT_TRUE (spread->asleep);
        ASSERT_TRUE (spread->clearing.isPending());
        atOnce->reset();
        for (int s = 0; s < slices && spread->clearing.isPending(); ++s)
            spread->clearing.step (krvn::dsp::SpreadClear::floatsPerStep);

        std::vector<float> expected, heard;
        Noise probe, sameProbe;
        runAlone (*atOnce, 3000, 0, probe, &expected);
        runAlone (*spread, 3000, 0, sameProbe, &heard);
        ASSERT_EQ (heard.size(), expected.size());
        EXPECT_TRUE (heard == expected);
    }
}
} // namespace

TEST (KorvalenChainSleep, AModuleWokenAtAnyPointOfItsClearingSoundsAsIfResetAtOnce)
{
    expectWakeSoundsAsReset<krvn::dsp::EchoModule> ("echo");
    expectWakeSoundsAsReset<krvn::dsp::SpaceModule> ("space");
    expectWakeSoundsAsReset<krvn::dsp::RotorModule> ("rotor");
}

// A chain that falls asleep while audio runs and wakes before, while or after its modules' lines
// are zeroed sounds to the bit as one reset at once.
TEST (KorvalenChainSleep, AChainWokenAtAnyPointOfItsClearingSoundsAsIfResetAtOnce)
{
    for (const int slices : { 0, 7, 1 << 20 })
    {
        SCOPED_TRACE (::testing::Message() << slices << " slices before waking");
        auto atOnce = std::make_unique<Chain>();
        auto spread = std::make_unique<Chain>();
        for (auto* chain : { atOnce.get(), spread.get() })
        {
            chain->prepare (fs);
            Noise noise;
            runModules (*chain, 9000, noise); // six seconds, every line written through
        }
        atOnce->reset();
        spread->fallAsleep();
        ASSERT_TRUE (spread->echo.clearing.isPending());
        for (int s = 0; s < slices; ++s)
            spread->stepClearing();
        spread->finishClearing(); // as the engine does when it wakes a chain

        std::vector<float> expected, heard;
        Noise probe, sameProbe;
        runModules (*atOnce, 3000, probe, &expected);
        runModules (*spread, 3000, sameProbe, &heard);
        ASSERT_EQ (heard.size(), expected.size());
        EXPECT_TRUE (heard == expected);
    }
}
