/*
 * Drives the row list of the module chain with synthetic mouse events, parameter writes and
 * made-up engine readouts, then checks row positions, pixels and parameter values. Rows are
 * addressed by module number, not by slot: the display order maps slots to modules, and slot s has
 * its left edge at 6 + 92 x s. Parameter and readout changes reach the row positions and fades
 * through refresh(), which the tests call themselves, whereas drags and clicks act at once. A
 * title drag goes press, dragTo, release, and the whole of it ends in a single write of the order
 * parameter.
 */
#include "plugins/korvalen/editor/ChainList.h"
#include "plugins/korvalen/engine/morph/ChainOrder.h"
#include "plugins/korvalen/processor/KorvalenProcessor.h"

#include "shared/testing/GuiTestSupport.h"
#include "shared/testing/TestProbes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace krvn;
using tolvane::testing::mouseAt;
using tolvane::testing::ParameterRecorder;

// Gives the value in the parameter's own units, not the host's 0 to 1. The id must be a registered
// one: getRawParameterValue returns null for an unknown id, and the load would dereference it.
float plainValue (KorvalenProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

// Takes the same route as a host: setValueNotifyingHost expects a normalised value, so the plain
// one is mapped to 0 to 1 first, and listeners are told of the change.
void setPlain (KorvalenProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

struct ChainListTest : tolvane::testing::GuiFirst, ::testing::Test
{
    ChainListTest()
    {
        list.setSize (748, 314);
        // A readout left over from nothing: no accident, no knock-out, no swap.
        dsp::EngineReadout::store (processor.engine.readout.swapPosition, -1);
    }

    // -1 means that no module is soloed. The body runs before the members are destroyed, so the
    // processor still exists here.
    ~ChainListTest() override { processor.solo.store (-1); }

    ui::ModuleRow& row (int module) { return list.getRow (module); }

    void press (ui::ModuleRow& r, juce::Point<float> at) { r.mouseDown (mouseAt (r, at)); }

    // Drag events carry positions in the row's own coordinates, which move with the row.
    void dragTo (ui::ModuleRow& r, juce::Point<float> down, float listX)
    {
        // The row's present left edge has to be read anew for each event. With the row at 6, a
        // pointer at list x 56 is local x 50; once the row has followed to 16, the same pointer
        // place is local x 40.
        const juce::Point<float> at (listX - (float) r.getX(), down.y);
        r.mouseDrag (mouseAt (r, at, down));
    }

    void release (ui::ModuleRow& r, juce::Point<float> down)
    {
        // After a drag the row has moved along with the pointer, so in the row's coordinates the
        // pointer is back near the point where it took hold.
        r.mouseUp (mouseAt (r, down + juce::Point<float> (1, 0), down));
    }

    // Counts from 0, unlike the row's slotNumber, which starts at 1. A module missing from the
    // order would give the order's size, which matches no real slot.
    int slotOf (int module) const
    {
        const auto& order = list.getDisplayOrder();
        return (int) (std::find (order.begin(), order.end(), module) - order.begin());
    }

    // The list is built from a raw pointer to riso and from the processor, so both are declared
    // before it; being last, it is also destroyed first.
    std::shared_ptr<theme::Riso> riso = theme::getSharedRiso();
    KorvalenProcessor processor;
    ui::ChainList list { riso.get(), processor };
};

TEST_F (ChainListTest, DefaultOrderPlacesRowsLeftToRightWithTheirSlotNumbers)
{
    // Indexed by slot. The default chain is not in module order: module 3 stands in slot 2, module
    // 2 in slot 3 and module 7 in slot 4. The positions expected in the later tests follow from
    // this table.
    const int modules[] = { 0, 1, 3, 2, 7, 4, 5, 6 };
    const int xs[] = { 6, 98, 190, 282, 374, 466, 558, 650 };
    for (int s = 0; s < 8; ++s)
    {
        EXPECT_EQ (row (modules[s]).getBounds(), juce::Rectangle<int> (xs[s], 0, 92, 314)) << s;
        EXPECT_EQ (row (modules[s]).slotNumber, s + 1);
    }
    // These bounds are relative to the row, so they hold in whichever slot it stands.
    EXPECT_EQ (row (3).getKnob (0).getBounds(), juce::Rectangle<int> (0, 86, 92, 87));
    EXPECT_EQ (row (3).getKnob (1).getBounds(), juce::Rectangle<int> (0, 184, 92, 87));
    EXPECT_EQ (row (3).getKindSwitch().getBounds(), juce::Rectangle<int> (7, 284, 78, 24));
    EXPECT_EQ (row (3).getSoloDot().getBounds(), juce::Rectangle<int> (61, 50, 24, 24));
}

TEST_F (ChainListTest, TitleDragStartsOnlyBeyondFourPixels)
{
    // 4.4 rounds to four whole pixels and 4.6 to five, so the pair brackets the threshold. The
    // negative case shows that a move to the left counts as well.
    const std::pair<float, bool> cases[] = { { 4.4f, false }, { 4.6f, true }, { -4.6f, true } };
    for (const auto& [distance, starts] : cases)
    {
        auto& r = row (2);
        const juce::Point<float> down (40, 20);
        press (r, down);
        r.mouseDrag (mouseAt (r, down + juce::Point<float> (distance, 0), down));
        EXPECT_EQ (r.isDragging(), starts) << distance;
        EXPECT_EQ (list.getDraggedModule(), starts ? 2 : -1) << distance;
        // Released even when no drag began, so that the next case starts from an idle row.
        release (r, down);
        EXPECT_EQ (list.getDraggedModule(), -1);
    }
}

TEST_F (ChainListTest, DragFromThePlateOrTheKnobsMovesNothing)
{
    auto& r = row (0);
    // The first point is on the plate, the second inside the first knob's area (y 86 to 173). The
    // 60 pixel move is far beyond the drag threshold, so it is the place of the press that keeps
    // the row still.
    for (const auto down : { juce::Point<float> (20, 60), juce::Point<float> (46, 120) })
    {
        press (r, down);
        r.mouseDrag (mouseAt (r, down + juce::Point<float> (60, 0), down));
        EXPECT_FALSE (r.isDragging());
        EXPECT_EQ (r.getX(), 6);
        r.mouseUp (mouseAt (r, down + juce::Point<float> (60, 0), down));
    }
}

TEST_F (ChainListTest, TargetSlotChangesWhenTheLeftEdgePassesTheMiddle)
{
    auto& r = row (0); // slot 0, grabbed 40 px from its left edge
    const juce::Point<float> down (40, 20);
    press (r, down);
    // Ten pixels from rest: enough to start the drag, too little to leave slot 0.
    dragTo (r, down, 6 + 40 + 10);
    ASSERT_TRUE (r.isDragging());

    for (int s = 0; s < 7; ++s)
    {
        // Taking off the 40 of the grab point leaves the row's left edge 45 pixels past slot s,
        // one short of half the 92 pixel row. For s = 0 the edge is at 51 and the slot stays 0;
        // one pixel more, at 52, makes it slot 1.
        dragTo (r, down, (float) (6 + 92 * s + 45 + 40));
        EXPECT_EQ (r.getX(), 6 + 92 * s + 45);
        EXPECT_EQ (slotOf (0), s) << s;
        EXPECT_EQ (r.slotNumber, s + 1);
        dragTo (r, down, (float) (6 + 92 * s + 46 + 40));
        EXPECT_EQ (slotOf (0), s + 1) << s;
    }

    // Pointer places far outside the list clamp the row to the first and last slots, at 6 and 6 +
    // 92 x 7 = 650.
    dragTo (r, down, -300);
    EXPECT_EQ (r.getX(), 6);
    EXPECT_EQ (slotOf (0), 0);
    dragTo (r, down, 2000);
    EXPECT_EQ (r.getX(), 650);
    EXPECT_EQ (slotOf (0), 7);

    // The others close up around the dragged row at once.
    EXPECT_EQ (row (1).getX(), 6);
    // Module 6 was last, at 650, and is now in slot 6: 6 + 92 x 6 = 558.
    EXPECT_EQ (row (6).getX(), 558);
    release (r, down);
}

TEST_F (ChainListTest, DropWritesTheOrderOnceInOneGesture)
{
    auto* order = processor.parameters.getParameter ("order");
    ParameterRecorder recorder (*order);

    auto& tape = row (0);
    const juce::Point<float> down (40, 20);
    press (tape, down);
    // The left edge lands at 193, nearest to slot 2 at 190; the release then snaps the row onto
    // 190.
    dragTo (tape, down, 190 + 40 + 3); // onto slot 2
    release (tape, down);

    const int expected[] = { 1, 3, 0, 2, 7, 4, 5, 6 };
    // The whole order travels as one number in a float parameter, so it is rounded to an integer
    // before it is compared with the encoded order.
    EXPECT_EQ (juce::roundToInt (plainValue (processor, "order")), encodeOrder (expected));
    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.ends, 1);
    EXPECT_EQ (recorder.values.size(), 1u);
    EXPECT_EQ (tape.getX(), 190);
    EXPECT_EQ (row (3).getX(), 98);

    // Dropped where it started: the same index, written once more.
    const float before = plainValue (processor, "order");
    press (tape, down);
    // The left edge at 210 is 20 pixels off slot 2, still less than half a row, so the target slot
    // does not change. The drop opens a gesture all the same.
    dragTo (tape, down, 190 + 40 + 20);
    release (tape, down);
    EXPECT_EQ (plainValue (processor, "order"), before);
    EXPECT_EQ (recorder.begins, 2);
    EXPECT_EQ (tape.getX(), 190);
}

TEST_F (ChainListTest, PlateClickTogglesTheModuleAndADraggedPressDoesNot)
{
    auto& echo = row (4);
    // The row and the parameter must agree at the start, or the toggles below would prove nothing.
    ASSERT_TRUE (echo.isModuleOn() == (plainValue (processor, "echoOn") > 0.5f));
    const bool wasOn = echo.isModuleOn();

    const juce::Point<float> plate (30, 60);
    echo.mouseDown (mouseAt (echo, plate));
    echo.mouseUp (mouseAt (echo, plate));
    EXPECT_EQ (echo.isModuleOn(), ! wasOn);
    EXPECT_EQ (plainValue (processor, "echoOn") > 0.5f, ! wasOn);

    echo.mouseDown (mouseAt (echo, plate));
    // Three pixels would not start a title drag, yet they are enough to keep a press on the plate
    // from counting as a click.
    echo.mouseUp (mouseAt (echo, plate + juce::Point<float> (3, 0), plate));
    EXPECT_EQ (echo.isModuleOn(), ! wasOn);

    echo.mouseDown (mouseAt (echo, plate));
    echo.mouseUp (mouseAt (echo, plate));
    EXPECT_EQ (echo.isModuleOn(), wasOn);
}

TEST_F (ChainListTest, RightPressOpensTheModuleMenuOnlyWhenSet)
{
    auto& r = row (5);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    // No callback is set yet, so this press has no effect, and it is not made up for later: the
    // list of opened menus ends up with one entry.
    r.mouseDown (mouseAt (r, { 40, 20 }, 1, right));

    std::vector<int> opened;
    list.onModuleMenu = [&] (int module) { opened.push_back (module); };
    r.mouseDown (mouseAt (r, { 40, 20 }, 1, right));
    // A move of 50 pixels over the title would start a drag with the left button; with the right
    // one it must not.
    r.mouseDrag (mouseAt (r, { 90, 20 }, { 40, 20 }, right));
    EXPECT_FALSE (r.isDragging());
    EXPECT_EQ (opened, std::vector<int> { 5 });
}

TEST_F (ChainListTest, SoloDotExchangesTheSoloAndEveryOtherRowIsDrawnOff)
{
    // With every module switched on first, a row drawn off below can be off through the solo
    // alone.
    for (int m = 0; m < 8; ++m)
        setPlain (processor, getModuleOnParameterId (m), 1.0f);
    list.refresh();

    auto& dot = row (3).getSoloDot();
    dot.mouseDown (mouseAt (dot, { 12, 12 }));
    dot.mouseUp (mouseAt (dot, { 12, 12 }));
    EXPECT_EQ (processor.solo.load(), 3);

    const auto image = tolvane::testing::snapshotOf (list);
    for (int m = 0; m < 8; ++m)
    {
        // The lamp's lower half: the module's colour when shown on, the row's grey when off.
        const auto lamp = image.getPixelAt (row (m).getX() + 20, 63);
        const auto expected = m == 3 ? ui::moduleColour (m) : theme::colour (theme::ash);
        EXPECT_EQ (lamp.getARGB(), expected.getARGB()) << m;
        EXPECT_FLOAT_EQ (row (m).getShownWeight(), m == 3 ? 1.0f : 0.0f);
    }

    // A second click on the soloed row's own dot clears the solo.
    dot.mouseDown (mouseAt (dot, { 12, 12 }));
    dot.mouseUp (mouseAt (dot, { 12, 12 }));
    EXPECT_EQ (processor.solo.load(), -1);
}

TEST_F (ChainListTest, KnockedOutModuleFadesOneTenthPerTickAndAPlateSwitchShowsAtOnce)
{
    setPlain (processor, "spaceOn", 1.0f);
    list.refresh();
    auto& space = row (5);
    EXPECT_FLOAT_EQ (space.getAnimatedWeight(), 1.0f);

    dsp::EngineReadout::store (processor.engine.readout.knockedOut[5], true);
    // Each refresh counts as one tick and moves the weight by 0.1 towards 0 while the module is
    // knocked out: 0.7 after three ticks, 0 after ten.
    for (int tick = 1; tick <= 10; ++tick)
    {
        list.refresh();
        EXPECT_NEAR (space.getAnimatedWeight(), 1.0f - 0.1f * (float) tick, 1.0e-5f) << tick;
    }
    dsp::EngineReadout::store (processor.engine.readout.knockedOut[5], false);
    list.refresh();
    // The way back has the same pace: one tick gives 0.1, and nine more reach 1.
    EXPECT_NEAR (space.getAnimatedWeight(), 0.1f, 1.0e-5f);
    for (int tick = 0; tick < 9; ++tick)
        list.refresh();
    EXPECT_FLOAT_EQ (space.getAnimatedWeight(), 1.0f);

    // Switching the module off by its parameter skips the fade: a single refresh takes the weight
    // from 1 to 0.
    setPlain (processor, "spaceOn", 0.0f);
    list.refresh();
    EXPECT_FLOAT_EQ (space.getAnimatedWeight(), 0.0f);
}

// The lamp (15, 56, 10, 10) fills from its bottom: at half weight its lower half, from row 61 down, is lit.
TEST_F (ChainListTest, AHalfLitLampFillsFromTheBottom)
{
    setPlain (processor, "spaceOn", 1.0f);
    list.refresh();
    auto& space = row (5);
    dsp::EngineReadout::store (processor.engine.readout.knockedOut[5], true);
    for (int tick = 0; tick < 5; ++tick)
        list.refresh();
    // Five ticks of 0.1 give the half weight that the pixel rows below depend on, so the test
    // stops here if it is not reached.
    ASSERT_NEAR (space.getShownWeight(), 0.5f, 1.0e-5f);

    const auto image = tolvane::testing::snapshotOf (space);
    // The lamp covers rows 56 to 65. The rows and columns looked at keep clear of its rim and of
    // the split at 61, where blending could upset an exact colour match.
    for (const int x : { 19, 20 })
    {
        EXPECT_EQ (image.getPixelAt (x, 62).getARGB(), theme::red) << x;
        EXPECT_EQ (image.getPixelAt (x, 63).getARGB(), theme::red) << x;
        EXPECT_EQ (image.getPixelAt (x, 58).getARGB(), theme::ash) << x;
        EXPECT_EQ (image.getPixelAt (x, 59).getARGB(), theme::ash) << x;
    }
    dsp::EngineReadout::store (processor.engine.readout.knockedOut[5], false);
}

TEST_F (ChainListTest, AccidentSwapTradesTwoRowsAndADragStartPutsThemBack)
{
    // The readout names the left slot of the pair: 2 trades slots 2 and 3, which hold modules 3
    // and 2 by default. Module 2 therefore shows at 190 and module 3 at 282.
    dsp::EngineReadout::store (processor.engine.readout.swapPosition, 2);
    list.refresh();
    EXPECT_EQ (row (2).getX(), 190);
    EXPECT_EQ (row (3).getX(), 282);
    EXPECT_TRUE (row (2).swapHighlight);
    EXPECT_TRUE (row (3).swapHighlight);
    EXPECT_FALSE (row (0).swapHighlight);

    // The arrow between the swapped pair turns red; the others stay soft ink.
    const auto image = tolvane::testing::snapshotOf (list);
    // Looks for one strongly red pixel in a 7 x 7 square, so the check does not hang on the exact
    // place or antialiasing of a thin arrow or a dash.
    const auto redNear = [&image] (int x0, int y0) {
        for (int x = x0 - 3; x <= x0 + 3; ++x)
            for (int y = y0 - 3; y <= y0 + 3; ++y)
                if (image.getPixelAt (x, y).getRed() > 150 && image.getPixelAt (x, y).getGreen() < 110)
                    return true;
        return false;
    };
    // 282 is the border between slots 2 and 3, the swapped pair; 190 is the one between slots 1
    // and 2.
    EXPECT_TRUE (redNear (282, 23));
    EXPECT_FALSE (redNear (190, 23));
    // The swapped rows carry the red dashed outline along their title's top edge.
    EXPECT_TRUE (redNear (190 + 46, 7));
    EXPECT_FALSE (redNear (98 + 46, 7));

    auto& tape = row (0);
    const juce::Point<float> down (40, 20);
    press (tape, down);
    // The readout still says 2 and no refresh comes between, so it is the start of the drag that
    // undoes the swap. Ten pixels leave the dragged row in slot 0, so it pushes no other row
    // aside.
    dragTo (tape, down, 6 + 40 + 10);
    EXPECT_EQ (row (3).getX(), 190);
    EXPECT_EQ (row (2).getX(), 282);
    release (tape, down);
}

TEST_F (ChainListTest, OnScreenAnOrderSetByTheParameterJumpsAndOneByTheMorphGlides)
{
    // The glide is expected of a list that is showing, so it gets a desktop window of its own.
    list.addToDesktop (0);
    list.setVisible (true);
    ASSERT_TRUE (list.isShowing());

    // The other side of the morph must take its copy while the order is still the default. Copied
    // after the reversal, both sides would hold the same order and moving the morph would leave
    // the rows in place.
    processor.presetManager.copySoundToOther();
    const int reversed[] = { 6, 5, 4, 7, 2, 3, 1, 0 };
    setPlain (processor, "order", (float) encodeOrder (reversed));
    list.refresh();
    EXPECT_EQ (row (0).getX(), 650);
    EXPECT_FALSE (juce::Desktop::getInstance().getAnimator().isAnimating (&row (0)));

    setPlain (processor, "morph", 1.0f);
    ASSERT_GT (processor.getDisplayMorph(), 0.5f);
    list.refresh();
    EXPECT_TRUE (juce::Desktop::getInstance().getAnimator().isAnimating (&row (0)));
    EXPECT_NE (row (0).getX(), 6);
    // The animator moves components from timer messages, so the message loop has to run before the
    // final places can be checked. Module 0 travels from 650 to 6.
    tolvane::testing::pump (800);
    EXPECT_EQ (row (0).getX(), 6);
    EXPECT_EQ (row (6).getX(), 650);
    list.removeFromDesktop();
}

TEST_F (ChainListTest, AnUndoRightAfterADropMakesTheRowsJump)
{
    list.addToDesktop (0);
    list.setVisible (true);
    ASSERT_TRUE (list.isShowing());
    auto& animator = juce::Desktop::getInstance().getAnimator();

    // The drop as the editor brackets a press: one undo step.
    auto& tape = row (0);
    const juce::Point<float> down (40, 20);
    // The undo gesture opens before the press and closes after the release, so that the order
    // written by the drop falls inside it.
    processor.beginUndoGesture();
    press (tape, down);
    dragTo (tape, down, 190 + 40 + 3); // onto slot 2
    release (tape, down);
    processor.endUndoGesture();
    list.refresh();
    ASSERT_EQ (tape.getX(), 190);
    ASSERT_EQ (processor.undoStack.size(), 1u);

    // Undo restores the default order: the tape row goes from 190 back to 6 and module 1 from 6 to
    // 98, both within one refresh.
    processor.undo();
    list.refresh();
    EXPECT_EQ (tape.getX(), 6);
    EXPECT_EQ (row (1).getX(), 98);
    EXPECT_FALSE (animator.isAnimating (&tape));

    // A host that sets the dropped order again: the same jump.
    const int dropped[] = { 1, 3, 0, 2, 7, 4, 5, 6 };
    setPlain (processor, "order", (float) encodeOrder (dropped));
    list.refresh();
    EXPECT_EQ (tape.getX(), 190);
    EXPECT_FALSE (animator.isAnimating (&tape));
    list.removeFromDesktop();
}

TEST_F (ChainListTest, NamesFollowTheMorphedPhaseKind)
{
    const char* names[] = { "Tape", "Squash", "Phaser", "Filter", "Echo", "Space", "Pan", "Rotor" };
    for (int m = 0; m < 8; ++m)
        EXPECT_EQ (row (m).getDisplayName(), names[m]);
    // No refresh follows, so the name has to be worked out from the parameter at the moment it is
    // asked for.
    setPlain (processor, "phaseType", 1.0f);
    EXPECT_EQ (row (2).getDisplayName(), "Flanger");
}

TEST_F (ChainListTest, GhostsShowTheShakenValueThenTheMorphedOneElseNone)
{
    auto& readout = processor.engine.readout;
    auto& tapeDrive = row (0).getKnob (0);
    auto& echoTime = row (4).getKnob (0);
    auto& rotorBalance = row (7).getKnob (0);
    // NaN stands for no ghost. It compares unequal even to itself, so it has to be tested with
    // isnan.
    EXPECT_TRUE (std::isnan (tapeDrive.ghostValue()));
    EXPECT_TRUE (std::isnan (echoTime.ghostValue()));

    // An amount of 0.01 counts as shaking and the 0.001 further down does not, so the cut-off lies
    // between them. Entries 0 and 12 reach the tape drive and the rotor balance, while the echo
    // time takes no shaken value.
    dsp::EngineReadout::store (readout.jitterAmount, 0.01f);
    dsp::EngineReadout::store (readout.jitteredValues[0], 0.77f);
    dsp::EngineReadout::store (readout.jitteredValues[12], -0.25f);
    EXPECT_FLOAT_EQ (tapeDrive.ghostValue(), 0.77f);
    EXPECT_FLOAT_EQ (rotorBalance.ghostValue(), -0.25f);
    EXPECT_TRUE (std::isnan (echoTime.ghostValue()));

    dsp::EngineReadout::store (readout.jitterAmount, 0.001f);
    setPlain (processor, "tapeDrive", 0.2f);
    // The other side keeps 0.2 while the current one goes on to 0.6, so a ghost at morph 0.25 must
    // lie between the two. The shaken 0.77 is still stored; the upper bound proves that it is no
    // longer shown.
    processor.presetManager.copySoundToOther();
    setPlain (processor, "tapeDrive", 0.6f);
    setPlain (processor, "morph", 0.25f);
    EXPECT_GT (tapeDrive.ghostValue(), 0.2f);
    EXPECT_LT (tapeDrive.ghostValue(), 0.6f);
    // The echo time is the same on both sides, yet with the morph under way it has a ghost too.
    EXPECT_FALSE (std::isnan (echoTime.ghostValue()));
}
} // namespace
