#include "plugins/korvalen/engine/echo/EchoModule.h"
#include "plugins/korvalen/engine/space/SpaceModule.h"
#include "plugins/korvalen/engine/tests/EngineTestSupport.h"
#include "plugins/korvalen/engine/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

using namespace krvn::dsp;
using namespace krvn::dsp::testing;

namespace
{
using krvn::testing::fs;

// Runs `signal` through the module in 32-sample blocks; from `switchAt` on with `later` settings.
template <typename Module>
void play (Module& module, Stereo& signal, const krvn::SoundSettings& first, const krvn::SoundSettings& later,
           size_t switchAt)
{
    ModuleContext context;
    for (size_t pos = 0; pos < signal.size(); pos += 32)
    {
        const int k = static_cast<int> (std::min<size_t> (32, signal.size() - pos));
        context.seconds = static_cast<double> (pos) / fs;
        context.beatPosition = context.seconds * context.tempo / 60.0;
        module.process (signal.left.data() + pos, signal.right.data() + pos, k, context, pos < switchAt ? first : later,
                        1.0f, 1.0f);
    }
}

// How long a module ran before its reset: not at all, part of a block, a few blocks, and long
// enough for every line to have wrapped.
struct RunCase
{
    const char* name;
    size_t echoSamples, spaceSamples;
};
const RunCase runCases[] = { { "never ran", 0, 0 },
                             { "five samples", 5, 5 },
                             { "a few blocks", 1000, 1000 },
                             { "every line wrapped", 300000, 20000 } };

template <typename Module>
void expectResetSoundsFresh (size_t ranFor, const krvn::SoundSettings& first, const krvn::SoundSettings& later,
                             size_t probeLength)
{
    Module fresh, used;
    fresh.prepare (fs);
    used.prepare (fs);

    auto before = noise (ranFor, 0.7f, 99u);
    play (used, before, first, later, ranFor / 2);
    used.reset();

    const auto probe = noise (probeLength, 0.5f, 7u);
    auto expected = probe, heard = probe;
    play (fresh, expected, first, later, probeLength / 2);
    play (used, heard, first, later, probeLength / 2);
    EXPECT_EQ (heard.left, expected.left);
    EXPECT_EQ (heard.right, expected.right);
}
} // namespace

// A reset module sounds exactly as a freshly prepared one, however long it ran before. The probe
// lasts long enough to read back every place the earlier run wrote.
TEST (KorvalenModuleReset, EchoAfterResetSoundsFresh)
{
    krvn::SoundSettings s;
    s.echoTime = 0; // 1/16 at 120 bpm: 6000 samples
    s.echoRepeats = 0.6f;
    s.echoStereo = 0;
    for (const auto& c : runCases)
    {
        SCOPED_TRACE (c.name);
        expectResetSoundsFresh<EchoModule> (c.echoSamples, s, s, 14000);
    }
}

TEST (KorvalenModuleReset, SpaceAfterResetSoundsFresh)
{
    // Chamber for the first half, then the plate, so that two tanks carry sound and the box none.
    krvn::SoundSettings chamber, plate;
    chamber.spaceType = 1;
    chamber.spaceSize = 0.7f;
    chamber.spaceMix = 0.8f;
    plate = chamber;
    plate.spaceType = 2;
    for (const auto& c : runCases)
    {
        SCOPED_TRACE (c.name);
        expectResetSoundsFresh<SpaceModule> (c.spaceSamples, chamber, plate, 12000);
    }
}
