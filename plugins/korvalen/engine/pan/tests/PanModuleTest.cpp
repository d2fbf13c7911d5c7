#include "plugins/korvalen/engine/pan/PanModule.h"
#include "plugins/korvalen/engine/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace krvn::dsp;
using namespace krvn::dsp::testing;

TEST (KorvalenPan, WidthZeroPassesTheSignal)
{
    PanModule pan;
    pan.prepare (48000.0);
    krvn::SoundSettings s;
    s.panWidth = 0.0f;
    ModuleContext context;
    const auto input = noise (9600, 0.5f);
    auto output = input;
    run (pan, output, 48000.0, context, s);
    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_NEAR (output.left[i], input.left[i], 1.0e-6f) << i;
        ASSERT_NEAR (output.right[i], input.right[i], 1.0e-6f) << i;
    }
    EXPECT_EQ (pan.displayValue, 0.0f);
}

TEST (KorvalenPan, FullLeftIsTheMidOnTheLeftOnly)
{
    PanModule pan;
    pan.prepare (48000.0);
    krvn::SoundSettings s;
    s.panWidth = 1.0f;
    s.panShape = 1; // square: at the cycle start the position is hard left
    s.panRate = 7;  // 32 bars: it stays there
    ModuleContext context;
    auto signal = noise (4800, 0.5f);
    const auto input = signal;
    run (pan, signal, 48000.0, context, s);
    EXPECT_EQ (pan.getPosition(), -1.0f);
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const float mid = 0.5f * (input.left[i] + input.right[i]);
        ASSERT_NEAR (signal.left[i], std::sqrt (2.0f) * mid, 1.0e-6f) << i;
        ASSERT_NEAR (signal.right[i], 0.0f, 1.0e-6f) << i;
    }
}

TEST (KorvalenPan, RandomStepsFourTimesPerCycle)
{
    const double fs = 48000.0;
    krvn::SoundSettings s;
    s.panWidth = 1.0f;
    s.panShape = 2;
    s.panRate = 0; // a quarter bar: one cycle per beat in 4/4
    std::set<long> held;
    Stereo block (32);
    for (int quarter = 0; quarter < 16; ++quarter)
    {
        // A fresh module takes its target at once, so the position is the held draw.
        PanModule pan;
        pan.prepare (fs);
        ModuleContext c;
        c.beatPosition = quarter * 0.25 + 0.01;
        pan.process (block.left.data(), block.right.data(), 32, c, s, 1.0f, 1.0f);
        const float first = pan.getPosition();
        c.beatPosition += 0.2; // later in the same quarter cycle: no new draw
        pan.process (block.left.data(), block.right.data(), 32, c, s, 1.0f, 1.0f);
        EXPECT_EQ (pan.getPosition(), first) << quarter;
        held.insert (std::lround (first * 1.0e6f));
    }
    EXPECT_GE (held.size(), 14u);
}

TEST (KorvalenPan, GlideTimesFollowTheShape)
{
    struct Case
    {
        const char* name;
        int shape;
        double seconds;
    } cases[] = { { "Sine", 0, 0.01 }, { "Square", 1, 0.012 }, { "Random", 2, 0.04 } };
    for (const auto& c : cases)
    {
        const double fs = 48000.0;
        PanModule pan;
        pan.prepare (fs);
        krvn::SoundSettings s;
        s.panShape = c.shape;
        s.panWidth = 0.0f;
        ModuleContext context;
        context.beatPosition = 0.01;
        Stereo block (32);
        pan.process (block.left.data(), block.right.data(), 32, context, s, 1.0f, 1.0f);
        ASSERT_EQ (pan.getPosition(), 0.0f);
        // An accident pushes to a side: one block covers 1 - exp(-32 / (T fs)) of the way.
        context.accidentIntensity = 1.0f;
        s.panWidth = 1.0f;
        pan.process (block.left.data(), block.right.data(), 32, context, s, 1.0f, 1.0f);
        EXPECT_NEAR (std::abs (pan.getPosition()), 1.0 - std::exp (-32.0 / (c.seconds * fs)), 1.0e-5) << c.name;
    }
}
