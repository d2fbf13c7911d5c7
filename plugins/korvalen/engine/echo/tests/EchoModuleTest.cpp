#include "plugins/korvalen/engine/echo/EchoModule.h"
#include "plugins/korvalen/engine/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

using namespace krvn::dsp;
using namespace krvn::dsp::testing;

namespace
{
// Position of the largest sample after `from` on one channel.
size_t firstRepeat (const std::vector<float>& x, size_t from) { return argMaxAbs (x, from); }
} // namespace

TEST (KorvalenEcho, RepeatsSitOnTheNoteValue)
{
    struct Case
    {
        const char* name;
        int choice;
        float tempo;
        double expected;
    } cases[] = { { "1/4 at 120", 5, 120.0f, 24000.0 },   { "1/4. at 120 (default)", 6, 120.0f, 36000.0 },
                  { "1/4T after 1/8.", 4, 120.0f, 16000.0 }, { "1/1 at 20 bpm: 4 s", 9, 20.0f, 192000.0 },
                  { "1/1 below 20 bpm", 9, 5.0f, 192000.0 },   { "1/16 at 120", 0, 120.0f, 6000.0 } };
    for (const auto& c : cases)
    {
        const double fs = 48000.0;
        EXPECT_NEAR (EchoModule::delayTargetSamples (c.choice, c.tempo, 0.0f, 0.3f, fs), c.expected, 0.01) << c.name;

        EchoModule echo;
        echo.prepare (fs);
        krvn::SoundSettings s;
        s.echoTime = c.choice;
        s.echoRepeats = 0.0f;
        s.echoStereo = 2; // mono: both sides carry the repeat
        ModuleContext context;
        context.tempo = c.tempo;
        auto signal = impulse (static_cast<size_t> (c.expected) + 2000);
        run (echo, signal, fs, context, s);
        EXPECT_EQ (signal.left[0], 0.5f) << c.name; // the dry signal passes untouched
        const auto at = static_cast<double> (firstRepeat (signal.left, 100));
        EXPECT_NEAR (at, c.expected, 20.0) << c.name;
    }
}

TEST (KorvalenEcho, RepeatsNearTheBlockLengthSitOnTheNoteValue)
{
    // At 400 Hz and 300 bpm a sixteenth is 20 samples, shorter than a 32-sample block, so each
    // sample must be written before the next reads; an eighth (40) and a dotted eighth (60) lie
    // behind the whole block, which reads first. The block's delay range picks the way.
    struct Case
    {
        const char* name;
        int choice;
        size_t expected;
    } cases[] = { { "1/16: inside the block", 0, 20 }, { "1/8: just behind it", 2, 40 }, { "1/8.: behind it", 3, 60 } };
    for (const auto& c : cases)
    {
        const double fs = 400.0;
        EchoModule echo;
        echo.prepare (fs);
        krvn::SoundSettings s;
        s.echoTime = c.choice;
        s.echoRepeats = 0.0f;
        s.echoStereo = 2;
        ModuleContext context;
        context.tempo = 300.0f;
        auto signal = impulse (200);
        run (echo, signal, fs, context, s);
        const size_t at = argMaxAbs (signal.left, 5);
        EXPECT_NEAR (static_cast<double> (at), static_cast<double> (c.expected), 1.0) << c.name;
        EXPECT_GT (std::abs (signal.left[at]), 0.01f) << c.name;
        // Nothing but the dry impulse comes before the repeat.
        EXPECT_LT (rms (signal.left, 1, c.expected - 3), 1.0e-6) << c.name;
    }
}

TEST (KorvalenEcho, PingPongStartsOnTheLeftAndAlternates)
{
    const double fs = 48000.0;
    EchoModule echo;
    echo.prepare (fs);
    krvn::SoundSettings s;
    s.echoTime = 5;
    s.echoRepeats = 0.5f;
    s.echoStereo = 0;
    ModuleContext context;
    auto signal = impulse (24000 * 2 + 2000);
    run (echo, signal, fs, context, s);
    const size_t first = argMaxAbs (signal.left, 100);
    EXPECT_NEAR (static_cast<double> (first), 24000.0, 20.0);
    // The first repeat is on the left only, 1.3 x 0.55 of what entered the line.
    double leftEnergy = 0.0, rightEnergy = 0.0;
    for (size_t i = 23000; i < 26000; ++i)
    {
        leftEnergy += signal.left[i] * signal.left[i];
        rightEnergy += signal.right[i] * signal.right[i];
    }
    EXPECT_GT (leftEnergy, 0.0);
    EXPECT_EQ (rightEnergy, 0.0);
    const size_t second = argMaxAbs (signal.right, 30000);
    EXPECT_NEAR (static_cast<double> (second), 48000.0, 40.0);
    EXPECT_GT (std::abs (signal.right[second]), 0.0f);
}

TEST (KorvalenEcho, FullFeedbackWithKaputtStaysBounded)
{
    EXPECT_FLOAT_EQ (EchoModule::feedbackGain (1.0f, 1.0f, 0.0f), 1.18f);
    EXPECT_FLOAT_EQ (EchoModule::feedbackGain (1.0f, 1.0f, 1.0f), 1.18f);
    EXPECT_FLOAT_EQ (EchoModule::feedbackGain (0.35f, 0.0f, 0.0f), 0.92f * 0.35f);

    const double fs = 48000.0;
    EchoModule echo;
    echo.prepare (fs);
    krvn::SoundSettings s;
    s.echoTime = 0;
    s.echoRepeats = 1.0f;
    ModuleContext context;
    context.kaputt = 1.0f;
    float peak = 0.0f;
    for (int second = 0; second < 60; ++second)
    {
        auto signal = second < 2 ? noise (48000, 0.8f, static_cast<std::uint32_t> (second + 1)) : Stereo (48000);
        run (echo, signal, fs, context, s);
        ASSERT_TRUE (allFinite (signal)) << second;
        for (size_t i = 0; i < signal.size(); ++i)
            peak = std::max (peak, std::max (std::abs (signal.left[i]), std::abs (signal.right[i])));
    }
    EXPECT_LT (peak, 3.0f);
    EXPECT_GT (echo.displayValue, 0.0f); // still ringing: saturated, not dead
}

TEST (KorvalenEcho, TailRingsAfterSwitchOffThenSleeps)
{
    const double fs = 48000.0;
    EchoModule echo;
    echo.prepare (fs);
    krvn::SoundSettings s;
    s.echoTime = 5;
    s.echoRepeats = 0.0f;
    ModuleContext context;
    auto first = impulse (32);
    echo.process (first.left.data(), first.right.data(), 32, context, s, 1.0f, 0.0f);
    // Switched off: the repeat still arrives.
    Stereo tail (26000);
    run (echo, tail, fs, context, s, 0.0f);
    EXPECT_GT (std::abs (tail.left[argMaxAbs (tail.left)]), 0.05f);
    EXPECT_NEAR (static_cast<double> (argMaxAbs (tail.left) + 32), 24000.0, 20.0);
    EXPECT_FALSE (echo.asleep);
    // Silence in the lines plus 0.1 s plus one delay: asleep, and reset.
    Stereo rest (4800);
    run (echo, rest, fs, context, s, 0.0f);
    EXPECT_TRUE (echo.asleep);
    EXPECT_EQ (echo.displayValue, 0.0f);
    EXPECT_LT (echo.getCurrentDelay(), 0.0);
    const auto quiet = rest;
    run (echo, rest, fs, context, s, 0.0f);
    EXPECT_EQ (rest.left, quiet.left);
}

TEST (KorvalenEcho, NewTempoGlidesTheDelay)
{
    const double fs = 48000.0;
    EchoModule echo;
    echo.prepare (fs);
    krvn::SoundSettings s;
    s.echoTime = 5;
    ModuleContext context;
    Stereo block (320);
    run (echo, block, fs, context, s);
    EXPECT_EQ (echo.getCurrentDelay(), 24000.0);
    context.tempo = 60.0f;
    Stereo glide (12000); // one time constant: 63 % of the way
    run (echo, glide, fs, context, s);
    EXPECT_NEAR (echo.getCurrentDelay(), 24000.0 + 24000.0 * (1.0 - std::exp (-1.0)), 200.0);
}
