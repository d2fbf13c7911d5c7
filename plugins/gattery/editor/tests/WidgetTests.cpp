/*
 * Drives the knob, the preset strip and the help button directly against a real processor and
 * theme. Effects of user actions are checked right after the call, since they reach the parameters
 * or the preset manager synchronously. Host-side changes and repaints go through the message loop,
 * so tests of those pump it before they look. The strip tests rely on the order of PresetManager's
 * factory table, so reordering it changes the names they expect.
 */
#include "plugins/gattery/editor/Help.h"
#include "plugins/gattery/editor/Knob.h"
#include "plugins/gattery/editor/PresetStrip.h"
#include "plugins/gattery/editor/tests/EditorTestSupport.h"
#include "plugins/gattery/processor/GatteryProcessor.h"

#include <gtest/gtest.h>

#include <thread>

using gatterytest::mouseAt;

namespace
{
// GuiFirst stands first among the bases so that it is set up before the theme and the processor
// and torn down after them. The reference state must stay below processor, because members are
// initialised in declaration order.
struct WidgetTest : gatterytest::GuiFirst, ::testing::Test
{
    std::shared_ptr<gtry::theme::Riso> theme = gtry::theme::getSharedTheme();
    GatteryProcessor processor;
    juce::AudioProcessorValueTreeState& state = processor.parameters;

    float parameterValue (const char* id) { return state.getParameter (id)->getValue(); }
};
} // namespace

TEST_F (WidgetTest, KnobFollowsItsParameterBothWays)
{
    gtry::ui::Knob knob (*theme, state, "depth", "Depth", theme->blue);
    ASSERT_TRUE (knob.isAttached());
    EXPECT_DOUBLE_EQ (knob.getValue(), 1.0);

    // The synchronous notification runs the listeners before setValue returns, so the parameter
    // can be read without pumping.
    knob.setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (parameterValue ("depth"), 0.25f);

    state.getParameter ("depth")->setValueNotifyingHost (0.6f);
    gatterytest::pump (30); // the attachment follows host-side changes asynchronously
    EXPECT_NEAR (knob.getValue(), 0.6, 1.0e-6);
}

TEST_F (WidgetTest, DoubleClickAndAltClickReturnTheKnobToItsDefault)
{
    gtry::ui::Knob knob (*theme, state, "rate", "Rate", theme->blue);
    knob.setBounds (0, 0, 120, 116);

    // Moves the knob off its default first, so that a gesture without effect would leave 0.9 and
    // fail the check.
    knob.setValue (0.9, juce::sendNotificationSync);
    knob.mouseDoubleClick (mouseAt (knob, { 60.0f, 42.0f }, 2));
    EXPECT_NEAR (parameterValue ("rate"), 0.22f, 1.0e-6f);

    knob.setValue (0.9, juce::sendNotificationSync);
    const auto alt = mouseAt (knob, { 60.0f, 42.0f }, 1, juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
    knob.mouseDown (alt);
    knob.mouseUp (alt);
    EXPECT_NEAR (parameterValue ("rate"), 0.22f, 1.0e-6f);
}

TEST_F (WidgetTest, KnobOfAnUnknownParameterDrawsAndStaysApart)
{
    gtry::ui::Knob knob (*theme, state, "speed", "Speed", theme->ink);
    knob.setBounds (0, 0, 120, 116);
    EXPECT_FALSE (knob.isAttached());
    EXPECT_EQ (knob.getTitle(), "Speed");

    // Without an attachment neither side may move the other: the host change leaves the knob where
    // it was, and turning the knob leaves rate at 0.9.
    const auto before = knob.getValue();
    state.getParameter ("rate")->setValueNotifyingHost (0.9f);
    gatterytest::pump (30);
    EXPECT_EQ (knob.getValue(), before);

    knob.setValue (0.7, juce::sendNotificationSync);
    EXPECT_NEAR (parameterValue ("rate"), 0.9f, 1.0e-6f);

    // Taking the snapshot runs the paint code, which must cope without a parameter.
    const auto image = knob.createComponentSnapshot (knob.getLocalBounds());
    EXPECT_EQ (image.getWidth(), 120);
}

TEST_F (WidgetTest, PresetStripReleasesByZone)
{
    gtry::ui::PresetStrip strip (*theme, processor.presetManager, processor.stateProperties);
    strip.setBounds (0, 0, 260, 26);
    int nameClicks = 0;
    strip.onNameClicked = [&nameClicks] { ++nameClicks; };

    // Arrow zones are h + 6 = 32 wide at each end.
    struct Case { const char* name; juce::Point<float> release; int startPreset; const char* presetAfter; int clicks; };
    // At a width of 260 the name zone runs from 32 to 228 with both ends included, hence the pairs
    // 31.5 and 32, 228 and 228.5. The wrapping cases expect the ten factory presets to be the
    // whole list, because stepPreset places user presets after them.
    const Case cases[] = {
        { "left arrow steps back and wraps", { 10.0f, 13.0f }, 0, "Hiss and Breath", 0 },
        { "just inside the left zone", { 31.5f, 13.0f }, 1, "Tape Stop", 0 },
        { "name at its left edge", { 32.0f, 13.0f }, 0, "Tape Stop", 1 },
        { "name at its right edge", { 228.0f, 13.0f }, 0, "Tape Stop", 1 },
        { "right arrow steps forward", { 228.5f, 13.0f }, 0, "Dropout", 0 },
        { "right arrow wraps to the first", { 259.0f, 13.0f }, 9, "Tape Stop", 0 },
        { "released right of the strip", { 300.0f, 13.0f }, 0, "Tape Stop", 0 },
        { "released below the strip", { 100.0f, 40.0f }, 0, "Tape Stop", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One strip serves all the cases, so the preset and the click count are put back before
        // each.
        processor.presetManager.loadFactoryPreset (c.startPreset);
        nameClicks = 0;
        strip.mouseUp (mouseAt (strip, c.release));
        EXPECT_EQ (processor.presetManager.getPresetName(), c.presetAfter);
        EXPECT_EQ (nameClicks, c.clicks);
    }
}

TEST_F (WidgetTest, PresetStripHoverZonesFollowTheMouse)
{
    gtry::ui::PresetStrip strip (*theme, processor.presetManager, processor.stateProperties);
    strip.setBounds (0, 0, 260, 26);

    strip.mouseMove (mouseAt (strip, { 5.0f, 10.0f }));
    EXPECT_EQ (strip.getHoverZone(), gtry::ui::PresetStrip::previousArrow);
    strip.mouseMove (mouseAt (strip, { 130.0f, 10.0f }));
    EXPECT_EQ (strip.getHoverZone(), gtry::ui::PresetStrip::name);
    strip.mouseMove (mouseAt (strip, { 250.0f, 10.0f }));
    EXPECT_EQ (strip.getHoverZone(), gtry::ui::PresetStrip::nextArrow);
    strip.mouseExit (mouseAt (strip, { 270.0f, 10.0f }));
    EXPECT_EQ (strip.getHoverZone(), gtry::ui::PresetStrip::none);
}

namespace
{
// Counts real paint calls, because repaint() only marks an area as dirty and leaves nothing to
// check.
struct CountingStrip : gtry::ui::PresetStrip
{
    using gtry::ui::PresetStrip::PresetStrip;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        gtry::ui::PresetStrip::paint (g);
    }
    int paints = 0;
};
} // namespace

TEST_F (WidgetTest, PresetStripRepaintsOnNameChangesAlsoAfterTheStateWasReplaced)
{
    CountingStrip strip (*theme, processor.presetManager, processor.stateProperties);
    strip.setBounds (0, 0, 260, 26);
    // JUCE paints on screen only what has a native window and is visible. The pump below uses up
    // the first paints, so they don't count towards a change.
    strip.addToDesktop (0);
    strip.setVisible (true);
    gatterytest::pump (100);

    // Repaint requests may be merged, so the callers test for more than zero paints and not for a
    // fixed number.
    auto paintsAfter = [&strip] (std::function<void()> change)
    {
        const auto before = strip.paints;
        change();
        gatterytest::pump (100);
        return strip.paints - before;
    };

    EXPECT_GT (paintsAfter ([this] { processor.presetManager.setPresetName ("Seasick"); }), 0);

    // A host state swaps the processor's tree: the strip must keep hearing the new one.
    juce::ValueTree replacement ("Gattery");
    replacement.setProperty ("presetName", "Low Tide", nullptr);
    EXPECT_GT (paintsAfter ([&] { processor.stateProperties.replaceStateExactly (replacement); }), 0);
    EXPECT_GT (paintsAfter ([this] { processor.presetManager.setPresetName ("Dropout"); }), 0);

    // Changes from another thread arrive as a repaint on the message thread.
    EXPECT_GT (paintsAfter ([this] { std::thread ([this] { processor.stateProperties.set ("presetName", "Seasick"); }).join(); }), 0);

    strip.removeFromDesktop();
}

TEST_F (WidgetTest, HelpButtonNamesItsPurpose)
{
    gtry::ui::Help help (*theme);
    EXPECT_EQ (help.getName(), "Manual");
    EXPECT_EQ (help.getTitle(), "Manual");
    EXPECT_EQ (help.getTooltip(), "Open the manual");
}
