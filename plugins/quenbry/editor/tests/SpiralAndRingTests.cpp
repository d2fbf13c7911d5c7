#include "plugins/quenbry/editor/tests/EditorTestSupport.h"
#include "plugins/quenbry/tests/QuenbryTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qnby;
using namespace qnby::testing;

namespace
{
struct SpiralTest : EditorFixture
{
    ui::SpiralView spiral { processor };
    int menus = 0;

    SpiralTest()
    {
        theme::currentLook = 0;
        spiral.setBounds (0, 0, 520, 480);
        spiral.onContextMenu = [this] (const juce::MouseEvent&) { ++menus; };
    }

    void press() { spiral.mouseDown (mouseAt (spiral, { 260.0f, 240.0f }, 1, left)); }

    // Holds the press past the 300 ms hold time, however late a busy machine runs the timer.
    void holdUntilTimerFired()
    {
        press();
        pump (400);
        for (int i = 0; i < 100 && spiral.isHoldTimerRunning(); ++i)
            pump (20);
    }
    void release() { spiral.mouseUp (mouseAt (spiral, { 260.0f, 240.0f }, 1, {})); }
};

struct RingTest : EditorFixture
{
    CaughtMenus caught;
    std::unique_ptr<QuenbryEditor> editor { static_cast<QuenbryEditor*> (processor.createEditor()) };
    ui::LevelRing& ring = editor->getLevelRings();

    juce::Point<float> handle (int side) const { return ring.handlePosition (side); }
    void press (int side, juce::ModifierKeys mods = left, int clicks = 1)
    {
        ring.mouseDown (mouseAt (ring, handle (side), clicks, mods));
    }
    void dragBy (juce::Point<float> start, float dy, juce::ModifierKeys mods = left)
    {
        ring.mouseDrag (mouseAt (ring, start + juce::Point<float> (0.0f, dy), start, mods));
    }
};
} // namespace

TEST_F (SpiralTest, TheSpiralWindsInwardsFromTheTop)
{
    const juce::Point<float> c (260.0f, 240.0f);
    EXPECT_NEAR (ui::SpiralView::pointAt (c, 3.0f, 0.0f, 0.0f).x, 260.0f, 1.0e-3f);
    EXPECT_NEAR (ui::SpiralView::pointAt (c, 3.0f, 0.0f, 0.0f).y, 240.0f - 196.0f, 1.0e-3f);
    // A quarter turn of one turn is a quarter of the way in, to the left of the centre.
    const auto quarter = ui::SpiralView::pointAt (c, 1.0f, 0.25f, 4.0f);
    EXPECT_NEAR (quarter.x, 260.0f - (196.0f - 38.0f + 4.0f), 1.0e-3f);
    EXPECT_NEAR (quarter.y, 240.0f, 1.0e-3f);
    EXPECT_NEAR (ui::SpiralView::pointAt (c, 6.0f, 1.0f, 0.0f).getDistanceFrom (c), 44.0f, 1.0e-3f);

    EXPECT_EQ (ui::SpiralView::guideSegments (ui::SpiralView::turnsFor (60.0f)), 1440);
    EXPECT_EQ (ui::SpiralView::guideSegments (ui::SpiralView::turnsFor (10.0f)), 240);
    EXPECT_EQ (ui::SpiralView::guideSegments (0.5f), 200);

    EXPECT_FALSE (spiral.hitTest (5, 5));
    EXPECT_TRUE (spiral.hitTest (260, 240 - 222));
    EXPECT_FALSE (spiral.hitTest (260, 240 - 224));
}

TEST_F (SpiralTest, TheGuideIsDrawnWhereTheSpiralRuns)
{
    // 30 s of memory wind three turns. Across the centre row the guide crosses the left side at
    // ages 1/12, 5/12 and 9/12 (radius 196 - 152 a: 183.3, 132.7, 82) and the right side at 3/12,
    // 7/12 and 11/12 (158, 107.3, 56.7); halfway between two crossings it is nowhere.
    ASSERT_EQ (plain ("memory"), 30.0f);
    const auto image = snapshotOf (spiral);
    struct Case
    {
        int x;
        bool guide;
    };
    for (const auto& c : { Case { 260 - 184, true }, Case { 260 - 133, true }, Case { 260 - 82, true }, Case { 260 + 158, true },
                           Case { 260 + 107, true }, Case { 260 + 56, true }, Case { 260 - 158, false }, Case { 260 - 107, false },
                           Case { 260 + 183, false }, Case { 260 + 132, false }, Case { 260 + 82, false } })
    {
        // The 1 px guide in ink at alpha 31 over nothing; the pixel beside the crossing may share it.
        const auto alpha = juce::jmax (pixelAt (image, c.x, 240).getAlpha(), pixelAt (image, c.x - 1, 240).getAlpha());
        if (c.guide)
            EXPECT_GE (alpha, 12) << c.x;
        else
            EXPECT_EQ (alpha, 0) << c.x;
    }
    // The newest sound enters at the top: the guide's first point lies on radius 196 straight above c.
    EXPECT_GE (juce::jmax (pixelAt (image, 258, 240 - 196).getAlpha(), pixelAt (image, 258, 240 - 197).getAlpha()), 12);
}

TEST_F (SpiralTest, ATapAsksForAnAnswerAndAHoldFreezesUntilTheRelease)
{
    // A press released before the hold time is a tap.
    press();
    pump (100);
    ASSERT_TRUE (spiral.isHoldTimerRunning());
    release();
    EXPECT_TRUE (processor.answerNowRequest.exchange (false));
    EXPECT_EQ (plain ("freeze"), 0.0f);

    GestureCounter gestures (parameter ("freeze"));
    holdUntilTimerFired();
    EXPECT_EQ (plain ("freeze"), 1.0f);
    release();
    EXPECT_EQ (plain ("freeze"), 0.0f);
    EXPECT_FALSE (processor.answerNowRequest.load());
    EXPECT_EQ (gestures.begun, 2);
    EXPECT_EQ (gestures.ended, 2);

    setPlain ("freeze", 1.0f); // already frozen: a long press is a tap
    holdUntilTimerFired();
    release();
    EXPECT_EQ (plain ("freeze"), 1.0f);
    EXPECT_TRUE (processor.answerNowRequest.load());

    spiral.mouseDown (mouseAt (spiral, { 260.0f, 240.0f }, 1, right));
    EXPECT_FALSE (spiral.isHoldTimerRunning());
    EXPECT_EQ (menus, 1);
}

TEST_F (SpiralTest, AnEmptyMemoryShowsBorderGuideAndCentreAndFreezingTintsIt)
{
    const auto empty = snapshotOf (spiral);
    EXPECT_TRUE (near (pixelAt (empty, 260, 240), ink));       // the centre dot
    EXPECT_TRUE (near (pixelAt (empty, 260, 240 - 222), ink)); // the border
    EXPECT_TRUE (near (pixelAt (empty, 260, 240 - 20), juce::Colour (0xFFEFE9DE))); // the centre disc
    EXPECT_EQ (pixelAt (empty, 260, 240 - 210).getAlpha(), 0);

    // The glow follows the answers' level; one that cannot be read is no glow at all.
    processor.voiceLevel = 1.0f;
    EXPECT_TRUE (near (pixelAt (snapshotOf (spiral), 260 + 11, 240), ink)); // dot of radius 13
    processor.voiceLevel = std::numeric_limits<float>::quiet_NaN();
    const auto unreadable = snapshotOf (spiral);
    EXPECT_TRUE (near (pixelAt (unreadable, 260 + 11, 240), juce::Colour (0xFFEFE9DE)));
    EXPECT_TRUE (near (pixelAt (unreadable, 260 + 5, 240), ink)); // the still dot of radius 9
    processor.voiceLevel = 0.0f;

    processor.frozen = true;
    const auto frozen = pixelAt (snapshotOf (spiral), 260, 240 - 210);
    EXPECT_NEAR (frozen.getAlpha(), 41, 1);
    EXPECT_TRUE (near (frozen.withAlpha (1.0f), juce::Colour (0xFF9FC3D6), 14)); // 8-bit premultiplied
}

TEST_F (SpiralTest, ForgettingAFullMemoryCollapsesRingsForSevenTenthsOfASecond)
{
    // Below the centre the guide runs well inside radius 196, where the first ring starts.
    const auto ringPixel = [this] { return pixelAt (snapshotOf (spiral), 260, 240 + 196).getAlpha(); };
    processor.memory.sampleRate = 48000.0;

    processor.memory.validCount = 48000; // a second
    EXPECT_EQ (ringPixel(), 0);
    processor.memory.validCount = 0;
    EXPECT_GT (ringPixel(), 60);
    pump (800);
    EXPECT_EQ (ringPixel(), 0);

    processor.memory.validCount = 14400; // 0.3 s: nothing much was lost
    ringPixel();
    processor.memory.validCount = 0;
    EXPECT_EQ (ringPixel(), 0);
}

TEST_F (SpiralTest, ARecordedPhraseDrawsBarsArcsAndOnsetsAndAVoiceItsColour)
{
    processor.memory.prepare (48000.0);
    processor.detector.prepare (48000.0);
    const auto phrase = recordPhrase (processor.memory, processor.detector, 4);
    ASSERT_GT (processor.memory.validLevelCount.load(), 10);

    const auto plain = snapshotOf (spiral);
    writeSnapshotForReview (spiral, "spiral-phrase");

    // A pitched snippet over the phrase, played by voice 0.
    qnby::dsp::ReplyPlan plan;
    plan.count = 1;
    plan.cutCount = 1;
    plan.snippets[0].start = phrase.start;
    plan.snippets[0].end = phrase.end;
    plan.snippets[0].pitch = 7.0f;
    logReply (processor, 1, plan);
    processor.voicePlaying[0] = true;
    processor.voiceReplyNumber[0] = 1;
    processor.voicePosition[0] = (phrase.start + phrase.end) / 2;
    processor.voiceLevel = 0.25f;

    const auto playing = snapshotOf (spiral);
    writeSnapshotForReview (spiral, "spiral-voice");
    int pitched = 0, differing = 0;
    const auto pitch = juce::Colour (0xFFA8338A);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 520; ++x)
        {
            pitched += near (pixelAt (playing, x, y), pitch, 10) ? 1 : 0;
            differing += pixelAt (playing, x, y) != pixelAt (plain, x, y) ? 1 : 0;
        }
    EXPECT_GT (pitched, 30);
    EXPECT_GT (differing, pitched);

    processor.frozen = true;
    writeSnapshotForReview (spiral, "spiral-voice-frozen");
}

TEST_F (RingTest, DraggingAHandleSetsItsGainInSteps)
{
    ASSERT_EQ (ring.handleAt (handle (0)), 0);
    ASSERT_EQ (ring.handleAt (handle (1)), 1);
    // 0 dB sits at (24 * 0.7 / 36 + 0.15) of the half ring, up from the bottom on the left.
    const auto expectedAngle = juce::MathConstants<float>::pi * (1.0f + 0.6166667f);
    EXPECT_NEAR (handle (0).x, 260.0f + 245.0f * std::sin (expectedAngle), 0.01f);
    EXPECT_NEAR (handle (0).y, 260.0f - 245.0f * std::cos (expectedAngle), 0.01f);

    struct Case
    {
        float dy;
        juce::ModifierKeys mods;
        float expected;
    };
    for (const auto& c : { Case { -100.0f, left, 12.0f }, Case { -100.0f, left.withFlags (juce::ModifierKeys::shiftModifier), 3.0f },
                           Case { 40.0f, left, -6.0f }, Case { 300.0f, left, -24.0f } })
    {
        setPlain ("inputGain", 0.0f);
        const auto start = handle (0);
        GestureCounter gestures (parameter ("inputGain"));
        press (0, c.mods);
        dragBy (start, c.dy, c.mods);
        ring.mouseUp (mouseAt (ring, start + juce::Point<float> (0.0f, c.dy), start, c.mods));
        EXPECT_NEAR (plain ("inputGain"), c.expected, 1.0e-4f) << c.dy;
        EXPECT_EQ (gestures.begun, 1);
        EXPECT_EQ (gestures.ended, 1);
    }

    setPlain ("outputGain", 7.5f);
    ring.mouseDoubleClick (mouseAt (ring, handle (1), 2, left));
    EXPECT_EQ (plain ("outputGain"), 0.0f);

    setPlain ("outputGain", 4.0f);
    press (1, right);
    ring.mouseDrag (mouseAt (ring, handle (1) + juce::Point<float> (0.0f, -50.0f), handle (1), right));
    ASSERT_EQ (caught.menus.size(), 1u);
    EXPECT_EQ (linesOf (caught.menus[0].menu)[0].text, "OUTPUT");
    EXPECT_EQ (plain ("outputGain"), 4.0f);

    EXPECT_FALSE (ring.hitTest (260, 260)); // clicks away from the handles reach the spiral
}

TEST_F (RingTest, MetersRiseAtOnceAndFallTwentyDecibelsASecond)
{
    processor.outputPeak = 1.0f;
    ring.updateLevels();
    EXPECT_NEAR (ring.getLevelDb (1), 0.0f, 1.0e-4f);
    EXPECT_EQ (ring.getLevelDb (0), -100.0f);

    const auto image = snapshotOf (ring);
    writeSnapshotForReview (ring, "rings");
    // Near the top of the output half the segments are almost the red of a full level.
    const auto top = pixelAt (image, 275, 260 - 236);
    EXPECT_TRUE (near (top, juce::Colour (0xFFA83428), 24)) << top.toString();
    EXPECT_TRUE (near (pixelAt (image, 245, 260 - 236), juce::Colour (0xFFD8CFC0), 4)); // the silent input's track

    juce::Thread::sleep (2000); // the window was blocked
    ring.updateLevels();
    EXPECT_GE (ring.getLevelDb (1), -4.0f - 1.0e-3f);
    EXPECT_LT (ring.getLevelDb (1), 0.0f);
    EXPECT_NEAR (ring.getPeakHoldDb (1), 0.0f, 1.0e-4f); // held for a second

    processor.inputPeak = std::numeric_limits<float>::infinity();
    ring.updateLevels();
    EXPECT_EQ (ring.getLevelDb (0), -100.0f);
}

namespace
{
// A colour at a fraction of its alpha over an opaque one, worked out channel by channel.
juce::Colour over (juce::Colour below, juce::Colour above, float alpha)
{
    const auto mix = [alpha] (juce::uint8 b, juce::uint8 a) { return (juce::uint8) juce::roundToInt (b + (a - b) * alpha); };
    return juce::Colour (mix (below.getRed(), above.getRed()), mix (below.getGreen(), above.getGreen()),
                         mix (below.getBlue(), above.getBlue()));
}

// The pixel whose centre lies nearest to the point at a fraction of a half ring (input on the
// left, from the bottom) and a radius, around the ring's centre (260, 260).
juce::Point<int> ringPixel (int side, float fraction, float radius)
{
    const auto angle = juce::MathConstants<float>::pi * (side == 0 ? 1.0f + fraction : 1.0f - fraction);
    return { (int) std::floor (260.0f + radius * std::sin (angle)), (int) std::floor (260.0f - radius * std::cos (angle)) };
}
} // namespace

TEST_F (RingTest, TheLitArcIsEvenOnJointsAndBetweenThem)
{
    processor.inputPeak = std::pow (10.0f, -24.0f / 20.0f); // lit from the bottom to halfway up the left
    ring.updateLevels();
    const auto image = snapshotOf (ring);
    writeSnapshotForReview (ring, "ring-at-minus-24-db");

    // Ink at alpha 204 over the track, once, everywhere: the joints of the 90 segments of the
    // half ring included.
    const auto lit = over (track, ink, 204.0f / 255.0f);
    int checked = 0;
    for (int k = 3; k < 44; ++k)
    {
        for (const auto fraction : { (float) k / 90.0f, ((float) k + 0.5f) / 90.0f })
        {
            const auto p = ringPixel (0, fraction, 236.0f);
            // Only pixels the 3 px stroke covers whole.
            if (std::abs (juce::Point<float> ((float) p.x + 0.5f, (float) p.y + 0.5f).getDistanceFrom ({ 260.0f, 260.0f }) - 236.0f) > 0.6f)
                continue;
            ++checked;
            EXPECT_TRUE (near (pixelAt (image, p.x, p.y), lit, 6))
                << (fraction * 90.0f) << " of 90: " << pixelAt (image, p.x, p.y).toString() << " for " << lit.toString();
        }
    }
    EXPECT_GT (checked, 20);
}

TEST_F (RingTest, TrackLevelTickHandlesAndNowMarkAreDrawnWhereTheRingPutsThem)
{
    processor.inputPeak = std::pow (10.0f, -24.0f / 20.0f); // level and peak hold at fraction 0.5 of the input half
    ring.updateLevels();
    setPlain ("inputGain", 0.0f);
    const auto image = snapshotOf (ring);

    // 0 dB of gain sits at (0 + 24) * 0.7 / 36 + 0.15 of the half ring; the handle's triangle runs from
    // radius 240 to 250 on that line.
    const auto gainFraction = 24.0f * 0.7f / 36.0f + 0.15f;
    struct Case
    {
        const char* what;
        juce::Point<int> pixel;
        juce::Colour colour;
        int alpha;
    };
    const Case cases[] = {
        { "lit input", ringPixel (0, 0.25f, 236.0f), over (track, ink, 204.0f / 255.0f), 255 },
        { "dark input", ringPixel (0, 0.75f, 236.0f), track, 255 },
        { "silent output", ringPixel (1, 0.25f, 236.0f), track, 255 },
        { "peak tick", ringPixel (0, 0.5f, 240.5f), ink, 255 },
        { "input handle", ringPixel (0, gainFraction, 245.0f), ink, 217 },
        { "outside the tick", ringPixel (0, 0.5f, 244.0f), ink, 0 },
        { "now mark", { 259, 14 }, ink, 255 },
    };
    for (const auto& c : cases)
    {
        const auto drawn = pixelAt (image, c.pixel.x, c.pixel.y);
        EXPECT_NEAR (drawn.getAlpha(), c.alpha, 8) << c.what << " " << drawn.toString();
        if (c.alpha > 0)
        {
            EXPECT_TRUE (near (drawn, c.colour, 8)) << c.what << " " << drawn.toString();
        }
    }
}

TEST_F (RingTest, ADoubleClickOnAHandleIsOneGestureAndOneUndoStep)
{
    putOnDesktop (*editor);
    const PeerMouse mouse { *editor };
    setPlain ("inputGain", 5.0f);
    const auto onHandle = (handle (0) + juce::Point<float> (0.0f, 70.0f)).roundToInt(); // the ring sits at y 70

    GestureCounter gestures (parameter ("inputGain"));
    mouse.press (onHandle);
    mouse.release (onHandle);
    mouse.press (onHandle);
    mouse.release (onHandle);
    pump (20);

    EXPECT_EQ (plain ("inputGain"), 0.0f);
    EXPECT_EQ (gestures.sequence.joinIntoString (","), "begin,end,begin,value,end");
    ASSERT_EQ (processor.undoHistory().size(), 1u);
    processor.undo();
    EXPECT_NEAR (plain ("inputGain"), 5.0f, 1.0e-3f);
}

TEST_F (RingTest, AFaintUndoButtonStillUndoes)
{
    auto& undo = editor->undoButton;
    const auto faint = snapshotOf (undo);
    setPlain ("fog", 0.9f);
    processor.beginUndoGesture();
    setPlain ("fog", 0.1f);
    processor.endUndoGesture();
    processor.beginUndoGesture();
    setPlain ("fog", 0.5f);
    processor.endUndoGesture();
    const auto bright = snapshotOf (undo);
    // The ring's top edge, 0.75 px in: line colour at 35 % against its full strength.
    EXPECT_LT (pixelAt (faint, 16, 0).getAlpha() * 2, pixelAt (bright, 16, 0).getAlpha());

    undo.mouseUp (mouseAt (undo, { 16.0f, 16.0f }, 1, {}));
    EXPECT_NEAR (plain ("fog"), 0.1f, 1.0e-4f);

    ui::RoundButton odd ("nothing", {});
    bool clicked = false;
    odd.onClick = [&clicked] (const juce::MouseEvent&) { clicked = true; };
    odd.isAvailable = [] { return false; };
    odd.setBounds (0, 0, 32, 32);
    odd.mouseUp (mouseAt (odd, { 16.0f, 16.0f }, 1, {}));
    EXPECT_TRUE (clicked);
    odd.mouseUp (mouseAt (odd, { 40.0f, 16.0f }, 1, {}));
    odd.setIcon ("close");
    EXPECT_EQ (odd.getProperties()["qnbyTip"].toString(), "close");
}
