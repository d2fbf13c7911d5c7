/*
 * Exercises the small deck controls without a visible window, by calling their mouse and paint
 * handlers directly. The switch and the shape selectors are pressed at chosen points, mostly on or
 * beside a boundary, and the result is read from the control or from the parameters behind it. The
 * surface and the icon button are painted into images whose pixels are then examined, and the
 * surface is also asked which component a popup menu should open in.
 */
#include "shared/decks/IconButton.h"
#include "shared/decks/ModeSwitch.h"
#include "shared/decks/ShapeSelector.h"
#include "shared/decks/Surface.h"
#include "shared/decks/tests/DeckTestSupport.h"

#include <gtest/gtest.h>

using decktest::mouseAt;

TEST (ModeSwitch, PressSelectsTheHalfUnderThePointerAndReportsOnlyChanges)
{
    decktest::ensureGui();

    struct Case
    {
        const char* name;
        bool startEasy;
        float x;
        bool expectEasy;
        int expectCalls;
    };

    // The switch is 140 px wide, so its middle is x = 70, and that point already belongs to the
    // right half: 69.9 selects easy, 70 selects pro.
    const Case cases[] = {
        { "left half while easy does nothing", true, 10.0f, true, 0 },
        { "exact middle selects pro", true, 70.0f, false, 1 },
        { "just left of the middle selects easy", false, 69.9f, true, 1 },
        { "right half while pro does nothing", false, 130.0f, false, 0 },
    };

    for (const auto& c : cases)
    {
        ModeSwitch modeSwitch;
        modeSwitch.setBounds (0, 0, 140, 30);
        modeSwitch.easy = c.startEasy;
        int calls = 0;
        // Starting from the initial state lets the check below hold for presses that report
        // nothing as well.
        bool reported = c.startEasy;
        modeSwitch.onChange = [&] (bool easy)
        {
            ++calls;
            reported = easy;
        };

        modeSwitch.mouseDown (mouseAt (modeSwitch, { c.x, 15.0f }, { c.x, 15.0f }));

        EXPECT_EQ (modeSwitch.easy, c.expectEasy) << c.name;
        EXPECT_EQ (calls, c.expectCalls) << c.name;
        EXPECT_EQ (reported, c.expectEasy) << c.name;
    }
}

TEST (ShapeSelector, LinkedChoiceSetsOnlyTheParameterThatDiffers)
{
    decktest::ensureGui();
    decktest::TapeParameters p;
    // The two sides start apart, so a press on shape 1 has something to change on the right and
    // nothing on the left.
    p.setPlain ("l_shape", 1.0f);
    p.setPlain ("r_shape", 0.0f);

    ShapeSelector selector (p.state.getParameter ("l_shape"), juce::Colours::olive, true, p.state.getParameter ("r_shape"));
    selector.setBounds (0, 0, 101, 106);
    // The selector shows the first parameter's value from construction on, without the message
    // loop having run.
    ASSERT_EQ (selector.getSelectedIndex(), 1);

    int leftGestures = 0;
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        int& count;
        explicit GestureCounter (int& c) : count (c) {}
        void parameterValueChanged (int, float) override {}
        // Only the start of a gesture counts, so one complete gesture adds one. Hosts see gestures
        // even when the value stays the same, which is why the value alone would not be enough to
        // check.
        void parameterGestureChanged (int, bool starting) override { count += starting ? 1 : 0; }
    } counter (leftGestures);
    p.state.getParameter ("l_shape")->addListener (&counter);

    const auto triangle = selector.getCell (1).getCentre();
    selector.mouseDown (mouseAt (selector, triangle, triangle));

    EXPECT_EQ (leftGestures, 0);
    EXPECT_FLOAT_EQ (p.plain ("l_shape"), 1.0f);
    EXPECT_FLOAT_EQ (p.plain ("r_shape"), 1.0f);

    // Now both sides differ from the pressed cell, so both have to follow.
    const auto random = selector.getCell (2).getCentre();
    selector.mouseDown (mouseAt (selector, random, random));
    EXPECT_FLOAT_EQ (p.plain ("l_shape"), 2.0f);
    EXPECT_FLOAT_EQ (p.plain ("r_shape"), 2.0f);

    // The parameter keeps a plain pointer to the counter, which is destroyed before p because it
    // is declared later.
    p.state.getParameter ("l_shape")->removeListener (&counter);
}

TEST (ShapeSelector, FollowsTheParameterAndIgnoresPressesInTheCaption)
{
    decktest::ensureGui();
    decktest::TapeParameters p;
    ShapeSelector selector (p.state.getParameter ("l_shape"), juce::Colours::olive, true);
    selector.setBounds (0, 0, 101, 106);

    p.setPlain ("l_shape", 2.0f);
    // The selector learns of a parameter change through the message loop, so the index is read
    // only after the loop has had time to run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (selector.getSelectedIndex(), 2);

    // y = 5 is in the caption above the cells. The shape must stay at 2 rather than jump to a cell
    // near the press.
    selector.mouseDown (mouseAt (selector, { 50.0f, 5.0f }, { 50.0f, 5.0f }));
    EXPECT_FLOAT_EQ (p.plain ("l_shape"), 2.0f);

    // Horizontal cells are thirds of the width, left edge inclusive.
    ShapeSelector row (p.state.getParameter ("r_shape"), juce::Colours::teal, false);
    row.setBounds (0, 0, 126, 30);
    // 126 / 3 = 42, so this press is exactly on the left edge of the second cell and selects index
    // 1, not 0.
    row.mouseDown (mouseAt (row, { 42.0f, 15.0f }, { 42.0f, 15.0f }));
    EXPECT_FLOAT_EQ (p.plain ("r_shape"), 1.0f);
}

TEST (Surface, MenusOpenInsideTheNearestSurface)
{
    decktest::ensureGui();
    juce::Component top, inSurfaceParent, loose, explicitParent;
    Surface surface;
    juce::Component inSurface;
    top.addChildComponent (surface);
    surface.addChildComponent (inSurfaceParent);
    inSurfaceParent.addChildComponent (inSurface);
    juce::Component outer;
    outer.addChildComponent (loose);

    // The search climbs from the target past its direct parent and stops at the surface, although
    // top lies above it.
    EXPECT_EQ (Surface::findMenuParent (juce::PopupMenu::Options().withTargetComponent (&inSurface)), &surface);
    // With no surface on the way up, the topmost component is used; a target without a parent is
    // its own topmost component.
    EXPECT_EQ (Surface::findMenuParent (juce::PopupMenu::Options().withTargetComponent (&loose)), &outer);
    EXPECT_EQ (Surface::findMenuParent (juce::PopupMenu::Options().withTargetComponent (&outer)), &outer);
    // A parent set in the options wins over the surface that would otherwise be found.
    EXPECT_EQ (Surface::findMenuParent (juce::PopupMenu::Options().withTargetComponent (&inSurface).withParentComponent (&explicitParent)),
               &explicitParent);
    EXPECT_EQ (Surface::findMenuParent (juce::PopupMenu::Options()), nullptr);
}

TEST (Surface, PaintsThroughItsPainterOnly)
{
    decktest::ensureGui();
    Surface surface;
    surface.setBounds (0, 0, 8, 8);
    // The image starts cleared to transparent, so an alpha of 0 after painting means that nothing
    // was drawn.
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    {
        // The inner block ends the graphics context, and with it the drawing, before a pixel is
        // read.
        juce::Graphics g (image);
        surface.paintEntireComponent (g, false);
    }
    EXPECT_EQ (image.getPixelAt (4, 4).getAlpha(), 0);

    surface.painter = [] (juce::Graphics& g) { g.fillAll (juce::Colours::red); };
    {
        juce::Graphics g (image);
        surface.paintEntireComponent (g, false);
    }
    EXPECT_EQ (image.getPixelAt (4, 4), juce::Colours::red);
}

TEST (IconButton, NameIsItsTooltipAndUnknownKindsDrawTheDie)
{
    decktest::ensureGui();
    // 7 is not a known kind; it must fall back to the same picture as IconButton::random without
    // failing.
    IconButton unknown (7, "Mystery");
    IconButton die (IconButton::random, "Random");
    EXPECT_EQ (unknown.getTooltip(), "Mystery");

    const auto render = [] (IconButton& button)
    {
        button.setBounds (0, 0, 30, 30);
        juce::Image image (juce::Image::ARGB, 30, 30, true);
        juce::Graphics g (image);
        button.paintButton (g, false, false);
        // The returned image shares its pixels with the local one, and the graphics context is
        // gone by the time the caller reads them.
        return image;
    };

    const auto a = render (unknown);
    const auto b = render (die);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y)) << x << "," << y;
}
