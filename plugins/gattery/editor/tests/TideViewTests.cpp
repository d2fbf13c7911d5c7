/*
 * Pushes known values into a DisplayFifo, lets a TideView pull them, and checks the resulting
 * history, glow and geometry. Data goes from the fifo into the view's history, where entry 0 is
 * the newest, and the points and surface columns are worked out from there. Most tests call
 * pullDisplayValues themselves, each call standing for one tick. They do not run the message loop,
 * so the view's timer cannot take entries in between; only the last test pumps it.
 */
#include "plugins/gattery/editor/TideView.h"
#include "plugins/gattery/editor/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using gtry::ui::TideView;

namespace
{
// GuiFirst is the first base, so its constructor runs before the theme, the fifo and the view are
// built.
struct TideTest : gatterytest::GuiFirst, ::testing::Test
{
    // This size gives a plot area 274 wide with half width 137, on which the expected coordinates
    // below depend.
    TideTest() { view.setBounds (0, 0, 280, 280); }

    // Entry n carries n in its modulation, so the history shows which entries it kept.
    void publish (int count, float gate = 0.0f)
    {
        // The counter carries on across calls and also advances for entries a full fifo drops, so
        // a value always tells its place in the order of pushing.
        for (int i = 0; i < count; ++i, ++published)
            fifo.push ((float) published, 0.0f, gate);
    }

    // The view is built from the theme and the fifo, so both must be declared before it; members
    // are destroyed in reverse, which removes the view first.
    std::shared_ptr<gtry::theme::Riso> theme = gtry::theme::getSharedTheme();
    gtry::dsp::DisplayFifo fifo;
    TideView view { *theme, fifo };
    int published = 0;
};
} // namespace

TEST_F (TideTest, EachTickTakesAtMost256EntriesOldestFirst)
{
    publish (300);

    EXPECT_TRUE (view.pullDisplayValues());
    EXPECT_EQ (view.getFilled(), 256);
    EXPECT_EQ (view.entry (0).modulation, 255.0f);
    EXPECT_EQ (view.entry (255).modulation, 0.0f);
    EXPECT_EQ (fifo.getNumReady(), 44);

    // The first tick took entries 0 to 255 and left 44. This one adds them, so the newest is 299
    // and the earlier entries move back instead of being replaced.
    EXPECT_TRUE (view.pullDisplayValues());
    EXPECT_EQ (view.getFilled(), 300);
    EXPECT_EQ (view.entry (0).modulation, 299.0f);
    EXPECT_EQ (view.entry (1).modulation, 298.0f);
}

TEST_F (TideTest, AFullRingCatchesUpOverTicksAndKeepsTheLastFourSeconds)
{
    publish (1100); // the ring holds 1023; the rest is dropped while nobody reads

    // 1023 entries at 256 a tick take three full ticks and one of 255. The limit of 10 ends the
    // loop if the view ever stops reading.
    int ticks = 0;
    while (fifo.getNumReady() > 0 && ticks < 10)
    {
        view.pullDisplayValues();
        ++ticks;
    }

    EXPECT_EQ (ticks, 4);
    EXPECT_EQ (view.getFilled(), TideView::historySize);
    // The pushes that found the ring full are the ones lost, so the newest value kept is 1022, not
    // 1099.
    EXPECT_EQ (view.entry (0).modulation, 1022.0f);
    EXPECT_EQ (view.entry (TideView::historySize - 1).modulation, 1022.0f - (TideView::historySize - 1));
    EXPECT_EQ (view.entry (TideView::historySize).modulation, 1022.0f); // the ring wraps
}

TEST_F (TideTest, GateGlowSettlesAndThenStopsAskingForRepaints)
{
    // No data at all: nothing to draw anew after the first paint.
    EXPECT_FALSE (view.pullDisplayValues());
    EXPECT_FLOAT_EQ (view.glowRadius(), 14.0f);

    publish (1, 1.0f);
    EXPECT_TRUE (view.pullDisplayValues());
    // Each tick moves the gate 0.4 of the way to the last value received: 0 to 0.4, then 0.4 + 0.4
    // * 0.6 = 0.64. It goes on without new data, so the view must keep asking for repaints.
    EXPECT_FLOAT_EQ (view.getSmoothedGate(), 0.4f);
    EXPECT_TRUE (view.pullDisplayValues()); // still settling, no new data
    EXPECT_FLOAT_EQ (view.getSmoothedGate(), 0.64f);

    // The distance left shrinks to 0.6 of itself per tick and falls below 0.003 after 12 ticks.
    // The limit of 100 only guards against a glow that never settles.
    int ticks = 2;
    while (view.pullDisplayValues() && ticks < 100)
        ++ticks;
    EXPECT_LT (ticks, 20);
    EXPECT_NEAR (view.getSmoothedGate(), 1.0f, 0.003f);
    EXPECT_NEAR (view.glowRadius(), 0.48f * 137.0f + 14.0f, 0.3f);
    EXPECT_FALSE (view.pullDisplayValues());
}

TEST_F (TideTest, BrokenValuesRestInsteadOfStickingInTheGlow)
{
    // NaN fed into a running average makes every later result NaN, so each broken value has to
    // become 0 before it reaches the smoothing.
    fifo.push (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
               std::numeric_limits<float>::quiet_NaN());
    view.pullDisplayValues();

    EXPECT_EQ (view.entry (0).modulation, 0.0f);
    EXPECT_EQ (view.entry (0).smoothed, 0.0f);
    EXPECT_EQ (view.getSmoothedGate(), 0.0f);
    EXPECT_FLOAT_EQ (view.glowRadius(), 14.0f);
}

TEST_F (TideTest, PointsRunFromTheLeftEdgeToThreeQuartersAndClampAtFullSwing)
{
    // Plot area (3, 3, 274, 274): centre 140, half width 137.
    ASSERT_EQ (view.getPlotArea(), juce::Rectangle<float> (3.0f, 3.0f, 274.0f, 274.0f));
    // Full swing is 84.94 pixels either side of the centre line, and y grows downwards, so
    // positive values subtract it.
    const auto swing = 0.62f * 137.0f;

    // The newest point sits at 3 + 205.5 = 208.5. On the curve, 0.5 to the power 0.6 is about
    // 0.66, so half swing rises about 56 pixels rather than 42.
    struct Case { const char* name; int stepsBack; float value; float x, y; };
    const Case cases[] = {
        { "newest at rest", 0, 0.0f, 3.0f + 0.75f * 274.0f, 140.0f },
        { "oldest at the left edge", 399, 0.0f, 3.0f, 140.0f },
        { "positive rises", 0, 1.0f, 208.5f, 140.0f - swing },
        { "negative falls", 0, -1.0f, 208.5f, 140.0f + swing },
        { "beyond +1 at the limit", 0, 2.5f, 208.5f, 140.0f - swing },
        { "beyond -1 at the limit", 0, -7.0f, 208.5f, 140.0f + swing },
        { "half swing on the 0.6 curve", 0, 0.5f, 208.5f, 140.0f - std::pow (0.5f, 0.6f) * swing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto p = view.pointAt (c.stepsBack, c.value);
        EXPECT_NEAR (p.x, c.x, 1.0e-3f);
        EXPECT_NEAR (p.y, c.y, 1.0e-3f);
    }
}

TEST_F (TideTest, FlatSurfaceAtRestLeavesWaterInTheLowerHalfOnly)
{
    for (int i = 0; i < 50; ++i)
        fifo.push (0.0f, 0.0f, 0.3f);
    view.pullDisplayValues();

    const auto columns = view.surfaceColumns();
    ASSERT_EQ (columns.size(), 274u + 8u);
    for (auto y : columns)
        EXPECT_FLOAT_EQ (y, 140.0f);

    // Above the surface the density is 0, and exactly on it 0.34. It then grows by 0.42 over the
    // 137 pixels to the bottom, so 208.5, halfway down, gives 0.55.
    struct Case { float y, density; };
    for (const auto& c : { Case { 20.0f, 0.0f }, Case { 139.9f, 0.0f }, Case { 140.0f, 0.34f }, Case { 208.5f, 0.34f + 0.42f * 0.5f },
                           Case { 277.0f, 0.76f } })
    {
        SCOPED_TRACE (c.y);
        EXPECT_NEAR (view.waterDensity (columns, 100.0f, c.y), c.density, 1.0e-4f);
    }
}

TEST_F (TideTest, SurfaceColumnsFollowTheHistoryUpToTheHead)
{
    // The oldest half of the history high, the newest half low.
    for (int i = 0; i < 200; ++i)
        fifo.push (0.0f, 1.0f, 0.0f);
    for (int i = 0; i < 200; ++i)
        fifo.push (0.0f, -1.0f, 0.0f);
    // 400 entries are more than one tick takes, so it needs two pulls to get both halves into the
    // history.
    while (fifo.getNumReady() > 0)
        view.pullDisplayValues();

    const auto columns = view.surfaceColumns();
    // Expected heights come from pointAt, so this test checks which entry each column uses, not
    // the curve itself.
    const auto high = view.pointAt (0, 1.0f).y, low = view.pointAt (0, -1.0f).y;

    EXPECT_FLOAT_EQ (columns[5], high);   // far left: old entries
    EXPECT_FLOAT_EQ (columns[200], low);  // near the head: new entries
    EXPECT_FLOAT_EQ (columns[270], low);  // right of the head: the head's height
}

TEST_F (TideTest, TimerDrainsTheRingAndAnEmptyViewStillPaints)
{
    // Painting here runs with an empty history; only the snapshot's size is compared, not its
    // pixels.
    const auto empty = view.createComponentSnapshot (view.getLocalBounds());
    EXPECT_EQ (empty.getWidth(), 280);

    publish (40, 0.8f);
    // Timer callbacks arrive through the message loop, so it has to run for the view to pull by
    // itself. 40 entries fit within a single tick.
    gatterytest::pump (150);
    EXPECT_EQ (view.getFilled(), 40);
    EXPECT_EQ (fifo.getNumReady(), 0);

    const auto drawn = view.createComponentSnapshot (view.getLocalBounds());
    EXPECT_EQ (drawn.getHeight(), 280);
}
