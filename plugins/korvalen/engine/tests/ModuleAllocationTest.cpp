/*
 * Runs eight sound modules as one chain and checks that processing makes no heap allocation and
 * leaves only finite samples. For each sample rate the chain is built and prepared first, then the
 * allocation counter starts, and then short blocks work through half a second of noise while
 * settings, context and weights change. Preparation has to stay ahead of the counter, because it
 * is allowed to allocate.
 */
#include "plugins/korvalen/engine/echo/EchoModule.h"
#include "plugins/korvalen/engine/filter/FilterModule.h"
#include "plugins/korvalen/engine/pan/PanModule.h"
#include "plugins/korvalen/engine/phase/PhaseModule.h"
#include "plugins/korvalen/engine/rotor/RotorModule.h"
#include "plugins/korvalen/engine/space/SpaceModule.h"
#include "plugins/korvalen/engine/squash/SquashModule.h"
#include "plugins/korvalen/engine/tape/TapeModule.h"
#include "plugins/korvalen/engine/tests/ModuleTestSupport.h"
#include "shared/testing/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace krvn::dsp;
using namespace krvn::dsp::testing;

namespace
{
struct AllModules
{
    TapeModule tape;
    SquashModule squash;
    PhaseModule phase;
    FilterModule filter;
    EchoModule echo;
    SpaceModule space;
    PanModule pan;
    RotorModule rotor;

    void prepare (double fs)
    {
        tape.prepare (fs);
        squash.prepare (fs);
        phase.prepare (fs);
        filter.prepare (fs);
        echo.prepare (fs);
        space.prepare (fs);
        pan.prepare (fs);
        rotor.prepare (fs);
    }

    // The modules share the same buffers and work in place, so the output of one is the input of
    // the next, and all get the same weight ramp.
    void process (float* l, float* r, int n, const ModuleContext& c, const krvn::SoundSettings& s, float w0, float w1)
    {
        tape.process (l, r, n, c, s, w0, w1);
        squash.process (l, r, n, c, s, w0, w1);
        phase.process (l, r, n, c, s, w0, w1);
        filter.process (l, r, n, c, s, w0, w1);
        echo.process (l, r, n, c, s, w0, w1);
        space.process (l, r, n, c, s, w0, w1);
        pan.process (l, r, n, c, s, w0, w1);
        rotor.process (l, r, n, c, s, w0, w1);
    }
};
} // namespace

TEST (KorvalenModules, ProcessingNeverAllocates)
{
    for (double fs : { 48000.0, 192000.0 })
    {
        auto modules = std::make_unique<AllModules>();
        modules->prepare (fs);
        auto signal = noise (static_cast<size_t> (fs / 2), 0.5f);
        krvn::SoundSettings settings;
        settings.kaputt = 1.0f;
        ModuleContext context;
        context.kaputt = 1.0f;
        context.accidentIntensity = 0.8f;

        tolvane::testing::AllocationCounter counter;
        size_t pos = 0;
        int step = 0;
        const int sizes[] = { 32, 1, 17, 32, 5 };
        // Room for the largest block is required whatever size comes next, so no block runs past
        // the end; up to 31 samples at the tail stay unprocessed.
        while (pos + 32 <= signal.size())
        {
            const int n = sizes[step % 5];
            // On, fading out, asleep, waking: every path of every module.
            const float w0 = (step / 400) % 3 == 1 ? 0.0f : 1.0f;
            // Steps 0 to 399 hold the weight at 1, steps 400 to 799 hold it at 0, and steps 800 to
            // 1199 ramp from 1 to 0.5 within each block; then the cycle repeats.
            const float w1 = (step / 400) % 3 == 2 ? 0.5f : w0;
            // The age cycles over 3 steps and the block size over 5, so within 15 steps each age
            // meets each entry of the size list.
            settings.tapeAge = step % 3;
            settings.squashType = (step / 7) % 3;
            settings.phaseType = (step / 50) % 2;
            settings.filterType = (step / 30) % 3;
            settings.echoStereo = (step / 90) % 3;
            settings.spaceType = (step / 70) % 3;
            settings.panShape = (step / 60) % 3;
            settings.rotorSpeed = (step / 200) % 3;
            context.tapeAccidentKind = step % 3;
            context.eventNumber = step / 100;
            context.seconds = static_cast<double> (pos) / fs;
            // Two beats per second, or 120 per minute. Both clocks derive from the samples already
            // processed, so they stay continuous across uneven block sizes.
            context.beatPosition = context.seconds * 2.0;
            modules->process (signal.left.data() + pos, signal.right.data() + pos, n, context, settings, w0, w1);
            pos += static_cast<size_t> (n);
            ++step;
        }
        EXPECT_EQ (counter.count(), 0) << fs;
        EXPECT_TRUE (allFinite (signal));
    }
}
