/*
 * Drives a ui::MorphSlider with mouse calls and a hand-set clock, and checks what it does to the
 * morph and morphAuto parameters and which callbacks it fires. For the slider, time passes only
 * when a test raises nowMs, and step then applies it, so glides of several seconds run at once and
 * repeatably. The slider asks the fixture for tempo, auto state and held side through its get
 * functions and reports back through its on functions, which are logged. A separate log on morph
 * shows whether the gestures the slider opens are also closed.
 */
#include "WidgetFixture.h"

#include "plugins/korvalen/editor/MorphSlider.h"

#include <cmath>

namespace
{
using namespace krvn;
using namespace krvn::testing;
using tolvane::testing::mouseAt;

// The slider on a test clock, with every callback logged.
struct MorphSliderTest : WidgetTest
{
    MorphSliderTest()
    {
        slider.setSize (160, 293);
        slider.clock = [this] { return nowMs; };
        slider.getSecondsPerBar = [] { return 2.0; }; // 120 bpm in 4/4
        slider.onSettled = [this] (int side) { settled.push_back (side); };
        slider.onGlideGesture = [this] (bool on) { glideGestures.push_back (on); };
        slider.onKeysMenu = [this] { calls.add ("keysMenu"); };
        slider.onAutoMenu = [this] { calls.add ("autoMenu"); };
        slider.onAutoHoldSide = [this] (int side) { calls.add ("hold " + juce::String (side)); };
        slider.onAutoStart = [this] { calls.add ("autoStart"); };
        slider.onAutoChanging = [this] { calls.add ("autoChanging"); };
        slider.onAutoRelease = [this] { calls.add ("autoRelease"); };
        slider.getAutoState = [this] { return autoState; };
        slider.getAutoHoldSide = [this] { return holdSide; };
        // These set the common starting point: morph at the A end, morph auto off, and morphBars
        // at index 3, which stands for two bars. Tests that need something else change it
        // afterwards.
        setPlain ("morphSync", 0.0f);
        setPlain ("morphBars", 3.0f);
        setNormalised ("morph", 0.0f);
        setNormalised ("morphAuto", 0.0f);
    }

    // Takes a value in the parameter's own units, such as a choice index, and converts it to the 0
    // to 1 range that setValueNotifyingHost expects.
    void setPlain (const char* id, float value) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (value)); }
    void clickAt (juce::Point<float> p, juce::ModifierKeys mods = leftButton())
    {
        // The fader and the keys answer to different halves of a click: the fader moves on the
        // press, while a key acts on the release.
        slider.mouseDown (mouseAt (slider, p, 1, mods));
        slider.mouseUp (mouseAt (slider, p, 1, mods));
    }
    void clickB() { clickAt ({ 130.0f, 78.0f }); }
    void clickA() { clickAt ({ 130.0f, 272.0f }); }
    void clickAuto() { clickAt ({ 130.0f, 208.0f }); }

    // Advances the clock in ticks of 100 ms (the slider takes at most 250 ms a tick).
    void runFor (double seconds)
    {
        for (int i = 0; i < juce::roundToInt (seconds * 10.0); ++i)
        {
            // The clock has to move before step, which works from the time passed since the last
            // one. Steps of 100 ms stay below the 250 ms limit, so no time is lost and the run
            // lasts as long as asked.
            nowMs += 100.0;
            slider.step();
        }
    }

    static float smoothstep (float u) { return u * u * (3.0f - 2.0f * u); }

    // The tests change these two to play the part of the auto morph. A holdSide of -1 means no
    // side is held; 0 is A and 1 is B. For autoState, 1 is running and 2 is waiting.
    double nowMs = 1000.0;
    int autoState = 0, holdSide = -1;
    std::vector<int> settled;
    std::vector<bool> glideGestures;
    juce::StringArray calls;
    // Declared before the slider and therefore destroyed after it, so the log is still there if
    // the slider closes a gesture in its destructor.
    std::unique_ptr<ParameterLog> morphLog = std::make_unique<ParameterLog> (parameter ("morph"));
    ui::MorphSlider slider { riso.get(), processor.parameters };
};

TEST_F (MorphSliderTest, AGlideOfTwoBarsAtOneHundredTwentyTakesFourSecondsForTheWholeWay)
{
    EXPECT_DOUBLE_EQ (slider.fullGlideSeconds(), 4.0);
    clickB();
    EXPECT_TRUE (slider.isGliding());
    // The timer rate follows the state: 16 during a glide, 33 under morph auto and 0 at rest.
    EXPECT_EQ (slider.getTimerRate(), 16);

    runFor (1.0);
    // After one of four seconds the eased position is 0.0625 * 2.5, about 0.156, and not the 0.25
    // of a straight line.
    EXPECT_NEAR (normalised ("morph"), smoothstep (0.25f), 1e-4f);
    runFor (1.0);
    EXPECT_NEAR (normalised ("morph"), 0.5f, 1e-4f);
    // This brings the total to 3.9 seconds, one tick short of the end. The last tick must then
    // land on exactly 1.
    runFor (1.9);
    EXPECT_TRUE (slider.isGliding());
    runFor (0.1);
    EXPECT_FALSE (slider.isGliding());
    EXPECT_EQ (normalised ("morph"), 1.0f);
    EXPECT_EQ (settled, std::vector<int> { 1 });
    EXPECT_EQ (glideGestures, (std::vector<bool> { true, false }));
    EXPECT_EQ (morphLog->begun, 1);
    EXPECT_EQ (morphLog->ended, 1);
    EXPECT_EQ (slider.getTimerRate(), 0);
}

TEST_F (MorphSliderTest, HalfTheWayTakesHalfTheTimeAndAShortGlideTakesAtLeastOneTwentieth)
{
    setNormalised ("morph", 0.5f);
    clickB();
    runFor (1.0);
    // The way left is 0.5, so the glide lasts two seconds. After one of them the easing, applied
    // to the remaining way only, gives 0.5 + 0.5 * 0.5 = 0.75.
    EXPECT_NEAR (normalised ("morph"), 0.5f + 0.5f * smoothstep (0.5f), 1e-4f);
    runFor (1.0);
    EXPECT_EQ (normalised ("morph"), 1.0f);

    // A quarter bar at 0.1 s a bar would be 25 ms.
    slider.getSecondsPerBar = [] { return 0.1; };
    setPlain ("morphBars", 0.0f);
    EXPECT_DOUBLE_EQ (slider.fullGlideSeconds(), 0.05);
    clickA();
    // 40 of the 50 ms make 0.8 of the glide, which eases to 0.896 and leaves morph at 0.104.
    // Without the lower limit of 50 ms the glide would already be over.
    nowMs += 40.0;
    slider.step();
    EXPECT_NEAR (normalised ("morph"), 1.0f - smoothstep (0.8f), 1e-4f);
    nowMs += 10.0;
    slider.step();
    EXPECT_EQ (normalised ("morph"), 0.0f);
    EXPECT_FALSE (slider.isGliding());
}

TEST_F (MorphSliderTest, ALongPauseAdvancesAGlideByAQuarterSecondAtMost)
{
    clickB();
    nowMs += 3000.0;
    slider.step();
    // Three seconds pass but only 0.25 count, so morph reaches about 0.011. Counted in full, the
    // pause would have thrown it to about 0.84 in one step.
    EXPECT_NEAR (normalised ("morph"), smoothstep (0.25f / 4.0f), 1e-4f);
}

TEST_F (MorphSliderTest, TheFaderSnapsNearItsEndsOnReleaseAndReportsTheNearerSide)
{
    // Pressed at y, the fader reads 1 - (y - 81) / 190.
    const std::vector<std::tuple<float, float, int>> cases { { 0.98f, 1.0f, 1 }, { 0.5f, 0.5f, 1 }, { 0.49f, 0.49f, 0 },
                                                             { 0.02f, 0.0f, 0 } };
    for (const auto& [at, expected, side] : cases)
    {
        settled.clear();
        clickAt ({ 56.0f, 81.0f + (1.0f - at) * 190.0f });
        EXPECT_NEAR (normalised ("morph"), expected, 1e-5f) << at;
        EXPECT_EQ (settled, std::vector<int> { side }) << at;
    }
    EXPECT_TRUE (morphLog->balanced());
    EXPECT_EQ (morphLog->begun, 4);
}

TEST_F (MorphSliderTest, BTwiceMidGlideJumpsToB)
{
    clickB();
    runFor (0.5);
    clickB();
    EXPECT_FALSE (slider.isGliding());
    EXPECT_EQ (normalised ("morph"), 1.0f);
    // The side is reported once, on arrival. The glide that was cut short adds no report of its
    // own.
    EXPECT_EQ (settled, std::vector<int> { 1 });
    EXPECT_EQ (glideGestures, (std::vector<bool> { true, false }));
    EXPECT_TRUE (morphLog->balanced());

    // Already there: nothing glides, the side is still reported.
    clickB();
    EXPECT_FALSE (slider.isGliding());
    EXPECT_EQ (settled, (std::vector<int> { 1, 1 }));
}

TEST_F (MorphSliderTest, UnderMorphAutoTheKeysHoldAndReleaseAndTheAutoKeyStartsAWaitingMorph)
{
    setNormalised ("morphAuto", 1.0f);
    tolvane::testing::pump (20);
    EXPECT_EQ (slider.getTimerRate(), 33);

    // Clicking the key of the side already held lets it go and reports no side. Clicking the other
    // key moves the hold there and reports that side.
    holdSide = 1;
    clickB();
    EXPECT_EQ (calls, juce::StringArray { "autoRelease" });
    EXPECT_TRUE (settled.empty());

    calls.clear();
    clickA();
    EXPECT_EQ (calls, juce::StringArray { "hold 0" });
    EXPECT_EQ (settled, std::vector<int> { 0 });

    calls.clear();
    // While the morph waits, the auto key starts it and leaves morphAuto on. Once it runs, the
    // same key switches morphAuto off.
    autoState = 2;
    clickAuto();
    EXPECT_EQ (calls, juce::StringArray { "autoStart" });
    EXPECT_EQ (normalised ("morphAuto"), 1.0f);

    calls.clear();
    autoState = 1;
    // On switching off, morph takes over from the auto position. 0.02 is within snapping distance
    // of the end, so morph settles on exactly 0 and side A is reported.
    slider.getAutoPosition = [] { return 0.02f; };
    settled.clear();
    clickAuto();
    EXPECT_EQ (calls, juce::StringArray { "autoChanging" });
    EXPECT_EQ (normalised ("morphAuto"), 0.0f);
    EXPECT_EQ (normalised ("morph"), 0.0f);
    EXPECT_EQ (settled, std::vector<int> { 0 });
    EXPECT_EQ (slider.getTimerRate(), 0);
}

TEST_F (MorphSliderTest, APressOnTheFaderUnderMorphAutoSwitchesItOffAndMoves)
{
    setNormalised ("morphAuto", 1.0f);
    // Only the press has happened when the checks run, so morph auto must go off at once, without
    // waiting for the release. The point lies 0.4 of the way down the track, which reads as 0.6.
    slider.mouseDown (mouseAt (slider, { 56.0f, 81.0f + 0.4f * 190.0f }, 1, leftButton()));
    EXPECT_EQ (calls, juce::StringArray { "autoChanging" });
    EXPECT_EQ (normalised ("morphAuto"), 0.0f);
    EXPECT_NEAR (normalised ("morph"), 0.6f, 1e-5f);
    slider.mouseUp (mouseAt (slider, { 56.0f, 81.0f + 0.4f * 190.0f }, 1, leftButton()));
}

TEST_F (MorphSliderTest, RightClicksOpenTheMenusAndMoveNothing)
{
    setNormalised ("morph", 0.3f);
    clickAt ({ 56.0f, 120.0f }, rightButton());
    EXPECT_EQ (calls, juce::StringArray { "keysMenu" });
    EXPECT_EQ (normalised ("morph"), 0.3f);
    // No gesture may open either, even an empty one, as a host could take it for the user grabbing
    // the control.
    EXPECT_EQ (morphLog->begun, 0);

    calls.clear();
    clickAt ({ 130.0f, 208.0f }, rightButton());
    EXPECT_EQ (calls, juce::StringArray { "autoMenu" });

    calls.clear();
    // This point belongs to no part of the slider, so neither menu opens.
    clickAt ({ 2.0f, 2.0f }, rightButton());
    EXPECT_TRUE (calls.isEmpty());
}

TEST_F (MorphSliderTest, PartsAreFoundInTheirOrder)
{
    // The points sit on the borders. Left and top edges belong to a part, right and bottom edges
    // do not: x = 153.9 is still key A but 154 is nothing, and the auto key includes y = 197 but
    // not 219.
    const std::vector<std::pair<juce::Point<float>, int>> cases {
        { { 106.0f, 253.0f }, ui::MorphSlider::keyA }, { { 153.9f, 290.9f }, ui::MorphSlider::keyA },
        { { 154.0f, 260.0f }, ui::MorphSlider::none }, { { 106.0f, 59.0f }, ui::MorphSlider::keyB },
        { { 120.0f, 197.0f }, ui::MorphSlider::autoKey }, { { 120.0f, 219.0f }, ui::MorphSlider::none },
        { { 22.0f, 59.0f }, ui::MorphSlider::fader }, { { 89.9f, 292.9f }, ui::MorphSlider::fader },
        { { 21.9f, 100.0f }, ui::MorphSlider::none },
    };
    for (const auto& [point, part] : cases)
        EXPECT_EQ (slider.partAt (point), part) << point.toString();
}

TEST_F (MorphSliderTest, ClosedMidGlideItLeavesNoGestureOpen)
{
    {
        auto doomed = std::make_unique<ui::MorphSlider> (riso.get(), processor.parameters);
        doomed->setSize (160, 293);
        doomed->clock = [this] { return nowMs; };
        std::vector<bool> gestures;
        doomed->onGlideGesture = [&] (bool on) { gestures.push_back (on); };
        // The release alone starts the glide, since keys act on mouseUp.
        doomed->mouseUp (mouseAt (*doomed, { 130.0f, 78.0f }, 1, leftButton()));
        nowMs += 100.0;
        doomed->step();
        ASSERT_TRUE (doomed->isGliding());
        // The slider has to go here and not at the end of the block. The gestures vector is
        // declared after it and would be destroyed first, leaving the callback to write into a
        // dead vector.
        doomed.reset();
        EXPECT_EQ (gestures, (std::vector<bool> { true, false }));
    }

    // And one closed while its fader is held.
    {
        auto doomed = std::make_unique<ui::MorphSlider> (riso.get(), processor.parameters);
        doomed->setSize (160, 293);
        doomed->mouseDown (mouseAt (*doomed, { 56.0f, 150.0f }, 1, leftButton()));
        EXPECT_TRUE (doomed->isDraggingFader());
    }

    // The log listens to the parameter, not to one slider, so it counts the glide of the first
    // block and the held fader of the second.
    EXPECT_EQ (morphLog->begun, 2);
    EXPECT_TRUE (morphLog->balanced());
}

TEST_F (MorphSliderTest, TheAutoKeyBlinksWhileWaitingAndStaysLitWhileRunning)
{
    setNormalised ("morphAuto", 1.0f);
    autoState = 2;
    // Probes near the lower left corner of the auto key, where a lit key is dark and an unlit one
    // is bright. A new snapshot is painted on each call.
    const auto keyPixel = [&] { return tolvane::testing::snapshotOf (slider).getPixelAt (110, 214).getBrightness(); };

    // The blink changes every 450 ms of clock time. 4500 ms is the tenth period, which is even and
    // lit; 4950 ms is the eleventh, which is odd and unlit.
    nowMs = 450.0 * 10;
    slider.step();
    EXPECT_TRUE (slider.isBlinkOn());
    EXPECT_LT (keyPixel(), 0.2f);
    nowMs = 450.0 * 11;
    slider.step();
    EXPECT_FALSE (slider.isBlinkOn());
    EXPECT_GT (keyPixel(), 0.8f);

    // No step follows, so the blink is still in its unlit half. The key must be lit all the same,
    // because painting asks for the auto state afresh and a running morph ignores the blink.
    autoState = 1;
    EXPECT_LT (keyPixel(), 0.2f);
}
} // namespace
