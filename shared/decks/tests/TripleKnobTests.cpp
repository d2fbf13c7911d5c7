/*
 * Tests a knob made of three concentric layers, each editing its own parameter: rate in the
 * centre, depth in the ring around it and movement outside. The distance of a press from the
 * centre picks the layer, and a drag then keeps to that layer until release, whatever lies under
 * the pointer. Depth and rate are edited as trims on top of values that the knob reads through a
 * callback, here from the fixture's motion. The last tests need no knob: they check the legend
 * texts and the value ranges that map depth and rate to positions.
 */
#include "shared/decks/TripleKnob.h"
#include "shared/decks/tests/DeckTestSupport.h"

#include <gtest/gtest.h>

using decktest::mouseAt;

namespace
{
struct KnobFixture : ::testing::Test
{
    KnobFixture()
    {
        decktest::ensureGui();
        knob.setBounds (0, 0, 210, 198);
    }

    decktest::TapeParameters p;
    TripleKnob::MotionValues motion;
    // The callback reads motion whenever the knob asks, so a test can change the fields after
    // construction. motion is declared first and therefore outlives the knob.
    TripleKnob knob { p.state, [this] { return motion; } };

    void press (juce::Point<float> at) { knob.mouseDown (mouseAt (knob, at, at)); }
    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {})
    {
        // The event carries the current position and the point of the press, so a second drag from
        // the same start gives the total distance and not a further step.
        knob.mouseDrag (mouseAt (knob, to, from, mods));
    }
    void release (juce::Point<float> from, juce::Point<float> to) { knob.mouseUp (mouseAt (knob, to, from)); }
};

struct GestureLog : juce::AudioProcessorParameter::Listener
{
    int begun = 0, ended = 0;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended) += 1; }
};
} // namespace

TEST_F (KnobFixture, KnobAreaAndZonesInTheEasyPageSlot)
{
    // The 130 px circle is centred across the 210 px width: (210 - 130) / 2 = 40. Its centre is
    // (105, 83) and its radius 65, the figures behind the points in these tests.
    EXPECT_EQ (knob.getKnobArea(), juce::Rectangle<float> (40.0f, 18.0f, 130.0f, 130.0f));

    struct Case
    {
        juce::Point<float> at;
        TripleKnob::Zone zone;
    };
    // The fractions are the distance from the centre over the radius: y = 30 is 53 px away and 53
    // / 65 = 0.82. The knob accepts presses slightly beyond its drawn edge, with the limit between
    // 1.015 and 1.031 radii.
    const Case cases[] = {
        { { 105.0f, 30.0f }, TripleKnob::movement }, // 0.82 radii
        { { 105.0f, 60.0f }, TripleKnob::rate },     // 0.35 radii
        { { 105.0f, 53.0f }, TripleKnob::depth },    // 0.46 radii
        { { 105.0f, 83.0f }, TripleKnob::rate },     // the centre
        { { 105.0f, 17.0f }, TripleKnob::movement }, // 1.015 radii is still on the knob
        { { 105.0f, 16.0f }, TripleKnob::none },     // 1.031 radii is not
        { { 200.0f, 83.0f }, TripleKnob::none },
    };

    for (const auto& c : cases)
        EXPECT_EQ (knob.getZoneAt (c.at), c.zone) << c.at.toString();
}

TEST_F (KnobFixture, PressOffTheKnobStartsNoGestureAndChangesNothing)
{
    GestureLog log;
    // Listening to every parameter catches a gesture on a wrong layer as well as one on movement.
    for (auto* parameter : p.getParameters())
        parameter->addListener (&log);

    // 95 px from the centre is about 1.46 radii, well off the knob though still inside the
    // component.
    const juce::Point<float> off (200.0f, 83.0f);
    press (off);
    drag (off, off.translated (0.0f, -100.0f));
    release (off, off.translated (0.0f, -100.0f));
    knob.mouseDoubleClick (mouseAt (knob, off, off));
    knob.mouseWheelMove (mouseAt (knob, off, off), juce::MouseWheelDetails { 0.0f, 1.0f, false, false, false });

    EXPECT_EQ (log.begun, 0);
    // Movement is still at its default of 40, which none of the five kinds of event may change.
    EXPECT_FLOAT_EQ (p.plain ("movement"), 40.0f);

    for (auto* parameter : p.getParameters())
        parameter->removeListener (&log);
}

TEST_F (KnobFixture, DepthDragIsClampedAtTheTopOfTheRing)
{
    const auto range = TripleKnob::depthRange();
    // The base sits at 0.3 of the range, which leaves 0.7 of upward trim before the sum reaches
    // the end of the ring.
    motion.baseDepthMs = range.convertFrom0to1 (0.3f);
    motion.leftDepthMs = motion.baseDepthMs;

    GestureLog log;
    p.state.getParameter ("depth_trim")->addListener (&log);

    const juce::Point<float> start (105.0f, 53.0f);
    press (start);
    // 220 px is the whole span, so unclamped this would add 1.0 and reach 1.3. The trim stops at
    // 1.0 - 0.3 = 0.7, and the longer drag below gives the same.
    drag (start, start.translated (0.0f, -220.0f));
    EXPECT_NEAR (p.plain ("depth_trim"), 0.7f, 0.002f);
    drag (start, start.translated (0.0f, -400.0f));
    EXPECT_NEAR (p.plain ("depth_trim"), 0.7f, 0.002f);
    release (start, start.translated (0.0f, -400.0f));

    // Two drag events between one press and one release must form a single gesture, or a host
    // would record several edits.
    EXPECT_EQ (log.begun, 1);
    EXPECT_EQ (log.ended, 1);
    EXPECT_FLOAT_EQ (p.plain ("rate_trim"), 0.0f);
    p.state.getParameter ("depth_trim")->removeListener (&log);
}

TEST_F (KnobFixture, MovementDragArithmetic)
{
    struct Case
    {
        const char* name;
        float dx, dy;
        bool shift;
        float expected;
    };
    // From 40 %: value = 0.4 + (0.5 dx - dy) / span, span 220 or 1000 with Shift.
    const Case cases[] = {
        { "up 44 px", 0.0f, -44.0f, false, 60.0f },
        { "right 88 px counts half", 88.0f, 0.0f, false, 60.0f },
        { "down 88 px", 0.0f, 88.0f, false, 0.0f },
        { "shift slows to 1000 px", 0.0f, -100.0f, true, 50.0f },
        { "fraction of a pixel rounds", 0.0f, -43.6f, false, 60.0f },
    };

    for (const auto& c : cases)
    {
        // Each drag starts from the value at the press, so the result of the previous case has to
        // be replaced first.
        p.setPlain ("movement", 40.0f);
        const juce::Point<float> start (105.0f, 30.0f);
        press (start);
        drag (start, start.translated (c.dx, c.dy), c.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys());
        release (start, start.translated (c.dx, c.dy));
        EXPECT_NEAR (p.plain ("movement"), c.expected, 0.01f) << c.name;
    }
}

TEST_F (KnobFixture, HighlightStaysOnTheDraggedLayer)
{
    const juce::Point<float> depthPoint (105.0f, 53.0f);
    knob.mouseMove (mouseAt (knob, depthPoint, depthPoint));
    press (depthPoint);
    // This end point is 58 px from the centre, 0.89 radii, and so lies in the movement zone while
    // the drag still belongs to depth.
    drag (depthPoint, { 105.0f, 25.0f });
    knob.mouseMove (mouseAt (knob, { 105.0f, 25.0f }, { 105.0f, 25.0f }));
    EXPECT_EQ (knob.getHighlightedZone(), TripleKnob::depth);
    release (depthPoint, { 105.0f, 25.0f });
    // Release gives up the held layer and takes the highlight from where the pointer is now.
    EXPECT_EQ (knob.getHighlightedZone(), TripleKnob::movement);
}

TEST_F (KnobFixture, DoubleClickPerZone)
{
    // Every value is moved off its default, so the checks can tell a reset parameter from one that
    // was left alone.
    const auto setAll = [this]
    {
        p.setPlain ("movement", 75.0f);
        p.setPlain ("depth_trim", 0.4f);
        p.setPlain ("rate_trim", -0.3f);
        for (auto* id : { "wow_trim", "flutter_trim", "r_delay_trim", "r_rate_trim", "r_depth_trim", "r_wow_trim", "r_flutter_trim" })
            p.setPlain (id, 1.0f);
    };

    setAll();
    // On the outer layer a double click resets movement and these seven trims, but keeps the depth
    // and rate trims, which have layers of their own.
    knob.mouseDoubleClick (mouseAt (knob, { 105.0f, 30.0f }, { 105.0f, 30.0f }, {}, 2));
    EXPECT_FLOAT_EQ (p.plain ("movement"), 40.0f);
    EXPECT_NEAR (p.plain ("depth_trim"), 0.4f, 1e-5f);
    EXPECT_NEAR (p.plain ("rate_trim"), -0.3f, 1e-5f);
    for (auto* id : { "wow_trim", "flutter_trim", "r_delay_trim", "r_rate_trim", "r_depth_trim", "r_wow_trim", "r_flutter_trim" })
        EXPECT_NEAR (p.plain (id), 0.0f, 1e-4f) << id;

    setAll();
    knob.mouseDoubleClick (mouseAt (knob, { 105.0f, 53.0f }, { 105.0f, 53.0f }, {}, 2));
    EXPECT_NEAR (p.plain ("depth_trim"), 0.0f, 1e-5f);
    EXPECT_NEAR (p.plain ("rate_trim"), -0.3f, 1e-5f);
    EXPECT_FLOAT_EQ (p.plain ("movement"), 75.0f);

    // There is no setAll before this one: rate_trim still holds -0.3 from the step above, which
    // the depth reset had to leave alone.
    knob.mouseDoubleClick (mouseAt (knob, { 105.0f, 83.0f }, { 105.0f, 83.0f }, {}, 2));
    EXPECT_NEAR (p.plain ("rate_trim"), 0.0f, 1e-5f);
}

TEST_F (KnobFixture, WheelMovesTheLayerUnderThePointerAndHonoursReversal)
{
    p.setPlain ("movement", 50.0f);
    const juce::Point<float> outer (105.0f, 30.0f);
    // A wheel delta of 0.5 adds 4 %, so a full unit is worth 8 %. The third field marks the
    // direction as reversed, and the same delta then takes the 4 % away again.
    knob.mouseWheelMove (mouseAt (knob, outer, outer), juce::MouseWheelDetails { 0.0f, 0.5f, false, false, false });
    EXPECT_NEAR (p.plain ("movement"), 54.0f, 0.01f);
    knob.mouseWheelMove (mouseAt (knob, outer, outer), juce::MouseWheelDetails { 0.0f, 0.5f, true, false, false });
    EXPECT_NEAR (p.plain ("movement"), 50.0f, 0.01f);
}

TEST (TripleKnobText, LegendDecimalsFollowTheLargerDepth)
{
    struct Case
    {
        float left, right;
        bool singleDeck;
        const char* expected;
    };
    // Both numbers share one format: two decimals while the larger depth is below 10 ms, one from
    // exactly 10 on, so 9.8 beside 10.0 loses a digit too. With a single deck the right value is
    // left out.
    const Case cases[] = {
        { 3.25f, 4.1f, false, "3.25 \xc2\xb7 4.10 ms" },
        { 12.4f, 9.8f, false, "12.4 \xc2\xb7 9.8 ms" },
        { 9.8f, 10.0f, false, "9.8 \xc2\xb7 10.0 ms" },
        { 3.25f, 0.0f, true, "3.25 ms" },
        { 12.4f, 0.0f, true, "12.4 ms" },
    };

    for (const auto& c : cases)
    {
        TripleKnob::MotionValues motion;
        motion.leftDepthMs = c.left;
        motion.rightDepthMs = c.right;
        EXPECT_EQ (TripleKnob::depthLegendText (motion, c.singleDeck), juce::String::fromUTF8 (c.expected)) << c.expected;
    }

    TripleKnob::MotionValues motion;
    motion.leftRateHz = 0.5f;
    motion.rightRateHz = 1.25f;
    EXPECT_EQ (TripleKnob::rateLegendText (motion, false), juce::String::fromUTF8 ("0.50 \xc2\xb7 1.25 Hz"));
}

TEST (TripleKnobText, LeftRightPairsJoinWithAMiddleDot)
{
    // The caller gives the number of decimals here, and it applies to both values whatever their
    // size.
    EXPECT_EQ (TripleKnob::formatLeftRight (3.25f, 4.1f, 2), juce::String::fromUTF8 ("3.25 \xc2\xb7 4.10"));
    EXPECT_EQ (TripleKnob::formatLeftRight (12.4f, 9.8f, 1), juce::String::fromUTF8 ("12.4 \xc2\xb7 9.8"));
}

TEST (TripleKnobRanges, CentresAndEndsWhereTheMacroPutsThem)
{
    // Positions from the macro's own numbers: depth 0..20 ms with 3 ms in the middle, rate 0..3 Hz with 0.6 Hz
    // in the middle, both a power law x^k through those points, k = ln 0.5 / ln (centre / end).
    struct Case
    {
        const char* name;
        juce::NormalisableRange<float> range;
        float value, position;
    };
    const Case cases[] = {
        { "depth 0", TripleKnob::depthRange(), 0.0f, 0.0f },
        { "depth centre", TripleKnob::depthRange(), 3.0f, 0.5f },
        { "depth 10 ms", TripleKnob::depthRange(), 10.0f, 0.77627f }, // (10 / 20)^0.36537
        { "depth end", TripleKnob::depthRange(), 20.0f, 1.0f },
        { "rate centre", TripleKnob::rateRange(), 0.6f, 0.5f },
        { "rate 1.5 Hz", TripleKnob::rateRange(), 1.5f, 0.74191f }, // (1.5 / 3)^0.43068
        { "rate end", TripleKnob::rateRange(), 3.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        // The tolerance leaves room for the table's rounded positions and for float arithmetic.
        EXPECT_NEAR (c.range.convertTo0to1 (c.value), c.position, 2.0e-4f) << c.name;
        EXPECT_FLOAT_EQ (c.range.start, 0.0f) << c.name;
        EXPECT_FLOAT_EQ (c.range.interval, 0.001f) << c.name;
    }

    // NormalisableRange raises the linear proportion to the power of its skew, so skew is k
    // itself: ln 0.5 / ln (3 / 20) = 0.36537 and ln 0.5 / ln (0.6 / 3) = 0.43068.
    EXPECT_NEAR (TripleKnob::depthRange().skew, 0.36537f, 1.0e-5f);
    EXPECT_NEAR (TripleKnob::rateRange().skew, 0.43068f, 1.0e-5f);
}
