/*
 * Checks the editor's displays and its kick lens against a real KorvalenProcessor. The tests write
 * readings straight into the engine readout or the parameters, call update by hand with a fixed
 * tick, and then compare values or the pixels of a snapshot. Levels pass through two stages:
 * ui::Meter takes peaks out of the readout and makes them fall, and ui::LevelMeter follows that
 * meter with its hold, so in a tick update has to come before updateHold. The lens works the other
 * way, from the mouse to the kick parameter, where a recorder counts the gestures and values it
 * sends.
 */
#include "plugins/korvalen/editor/Meters.h"
#include "plugins/korvalen/editor/tests/WidgetFixture.h"
#include "plugins/korvalen/processor/KorvalenProcessor.h"

#include "shared/testing/GuiTestSupport.h"
#include "shared/testing/TestProbes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace krvn;
using tolvane::testing::mouseAt;
using GestureRecorder = tolvane::testing::ParameterRecorder;
using tolvane::testing::countPixelsNear;
using Readout = dsp::EngineReadout;

using krvn::testing::tick;
// The readout writes U+2212 for its sign, not the ASCII hyphen, so an expected text typed with "-"
// would not match.
const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

// Bases are constructed before members, in the order they are listed, so GuiFirst is in place
// before riso and processor are built and is destroyed after them. Widgets are locals of the test
// bodies and therefore die before the processor they refer to.
struct MetersTest : tolvane::testing::GuiFirst, ::testing::Test
{
    // Takes a linear gain, not decibels. Pair p owns entries 2p and 2p + 1, left then right, so
    // the output meter (pair 1) reads 2 and 3 and the input meter (pair 0) reads 0 and 1.
    void peak (int entry, float value) { processor.engine.readout.peaks[(size_t) entry].store (value); }

    std::shared_ptr<theme::Riso> riso = theme::getSharedRiso();
    KorvalenProcessor processor;
};

TEST_F (MetersTest, BallisticsJumpUpFallAt24DbPerSecondAndRestAtMinus60)
{
    ui::Meter meter (processor, 1);
    // A Meter starts its own timer when constructed. With it stopped, the level moves only through
    // the update calls below, and the tick counts stay exact.
    meter.stopTimer();
    peak (2, 1.0f);
    peak (3, 0.5f);
    meter.update (tick);
    EXPECT_NEAR (meter.getLevel (0), 0.0f, 1.0e-4f);
    EXPECT_NEAR (meter.getLevel (1), -6.0206f, 1.0e-3f);
    // Since the entry goes back to 0, the next ticks see no new peak and the level is free to
    // fall. Were the value left in place, the same 0 dB would be found again and the loop below
    // would not move.
    EXPECT_EQ (processor.engine.readout.peaks[2].load(), 0.0f); // taken, not copied

    // Fifteen ticks at 24 dB per second give 12 dB, which makes one tick a 30th of a second and
    // one step 0.8 dB.
    for (int i = 0; i < 15; ++i)
        meter.update (tick);
    EXPECT_NEAR (meter.getLevel (0), -12.0f, 1.0e-3f);

    // A smaller peak than the falling level does not stop the fall.
    peak (2, 0.01f); // -40 dB
    meter.update (tick);
    EXPECT_NEAR (meter.getLevel (0), -12.8f, 1.0e-3f);

    // Ninety steps of 0.8 dB would take the left channel 72 dB down from -12.8, well past the
    // floor, so both channels must stop at exactly -60.
    for (int i = 0; i < 90; ++i)
        meter.update (tick);
    EXPECT_FLOAT_EQ (meter.getLevel (0), -60.0f);
    EXPECT_FLOAT_EQ (meter.getLevel (1), -60.0f);

    // The input pair reads its own entries.
    ui::Meter input (processor, 0);
    input.stopTimer();
    // A gain of 2 is about +6.02 dB. The expected 6.0 is tighter than that difference, so this
    // also checks the upper limit of the scale. Entry 0 was not written, so the left channel stays
    // at the floor.
    peak (1, 2.0f);
    input.update (tick);
    EXPECT_FLOAT_EQ (input.getLevel (0), -60.0f);
    EXPECT_NEAR (input.getLevel (1), 6.0f, 1.0e-4f);
}

TEST_F (MetersTest, HoldStaysOneSecondThenFalls20DbPerSecondNeverBelowTheLevel)
{
    ui::Meter meter (processor, 1);
    meter.stopTimer();
    ui::LevelMeter level (riso.get(), meter, "OUT");

    peak (2, 1.0f);
    int ticks = 0;
    // Runs both stages in the order the hold depends on: with updateHold first, the opening tick
    // would still see the meter before it had taken the peak.
    const auto advance = [&] (int n) {
        for (int i = 0; i < n; ++i, ++ticks)
        {
            meter.update (tick);
            level.updateHold (tick);
        }
    };
    advance (1);
    EXPECT_NEAR (level.getHoldLevel (0), 0.0f, 1.0e-4f);
    advance (28); // just under a second after the peak
    EXPECT_NEAR (level.getHoldLevel (0), 0.0f, 1.0e-4f);

    // Now 45 ticks in. The peak came on tick 1 and is held for 30 ticks, which leaves 14 of
    // falling, or about -9.3 dB. One tick is worth 0.67 dB, hence the tolerance of 0.7. The level
    // has fallen since tick 1 and is near -35 dB, far below the hold.
    advance (16); // 14 ticks of falling, give or take one
    EXPECT_NEAR (level.getHoldLevel (0), -20.0f * 14.0f / 30.0f, 0.7f);
    EXPECT_GT (level.getHoldLevel (0), meter.getLevel (0));

    // At tick 90 the hold has fallen for 59 ticks, to about -39.3 dB.
    advance (45); // three seconds: the level rests at -60, the hold is still falling
    EXPECT_NEAR (level.getHoldLevel (0), -20.0f * 59.0f / 30.0f, 0.7f);
    // Another 60 ticks would bring the hold to about -79 dB, so it has to stop at the -60 floor.
    // The readout then shows an en dash instead of a number.
    advance (60);
    EXPECT_FLOAT_EQ (level.getHoldLevel (0), -60.0f);
    EXPECT_EQ (ui::LevelMeter::formatReadout (std::max (level.getHoldLevel (0), level.getHoldLevel (1))),
               juce::String::charToString ((juce::juce_wchar) 0x2013));
}

TEST_F (MetersTest, ReadoutTexts)
{
    // The pairs straddle two borders. -0.04 rounds to zero and must lose its sign, while -0.06
    // rounds to 0.1 and keeps it. -53.9 is still written as a number, but from -54 down the text
    // is an en dash.
    const std::pair<float, juce::String> cases[] = {
        { -0.04f, "0.0" }, { -0.06f, minus + "0.1" }, { 6.0f, "6.0" },          { -3.0f, minus + "3.0" },
        { -53.9f, minus + "53.9" }, { -54.0f, juce::String::charToString ((juce::juce_wchar) 0x2013) },
        { -100.0f, juce::String::charToString ((juce::juce_wchar) 0x2013) },
    };
    for (const auto& [level, text] : cases)
        EXPECT_EQ (ui::LevelMeter::formatReadout (level), text) << level;

    // Above full scale the meter stops at +6 dB, so the readout never says more than 6.0.
    ui::Meter meter (processor, 1);
    meter.stopTimer();
    ui::LevelMeter level (riso.get(), meter, "OUT");
    // A gain of 8 is about +18 dB, so without the limit in the meter the hold would read 18.1.
    peak (2, 8.0f);
    meter.update (tick);
    level.updateHold (tick);
    EXPECT_EQ (ui::LevelMeter::formatReadout (level.getHoldLevel (0)), "6.0");
}

TEST_F (MetersTest, LevelMeterDrawsItsZonesHoldAndAnOrangeReadoutWhenHot)
{
    ui::Meter meter (processor, 1);
    meter.stopTimer();
    ui::LevelMeter level (riso.get(), meter, "OUT");
    level.setSize (60, 168);
    // Repeats the widget's scale for a height of 168: 0 dB lies at y = 44 and -48 dB at y = 146,
    // so -30 dB comes to 107.75 and is rounded to 108. If the layout of the meter changes, these
    // constants have to change with it.
    const auto yOf = [] (float v) { return juce::roundToInt (44.0f + (1.0f - (v + 48.0f) / 48.0f) * (168.0f - 66.0f)); };

    peak (2, std::pow (10.0f, -2.0f / 20.0f)); // left at -2 dB, right silent
    meter.update (tick);
    level.updateHold (tick);
    auto image = tolvane::testing::snapshotOf (level);

    EXPECT_EQ (image.getPixelAt (12, yOf (-3.0f)).getARGB(), theme::orange);
    EXPECT_EQ (image.getPixelAt (12, yOf (-9.0f)).getARGB(), theme::amber);
    EXPECT_EQ (image.getPixelAt (12, yOf (-30.0f)).getARGB(), theme::cream);
    EXPECT_EQ (image.getPixelAt (12, yOf (-1.0f)).getARGB(), theme::wellGrid); // above the level
    EXPECT_EQ (image.getPixelAt (48, yOf (-30.0f)).getARGB(), theme::wellGrid); // right channel empty
    // The strip from y = 21 to 36 holds the readout, above the bars. Counting pixels near the
    // colour instead of testing one point leaves room for the shape and the smoothed edges of the
    // digits.
    EXPECT_GT (countPixelsNear (image, { 0, 21, 60, 16 }, theme::colour (theme::orange)), 10);

    // Four seconds clear the old peak: the hold stays for one and then falls 60 dB in three, from
    // -2 to the floor. Otherwise the -20 dB peak below would sit under the old hold, and the
    // readout would still show the older value.
    for (int i = 0; i < 120; ++i)
    {
        meter.update (tick);
        level.updateHold (tick);
    }
    peak (2, std::pow (10.0f, -20.0f / 20.0f));
    meter.update (tick);
    level.updateHold (tick);
    image = tolvane::testing::snapshotOf (level);
    EXPECT_EQ (countPixelsNear (image, { 0, 21, 60, 16 }, theme::colour (theme::orange)), 0);
    EXPECT_GT (countPixelsNear (image, { 0, 21, 60, 16 }, theme::colour (theme::cream)), 10);
    EXPECT_EQ (image.getPixelAt (12, yOf (-20.0f)).getARGB(), theme::cream); // hold mark at the level
}

TEST_F (MetersTest, HeatSettlesOnTheShakeAndTurnsRedFromPointSeven)
{
    ui::HeatMeter heat (riso.get(), processor);
    heat.setSize (172, 88);
    Readout::store (processor.engine.readout.shake, 0.5f);
    heat.update (tick);
    // One tick covers 1 - exp(-0.37), about 31 % of the way, so the first value is near 0.155.
    EXPECT_NEAR (heat.getSmoothedValue(), 0.5f * (1.0f - std::exp (-tick / 0.09f)), 1.0e-5f);
    for (int i = 0; i < 60; ++i)
        heat.update (tick);
    // The comparison is exact, so the smoothing has to land on its target and not just come close
    // to it.
    EXPECT_EQ (heat.getSmoothedValue(), 0.5f);

    const juce::Rectangle<int> value (172 - 66, 88 - 30, 50, 16);
    // Only one tick runs after each store, so the smoothed value is still near 0.56 and then 0.60
    // when the snapshots are taken. Red at 0.70 therefore has to come from the raw shake, not from
    // the smoothed needle.
    for (const auto& [shake, red] : { std::pair { 0.69f, false }, std::pair { 0.70f, true } })
    {
        Readout::store (processor.engine.readout.shake, shake);
        heat.update (tick);
        const auto image = tolvane::testing::snapshotOf (heat);
        EXPECT_EQ (countPixelsNear (image, value, theme::colour (theme::red)) > 8, red) << shake;
        EXPECT_EQ (countPixelsNear (image, value, theme::colour (theme::ink)) > 8, ! red) << shake;
    }
}

// The needle sweeps 112 degrees around straight up from the gauge's centre (86, 71); 30 pixels out it
// lies clear of the arcs, the ticks and the hub. Its mirror image about the vertical stays bare face.
TEST_F (MetersTest, TheHeatNeedlePointsAtItsValueOnTheArc)
{
    ui::HeatMeter heat (riso.get(), processor);
    heat.setSize (172, 88);
    const juce::Point<float> centre (86.0f, 71.0f);

    // For 0.25 the needle leans 28 degrees to the left, which puts the probed point near (71.9,
    // 44.5). A value of 0.5 would be no use here: the needle would stand upright and its mirror
    // image would be the same point.
    for (const float shake : { 0.25f, 0.75f, 1.0f })
    {
        Readout::store (processor.engine.readout.shake, shake);
        for (int i = 0; i < 90; ++i)
            heat.update (tick);
        ASSERT_EQ (heat.getSmoothedValue(), shake);

        const auto degrees = (shake - 0.5f) * 112.0f;
        const auto radians = juce::degreesToRadians (degrees);
        const auto on = centre + juce::Point<float> (30.0f * std::sin (radians), -30.0f * std::cos (radians));
        const auto mirrored = juce::Point<float> (2.0f * centre.x - on.x, on.y);

        const auto image = tolvane::testing::snapshotOf (heat);
        const auto pixel = [&] (juce::Point<float> p) { return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y)); };
        // The probed pixel may be a blend at the needle's edge, so it only has to be nearer to ink
        // than to paper. The mirrored pixel has to match the bare face exactly.
        EXPECT_LT (tolvane::testing::colourDistance (pixel (on), theme::colour (theme::ink)),
                   tolvane::testing::colourDistance (pixel (on), theme::colour (theme::paperWarm)))
            << shake;
        EXPECT_EQ (pixel (mirrored).getARGB(), theme::paperWarm) << shake;
    }
}

TEST_F (MetersTest, InfoLineShowsSquashReductionOrOff)
{
    ui::InfoLine info (riso.get(), processor);
    info.setSize (722, 28);
    processor.parameters.getParameter ("squashOn")->setValueNotifyingHost (1.0f);
    // Index 1 is the squash module in moduleDisplay, knockedOut and solo alike. A display value of
    // 0.25 has to read as 4.5, which is 18 times as much.
    Readout::store (processor.engine.readout.moduleDisplay[1], 0.25f);
    info.update();
    EXPECT_TRUE (info.isSquashOn());
    EXPECT_NEAR (info.getReduction(), 4.5f, 1.0e-5f);

    // Squash is still switched on here, but a solo on module 3 silences it. A solo on module 1
    // itself leaves it on.
    processor.solo.store (3);
    info.update();
    EXPECT_FALSE (info.isSquashOn());
    processor.solo.store (1);
    info.update();
    EXPECT_TRUE (info.isSquashOn());
    // Ends the solo, so that the knock-out below is the only thing that can turn squash off while
    // its parameter is still 1.
    processor.solo.store (-1);

    Readout::store (processor.engine.readout.knockedOut[1], true);
    info.update();
    EXPECT_FALSE (info.isSquashOn());
    // The right end of the line must carry pewter text and no cream at all once squash counts as
    // off.
    auto image = tolvane::testing::snapshotOf (info);
    EXPECT_GT (countPixelsNear (image, { 722 - 80, 0, 68, 27 }, theme::colour (theme::pewter), 20), 5);
    EXPECT_EQ (countPixelsNear (image, { 722 - 80, 0, 68, 27 }, theme::colour (theme::cream), 20), 0);

    info.setStatus ("Tape eats the highs", true);
    EXPECT_EQ (info.getStatus(), "Tape eats the highs");
    EXPECT_TRUE (info.isStatusActive());
    image = tolvane::testing::snapshotOf (info);
    EXPECT_EQ (image.getPixelAt (15, 14).getARGB(), theme::orange);
    EXPECT_GT (countPixelsNear (image, { 28, 0, 200, 27 }, theme::colour (theme::cream), 20), 20);
}

TEST_F (MetersTest, HoldingTheLensPlaysOneKickGesture)
{
    auto* kick = processor.parameters.getParameter ("kick");
    // Declared outside the inner block so that it outlives the lens. A second release sent by the
    // lens's destructor would show up in the counts checked after the block.
    GestureRecorder recorder (*kick);
    {
        ui::Lens lens (riso.get(), processor);
        lens.setSize (94, 98);
        lens.mouseDown (mouseAt (lens, { 47, 45 }));
        for (int i = 0; i < 40; ++i)
            lens.update (tick);
        EXPECT_EQ (kick->getValue(), 1.0f);
        lens.mouseUp (mouseAt (lens, { 47, 45 }));
    }
    EXPECT_EQ (kick->getValue(), 0.0f);
    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.ends, 1);
    // Forty ticks of holding add no further values: the host sees one 1 on the press and one 0 on
    // the release.
    EXPECT_EQ (recorder.values, (std::vector<float> { 1.0f, 0.0f }));
}

TEST_F (MetersTest, RightClickOnTheLensOnlyOpensTheMenu)
{
    auto* kick = processor.parameters.getParameter ("kick");
    GestureRecorder recorder (*kick);
    ui::Lens lens (riso.get(), processor);
    lens.setSize (94, 98);
    int menus = 0;
    lens.onMenu = [&] { ++menus; };
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    // Press and release both carry the right button, so either handler would be caught if it
    // touched the kick. Even an empty gesture would count, because begins and ends are checked as
    // well as values.
    lens.mouseDown (mouseAt (lens, { 47, 45 }, 1, right));
    lens.mouseUp (mouseAt (lens, { 47, 45 }, 1, right));
    EXPECT_EQ (menus, 1);
    EXPECT_FALSE (lens.isPressed());
    EXPECT_EQ (kick->getValue(), 0.0f);
    EXPECT_EQ (recorder.begins + recorder.ends, 0);
    EXPECT_TRUE (recorder.values.empty());
}

TEST_F (MetersTest, ALensClosedWhileHeldLetsTheKickGo)
{
    auto* kick = processor.parameters.getParameter ("kick");
    GestureRecorder recorder (*kick);
    auto lens = std::make_unique<ui::Lens> (riso.get(), processor);
    lens->setSize (94, 98);
    lens->mouseDown (mouseAt (*lens, { 47, 45 }));
    ASSERT_EQ (kick->getValue(), 1.0f);
    // Destroyed with no mouseUp, so the destructor has to send the 0 and end the gesture.
    // Otherwise the kick would stay on and the host would wait for an end that never comes.
    lens.reset();
    EXPECT_EQ (kick->getValue(), 0.0f);
    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.ends, 1);
}

TEST_F (MetersTest, LensIsRoundAndSinksWhenPressed)
{
    ui::Lens lens (riso.get(), processor);
    lens.setSize (94, 98);
    // Circle of diameter 84 centred at (47, 47), with a 2 px margin.
    const std::tuple<int, int, bool> points[] = { { 47, 47, true }, { 47, 4, true }, { 47, 2, false },
                                                  { 3, 47, true }, { 2, 5, false }, { 90, 92, false } };
    for (const auto& [x, y, hits] : points)
        EXPECT_EQ (lens.hitTest (x, y), hits) << x << "," << y;

    // The slot under the word lies 3 px lower while the lens is held (and glows orange).
    auto image = tolvane::testing::snapshotOf (lens);
    EXPECT_EQ (image.getPixelAt (47, 22).getARGB(), 0xffb9c0b3u);
    EXPECT_NE (image.getPixelAt (47, 28).getARGB(), theme::orange);
    lens.mouseDown (mouseAt (lens, { 47, 45 }));
    image = tolvane::testing::snapshotOf (lens);
    EXPECT_EQ (image.getPixelAt (47, 28).getARGB(), theme::orange);
    EXPECT_NE (image.getPixelAt (47, 22).getARGB(), theme::orange);
    lens.mouseUp (mouseAt (lens, { 47, 45 }));
}

TEST_F (MetersTest, DisplaysTickOnlyWhileVisible)
{
    ui::Meter meter (processor, 0);
    ui::LevelMeter level (riso.get(), meter, "IN");
    ui::HeatMeter heat (riso.get(), processor);
    ui::InfoLine info (riso.get(), processor);
    ui::Lens lens (riso.get(), processor);
    // The meter is not a component and has no visibility to follow, so its timer runs from
    // construction. The four displays begin invisible, as JUCE components do, and must start and
    // stop with setVisible.
    EXPECT_TRUE (meter.isTimerRunning());
    for (juce::Component* c : std::initializer_list<juce::Component*> { &level, &heat, &info, &lens })
    {
        // A cast across from Component to Timer, which works only while the display has
        // juce::Timer as a public base.
        auto* timer = dynamic_cast<juce::Timer*> (c);
        EXPECT_FALSE (timer->isTimerRunning());
        c->setVisible (true);
        EXPECT_TRUE (timer->isTimerRunning());
        EXPECT_EQ (timer->getTimerInterval(), 33);
        c->setVisible (false);
        EXPECT_FALSE (timer->isTimerRunning());
    }
    // The lens is left out because it needs the mouse; the other three must let clicks through to
    // what lies behind them.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &level, &heat, &info })
    {
        bool self = true, children = true;
        c->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
    }
    EXPECT_EQ (level.getTitle(), "IN");
}
} // namespace
