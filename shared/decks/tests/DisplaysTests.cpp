/*
 * Checks the motion of the reel and offset displays by feeding them updates by hand, one call per
 * timer tick, and reading back their state. No real time passes, so each expected value follows
 * from the number of calls and the smoothing step. Both displays carry state from one update to
 * the next, so the order and count of calls within a test matter. The last two tests feed NaN or
 * infinity and then a normal value, to show that the carried state stays usable.
 */
#include "shared/decks/OffsetDisplay.h"
#include "shared/decks/Palette.h"
#include "shared/decks/ReelDisplay.h"
#include "shared/decks/tests/DeckTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr float tick = 1.0f / 30.0f;
// Radians per tick at nominal speed: 0.45 turns per second over 1/30 s is 0.015 turns, about
// 0.0942.
constexpr float turnPerTick = juce::MathConstants<float>::twoPi * 0.45f * tick;
} // namespace

TEST (ReelDisplay, RotationPerTickFollowsTheSpeedRatio)
{
    decktest::ensureGui();

    struct Case
    {
        const char* name;
        float ratio;
        float turnsPerNominalTick;
    };
    // The cases lie on one line, 1 + 40 * (ratio - 1): 1.01 gives 1.4, 0.975 gives 0 and 0.97
    // gives -0.2. A small speed change is thus made large enough to see.
    const Case cases[] = {
        { "nominal speed turns 0.45 per second", 1.0f, 1.0f },
        { "0.97 turns backwards at a fifth", 0.97f, -0.2f },
        { "0.975 stands still", 0.975f, 0.0f },
        { "1.01 turns 1.4 times as fast", 1.01f, 1.4f },
    };

    for (const auto& c : cases)
    {
        // A new reel starts at rotation 0, so a single tick reads directly as the step.
        ReelDisplay reel (palette::copper, "TAPE SPEED");
        reel.update (c.ratio, true, tick);
        EXPECT_NEAR (reel.getRotation(), c.turnsPerNominalTick * turnPerTick, 1e-5f) << c.name;
    }
}

TEST (ReelDisplay, RotationWrapsAtSixTurns)
{
    decktest::ensureGui();
    ReelDisplay reel (palette::copper, "TAPE SPEED");
    // 1000 ticks are 15 turns: two wraps of six turns leave three.
    for (int i = 0; i < 1000; ++i)
        reel.update (1.0f, true, tick);
    // Three turns are 6 pi, about 18.85. The tolerance is wider than for one tick because 1000
    // float additions gather rounding error.
    EXPECT_NEAR (reel.getRotation(), 6.0f * juce::MathConstants<float>::pi, 1e-2f);
}

TEST (ReelDisplay, CentsEaseTowardsThePitchAndReadWithSign)
{
    decktest::ensureGui();
    ReelDisplay reel (palette::teal, "TAPE SPEED");
    reel.update (1.0f, true, tick);
    EXPECT_EQ (reel.getCentsText(), juce::String::fromUTF8 ("+0.0 \xc2\xa2"));

    // A fifth of the way per tick at 1/30 s.
    const auto target = 1200.0f * std::log2 (1.01f);
    // The target is about 17.23 cents, so the first tick from 0 reaches about 3.45.
    reel.update (1.01f, true, tick);
    EXPECT_NEAR (reel.getCents(), 0.2f * target, 1e-4f);
    for (int i = 0; i < 200; ++i)
        reel.update (1.01f, true, tick);
    EXPECT_EQ (reel.getCentsText(), juce::String::fromUTF8 ("+17.2 \xc2\xa2"));

    for (int i = 0; i < 200; ++i)
        reel.update (0.99f, true, tick);
    EXPECT_EQ (reel.getCentsText(), juce::String::fromUTF8 ("-17.4 \xc2\xa2"));

    // No logarithm of zero: a stopped tape aims at 0 cents.
    for (int i = 0; i < 200; ++i)
        reel.update (0.0f, true, tick);
    // The reel comes from about -17.4 cents, so this also shows that it eases back and does not
    // keep its last pitch.
    EXPECT_NEAR (reel.getCents(), 0.0f, 1e-3f);
}

TEST (ReelDisplay, MutedTapeSlowsToAStopAndItsTextGreysOut)
{
    decktest::ensureGui();
    ReelDisplay reel (palette::copper, "TAPE SPEED");
    EXPECT_EQ (reel.getCentsColour(), palette::copper.darker (0.2f));

    float level = 1.0f;
    float rotation = 0.0f;
    for (int i = 0; i < 12; ++i)
    {
        // Each step starts from the reel's own rotation, so rounding does not add up over the
        // loop. The level drops by a twelfth of itself before it scales the turn: the first tick
        // turns 11/12 of a full step.
        const auto before = reel.getRotation();
        reel.update (1.0f, false, tick);
        level -= level / 12.0f;
        rotation = before + turnPerTick * level;
        EXPECT_NEAR (reel.getLevel(), level, 1e-5f) << i;
        EXPECT_NEAR (reel.getRotation(), rotation, 1e-5f) << i;
        // The level is about 0.544 after seven ticks and 0.499 after eight, so the colour changes
        // at i = 7.
        EXPECT_EQ (reel.getCentsColour(), level > 0.5f ? palette::copper.darker (0.2f) : palette::muted) << i;
    }
}

TEST (OffsetDisplay, FollowersJumpOneWayAndGlideTheOther)
{
    decktest::ensureGui();
    OffsetDisplay display;
    for (int i = 0; i < 400; ++i)
        display.setDelays (10.0f, true, 30.0f, true);
    // ASSERT, because the numbers below hold only if both followers have settled at 10.
    ASSERT_NEAR (display.getLeft().floorMs, 10.0f, 1e-3f);
    ASSERT_NEAR (display.getLeft().peakMs, 10.0f, 1e-3f);

    display.setDelays (20.0f, true, 30.0f, true);
    EXPECT_FLOAT_EQ (display.getLeft().peakMs, 20.0f);
    // The floor falls at once but rises by 4 % of the gap per call: 10 + 0.04 * 10 = 10.4, then
    // 10.4 + 0.04 * 9.6 = 10.784. The peak does the reverse.
    EXPECT_NEAR (display.getLeft().floorMs, 10.4f, 1e-3f);
    display.setDelays (20.0f, true, 30.0f, true);
    EXPECT_NEAR (display.getLeft().floorMs, 10.784f, 1e-3f);

    for (int i = 0; i < 400; ++i)
        display.setDelays (20.0f, true, 30.0f, true);
    display.setDelays (10.0f, true, 30.0f, true);
    EXPECT_FLOAT_EQ (display.getLeft().floorMs, 10.0f);
    EXPECT_NEAR (display.getLeft().peakMs, 19.6f, 1e-3f);
    EXPECT_NEAR (display.getRight().floorMs, 30.0f, 1e-3f);
}

TEST (OffsetDisplay, MutedTapeReadsMutedWhileItsFollowersStillMove)
{
    decktest::ensureGui();
    OffsetDisplay display;
    EXPECT_EQ (display.getLeftText(), "L 0.0 ms");

    display.setDelays (18.04f, true, 25.16f, false);
    EXPECT_EQ (display.getLeftText(), "L 18.0 ms");
    EXPECT_EQ (display.getRightText(), "R muted");
    // The mute flag changes only the text; the peak still jumps to the new delay.
    EXPECT_FLOAT_EQ (display.getRight().peakMs, 25.16f);

    display.setDelays (18.0f, false, 25.0f, true);
    EXPECT_EQ (display.getLeftText(), "L muted");
    EXPECT_EQ (display.getRightText(), "R 25.0 ms");
}

TEST (ReelDisplay, AnUnreadableSpeedTurnsAtNominalSpeedAndLeavesNoTrace)
{
    decktest::ensureGui();

    for (auto unreadable : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        ReelDisplay reel (palette::teal, "TAPE SPEED");
        reel.update (unreadable, true, tick);
        EXPECT_NEAR (reel.getRotation(), turnPerTick, 1.0e-5f) << unreadable;
        EXPECT_FLOAT_EQ (reel.getCents(), 0.0f) << unreadable;

        reel.update (1.0f, true, tick);
        EXPECT_NEAR (reel.getRotation(), 2.0f * turnPerTick, 1.0e-5f) << unreadable;
        EXPECT_EQ (reel.getCentsText(), juce::String::fromUTF8 ("+0.0 \xc2\xa2")) << unreadable;
    }
}

TEST (OffsetDisplay, AnUnreadableDelayShowsAtRestAndDoesNotEnterTheFollowers)
{
    OffsetDisplay::Track track;

    for (int i = 0; i < 200; ++i)
        track.update (20.0f, true);

    track.update (std::numeric_limits<float>::quiet_NaN(), true);
    EXPECT_FLOAT_EQ (track.delayMs, 0.0f);
    // The delay shown as 0 must not reach the followers: the floor would drop to 0 at once.
    EXPECT_NEAR (track.floorMs, 20.0f, 0.01f);
    EXPECT_NEAR (track.peakMs, 20.0f, 0.01f);

    // An infinite peak could never glide back, so the normal update that follows would expose it.
    track.update (std::numeric_limits<float>::infinity(), true);
    track.update (20.0f, true);
    EXPECT_FLOAT_EQ (track.delayMs, 20.0f);
    EXPECT_NEAR (track.floorMs, 20.0f, 0.01f);
    EXPECT_NEAR (track.peakMs, 20.0f, 0.01f);
}
