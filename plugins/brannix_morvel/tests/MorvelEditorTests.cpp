/*
 * Checks the editor window: where its parts sit, how the look number turns into colours, title and
 * menu style, and how an open window follows a state the host loads. A changed look reaches the
 * window at the mirror view's next frame, so tests call advance() by hand before they read colours
 * or take a snapshot. The last test lets the message loop run instead, so the view's own timer
 * does that work.
 */
#include "plugins/brannix_morvel/editor/MorvelEditor.h"
#include "plugins/brannix_morvel/processor/MorvelProcessor.h"
#include "plugins/brannix_morvel/tests/MorvelTestSupport.h"
#include "shared/testing/GuiTestSupport.h"

#include <gtest/gtest.h>

using morvel::testing::MorvelFixture;
using tolvane::testing::mouseAt;
using tolvane::testing::snapshotOf;

using MorvelEditorTest = MorvelFixture;

TEST_F (MorvelEditorTest, WindowLayoutAndTitleBox)
{
    MorvelEditor editor (*processor);
    EXPECT_EQ (editor.getEye().getBounds(), juce::Rectangle<int> (50, 104, 420, 420));
    EXPECT_EQ (editor.getMenuButton().getBounds(), juce::Rectangle<int> (434, 24, 32, 32));
    EXPECT_EQ (editor.getMenuButton().getTitle(), "Look, hood, manual");
    EXPECT_EQ (&editor.getEye().getLookAndFeel(), &editor.getMenuLook()) << "menus inherit the editor's look";
    EXPECT_FALSE (editor.isResizable());

    // A narrow title is centred on 260, the middle of the 520 px mirror side, and its box is 8 px
    // wider than the text: 206 to 314.
    const auto narrow = editor.titleBox (100.0f);
    EXPECT_FLOAT_EQ (narrow.getCentreX(), 260.0f);
    EXPECT_EQ (narrow, juce::Rectangle<float> (206.0f, 16.0f, 108.0f, 48.0f));
    // Centred, a 408 px box would run from 56 to 464 and cover the menu button at 434, so it is
    // moved left to start at 16 and end at 424.
    const auto wide = editor.titleBox (400.0f);
    EXPECT_EQ (wide, juce::Rectangle<float> (16.0f, 16.0f, 408.0f, 48.0f));
    EXPECT_FLOAT_EQ (wide.getRight() - 4.0f, 420.0f) << "ends 14 px before the menu button";
}

TEST_F (MorvelEditorTest, LooksClampAndShareOneSet)
{
    struct Case
    {
        int look;
        const char* title;
        juce::uint32 background;
    };
    // Look -1 is shown as look 0 and 5 as look 2, the nearest valid ones.
    const Case cases[] = { { -1, "Brannix Morvel", 0xffefe9de }, { 1, "BRANNIX MORVEL", 0xff16151b },
                           { 5, "BRANNIX MORVEL", 0xff070b16 } };
    // Weak, so that the test itself doesn't keep the set alive and can see it expire.
    std::weak_ptr<morvel::theme::Themes> shared;
    juce::String hoodTitle;
    {
        auto other = makePrepared();
        // Stays open through the whole loop, so the set survives while the other editor comes and
        // goes.
        MorvelEditor second (*other);
        for (const auto& c : cases)
        {
            processor->look = c.look;
            MorvelEditor editor (*processor);
            editor.getEye().advance (0.016f);
            EXPECT_EQ (editor.currentLook().title, c.title) << c.look;
            const auto image = snapshotOf (editor);
            EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), c.background) << c.look;
            // The mirror view ends at y = 524, so this point is plain window background below it.
            EXPECT_EQ (image.getPixelAt (260, 600).getARGB(), c.background) << c.look;
            shared = morvel::theme::getThemes();
            EXPECT_EQ (&second.currentLook(), &shared.lock()->get (0)) << "two editors, one set";
        }
        // Copied out, so the text can be used without holding the set.
        hoodTitle = shared.lock()->get (0).hoodTitle;
        EXPECT_EQ (hoodTitle, "Under the hood");
        EXPECT_EQ (shared.lock()->get (2).hoodTitle, "UNDER THE HOOD");
    }
    EXPECT_TRUE (shared.expired()) << "the set goes with its last holder";
    // Asking again after the set has gone must give a complete new one.
    const auto again = morvel::theme::getThemes();
    EXPECT_EQ (again->get (1).title, "BRANNIX MORVEL");
    EXPECT_EQ (again->get (1).background.getARGB(), 0xff16151bu);
}

TEST_F (MorvelEditorTest, MenuButtonOpensTheMenuAndLooksReachTheMenus)
{
    processor->look = 0;
    MorvelEditor editor (*processor);
    editor.setVisible (true);
    editor.getEye().advance (0.016f);
    EXPECT_EQ (editor.getMenuLook().findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xfff4efe6u);

    auto& button = editor.getMenuButton();
    button.mouseUp (mouseAt (button, { 16.0f, 16.0f }));
    EXPECT_TRUE (editor.getEye().isMenuOpen());
    juce::PopupMenu::dismissAllActiveMenus();
    // The menu finishes closing through the message loop, so the loop runs before the next menu
    // result is handed in.
    tolvane::testing::pump (50);

    // Menu ids of looks are the look number plus one, so 3 selects look 2; 5 is the hood item.
    editor.getEye().handleMenuResult (3);
    editor.getEye().advance (0.016f);
    EXPECT_EQ (editor.getMenuLook().findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff0a1020u);
    EXPECT_EQ (snapshotOf (editor).getPixelAt (5, 5).getARGB(), 0xff070b16u);

    const bool hood = processor->hoodOpen.load();
    editor.getEye().handleMenuResult (5);
    EXPECT_EQ (processor->hoodOpen.load(), ! hood);
}

// A host loads a state while the window is open: at the view's next frame the window shows that
// state's hood and look, as if they had been chosen in it, and keeps following later states.
TEST_F (MorvelEditorTest, AnOpenWindowFollowsTheHoodAndLookOfALoadedState)
{
    // Takes the processor's real state and changes two attributes, so the rest of what is loaded
    // is what the processor itself wrote.
    const auto stateWith = [this] (const char* look, const char* hood)
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        xml->setAttribute ("look", look);
        xml->setAttribute ("hood", hood);
        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary (*xml, changed);
        return changed;
    };

    processor->look = 0;
    processor->hoodOpen = true;
    MorvelEditor editor (*processor);
    editor.setVisible (true);
    editor.getEye().advance (0.016f);
    ASSERT_EQ (editor.getWidth(), 1200);

    struct Case
    {
        const char* look;
        const char* hood;
        int width;
        juce::uint32 background;
    };
    // The window starts with look 0 and the hood open, and each case changes both from the one
    // before, so a window that missed an update can't pass by chance.
    for (const auto& c : { Case { "1", "0", 520, 0xff16151b }, Case { "2", "1", 1200, 0xff070b16 },
                           Case { "0", "0", 520, 0xffefe9de } })
    {
        const auto state = stateWith (c.look, c.hood);
        processor->setStateInformation (state.getData(), (int) state.getSize());
        tolvane::testing::pump (60); // the view's frames run on their own timer

        const bool open = c.width == 1200;
        EXPECT_EQ (editor.getWidth(), c.width) << c.hood;
        EXPECT_EQ (editor.getHeight(), 640);
        EXPECT_EQ (editor.getHoodPanel().isVisible(), open) << c.hood;
        EXPECT_EQ (editor.getHoodButton().icon, open ? 10 : 11) << c.hood;
        EXPECT_EQ (editor.getHoodButton().getTitle(), open ? "Close the hood" : "Open the hood");
        const auto image = snapshotOf (editor);
        EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), c.background) << c.look;
        if (open)
        {
            // x = 900 lies in the hood, which begins at 520.
            EXPECT_NE (image.getPixelAt (900, 320).getARGB(), c.background) << "the hood is drawn";
        }
    }
}
