/*
 * Checks the Fog grain effect and the reverbs Room and Halo by running them one sample at a time
 * and reading their outputs and public fields. Each effect is prepared with a sample rate before
 * its first sample. Fog takes its sound from a MemoryRecorder, so its tests fill a recorder first
 * and pass the current write position to each render call. Grain positions are read after
 * publishGrains, with -1 marking an idle slot.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plugins/quenbry/engine/Fog.h"
#include "plugins/quenbry/engine/Halo.h"
#include "plugins/quenbry/engine/Room.h"
#include "plugins/quenbry/tests/QuenbryTestSignals.h"
#include "shared/testing/AllocationCounter.h"

using namespace qnby::dsp;

namespace
{
void fillMemory (MemoryRecorder& memory, std::int64_t frames)
{
    for (std::int64_t i = 0; i < frames; ++i)
    {
        const float x = qnby::testing::sine (i, 0.5, 330.0);
        memory.write (x, x);
    }
}
} // namespace

TEST (Effects, DecayTimesAreClamped)
{
    struct Case
    {
        float asked, used;
    };
    // Requests outside 0.3 to 30 s are pulled to the nearer end; 4 s shows that a value inside the
    // range passes unchanged.
    for (auto c : { Case { 0.1f, 0.3f }, Case { 60.0f, 30.0f }, Case { 4.0f, 4.0f } })
    {
        Room room;
        room.prepare (48000.0);
        room.setDecay (c.asked);
        EXPECT_EQ (room.getDecay(), c.used) << c.asked;
        // A gain of 10^(-3 * length / (rate * decay)) per pass takes a line down 60 dB over the
        // decay time. At 4 s, a line of 1920 samples would get 10^-0.03, about 0.933. Expecting
        // c.used here shows that the gain follows the clamped time.
        EXPECT_NEAR (room.getLineGain (0), std::pow (10.0, -3.0 * room.getLineLength (0) / (48000.0 * c.used)), 1e-6);

        Halo halo;
        halo.prepare (48000.0);
        halo.setDecay (c.asked);
        EXPECT_EQ (halo.getDecayTime(), c.used) << c.asked;
        // The factor is about 0.016 at 0.3 s, 0.734 at 4 s and 0.960 at 30 s, so these cases stay
        // below the 0.97 ceiling.
        EXPECT_NEAR (halo.getDecayFactor(), std::min (std::pow (10.0, -0.537 / c.used), 0.97), 1e-6);
    }
    Halo halo;
    halo.prepare (48000.0);
    halo.setDecay (20.0f);
    EXPECT_NEAR (halo.getDecayFactor(), 0.940, 0.001);
}

TEST (Effects, HaloDelaysScaleWithTheRate)
{
    for (double rate : { 29761.0, 44100.0, 96000.0 })
    {
        Halo halo;
        halo.prepare (rate);
        // Delays are given as sample counts at 29761 Hz, scaled to the running rate, rounded and
        // kept to at least one sample. At 44100 Hz the excursion of 16 becomes 23.7 and so 24.
        auto expected = [rate] (int n) { return std::max (1, (int) std::lround (n * rate / 29761.0)); };
        // The outer parentheses keep the commas inside the braces from splitting the macro
        // arguments.
        EXPECT_EQ (halo.diffuserDelays, (std::array<int, 4> { expected (142), expected (107), expected (379), expected (277) }));
        EXPECT_EQ (halo.leftModulatedBase, expected (672));
        EXPECT_EQ (halo.rightModulatedBase, expected (908));
        EXPECT_EQ (halo.leftAllPassDelay, expected (1800));
        EXPECT_EQ (halo.rightAllPassDelay, expected (2656));
        EXPECT_EQ (halo.excursion, expected (16));
        EXPECT_EQ (halo.tankDelays, (std::array<int, 4> { expected (4453), expected (3720), expected (4217), expected (3163) }));
        EXPECT_EQ (halo.preDelay, (int) std::lround (0.02 * rate));
    }
    Halo plain;
    plain.prepare (29761.0);
    EXPECT_EQ (plain.tankDelays[0], 4453);
    // A rate of -1 falls back to 48000 Hz, which turns 4453 into 7182 samples.
    Halo unrated;
    unrated.prepare (-1.0);
    EXPECT_EQ (unrated.tankDelays[0], (int) std::lround (4453 * 48000.0 / 29761.0));
}

TEST (Effects, ReverbsRingAndDecay)
{
    Room room;
    room.prepare (48000.0);
    room.setDecay (2.0f);
    Halo halo;
    halo.prepare (48000.0);
    halo.setDecay (2.0f);

    // Runs a reverb from sample n up to "to" and sums the squared output from "from" onwards. The
    // impulse goes in at n == 0, and n is a reference so that a second call carries on with the
    // same tail instead of firing another impulse.
    auto energy = [] (auto& reverb, int from, int to, int& n)
    {
        double sum = 0.0;
        for (; n < to; ++n)
        {
            const auto out = reverb.process (n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f);
            if (n >= from)
                sum += (double) out.left * out.left + (double) out.right * out.right;
        }
        return sum;
    };
    for (int which = 0; which < 2; ++which)
    {
        int n = 0;
        // The windows start one second apart, at 0.1 s and 1.1 s. A decay of 60 dB in 2 s loses
        // about 30 dB between them, so the limits of -20 and -50 dB leave room for an uneven tail.
        const double early = which == 0 ? energy (room, 4800, 9600, n) : energy (halo, 4800, 9600, n);
        const double late = which == 0 ? energy (room, 52800, 57600, n) : energy (halo, 52800, 57600, n);
        ASSERT_GT (early, 0.0);
        const double dropDb = 10.0 * std::log10 (late / early);
        EXPECT_LT (dropDb, -20.0) << which;
        EXPECT_GT (dropDb, -50.0) << which;
    }
}

TEST (Effects, SilentInputEndsTheShimmer)
{
    Halo halo;
    halo.prepare (48000.0);
    halo.shimmerAmount = 0.8f;
    for (int i = 0; i < 48000; ++i)
        halo.process (qnby::testing::sine (i, 0.5, 440.0), 0.0f);
    float tail = 0.0f;
    // Feeds 30 s of silence and measures the last second, where shimmer that kept feeding itself
    // would still be heard. The limit of 1e-4 is -80 dB relative to full scale.
    for (int i = 0; i < 48000 * 30; ++i)
    {
        const auto out = halo.process (0.0f, 0.0f);
        if (i >= 48000 * 29)
            tail = std::max (tail, std::abs (out.left));
    }
    EXPECT_LT (tail, 1e-4f);
}

TEST (Effects, FogOffIsSilentAndPublishesNoGrains)
{
    MemoryRecorder memory;
    memory.prepare (48000.0);
    memory.setLength (30.0);
    fillMemory (memory, 5 * 48000);

    Fog fog;
    fog.prepare (48000.0);
    fog.amount = 0.5f;
    for (int i = 0; i < 48000; ++i)
        fog.render (memory, memory.writePosition.load());
    // Grains must be running here, otherwise the silence checked further down would prove nothing.
    fog.publishGrains();
    int active = 0;
    for (auto& p : fog.grainPositions)
        active += p.load() >= 0 ? 1 : 0;
    EXPECT_GT (active, 0);

    // The amount drops while grains are sounding, and the peak must be exactly 0 from the first
    // sample, so a fade-out would fail.
    fog.amount = 0.0f;
    float peak = 0.0f;
    for (int i = 0; i < 4800; ++i)
    {
        const auto out = fog.render (memory, memory.writePosition.load());
        peak = std::max ({ peak, std::abs (out.left), std::abs (out.right) });
    }
    fog.publishGrains();
    EXPECT_EQ (peak, 0.0f);
    for (auto& p : fog.grainPositions)
        EXPECT_EQ (p.load(), -1);
}

TEST (Effects, FogWaitsForEnoughMemory)
{
    MemoryRecorder memory;
    memory.prepare (48000.0);
    memory.setLength (30.0);
    Fog fog;
    fog.prepare (48000.0);
    fog.amount = 1.0f;
    fog.grainLengthFactor = 3.0f;
    // At full fog and factor 3 the shortest grain is (0.6 * 0.24 + 0.06) * 3 = 0.612 s.
    fillMemory (memory, 28800); // 0.6 s: below every grain plus 50 ms
    float peak = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        const auto out = fog.render (memory, memory.writePosition.load());
        peak = std::max (peak, std::abs (out.left) + std::abs (out.right));
    }
    fog.publishGrains();
    EXPECT_EQ (peak, 0.0f);
    for (auto& p : fog.grainPositions)
        EXPECT_EQ (p.load(), -1);

    // Brings the recording to 3.6 s, enough for the same Fog to start grains without another
    // prepare.
    fillMemory (memory, 3 * 48000);
    for (int i = 0; i < 48000; ++i)
        peak = std::max (peak, std::abs (fog.render (memory, memory.writePosition.load()).left));
    EXPECT_GT (peak, 0.0f);
}

TEST (Effects, FogReseedRepeatsItsGrains)
{
    MemoryRecorder memory;
    memory.prepare (48000.0);
    memory.setLength (30.0);
    fillMemory (memory, 5 * 48000);
    Fog fog;
    fog.prepare (48000.0);
    fog.amount = 0.7f;
    // The recording and its write position stay fixed between calls, so outputs can differ only
    // through Fog's own state.
    auto render = [&]
    {
        std::vector<float> out;
        for (int i = 0; i < 24000; ++i)
            out.push_back (fog.render (memory, memory.writePosition.load()).left);
        return out;
    };
    fog.reseed (42);
    const auto a = render();
    // The first render may leave grains part-way through, so an exact match needs reseed to
    // restart those as well as the random sequence.
    fog.reseed (42);
    EXPECT_EQ (a, render());
    fog.reseed (43);
    EXPECT_NE (a, render());
}

TEST (Effects, PerSampleCallsAllocateNothing)
{
    MemoryRecorder memory;
    memory.prepare (48000.0);
    memory.setLength (30.0);
    fillMemory (memory, 2 * 48000);
    Fog fog;
    fog.prepare (48000.0);
    fog.amount = 1.0f;
    Room room;
    room.prepare (48000.0);
    Halo halo;
    halo.prepare (48000.0);
    halo.shimmerAmount = 0.5f;

    // Counting starts after the prepare calls and the recording, so buffers set up there are left
    // out. The setters and resets at the end are held to the same zero as the per-sample calls.
    tolvane::testing::AllocationCounter counter;
    for (int i = 0; i < 48000; ++i)
    {
        const auto f = fog.render (memory, memory.writePosition.load());
        room.process (f.left, f.right);
        halo.process (f.left, f.right);
    }
    fog.publishGrains();
    room.setDecay (12.0f);
    halo.setDecay (12.0f);
    halo.setPreDelay (0.1f);
    room.reset();
    halo.reset();
    EXPECT_EQ (counter.count(), 0);
}
