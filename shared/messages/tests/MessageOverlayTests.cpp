#include "shared/messages/MessageOverlay.h"
#include "shared/testing/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using tolvane::messages::MessageOverlay;
using tolvane::testing::colourDistance;
using tolvane::testing::pump;
using tolvane::testing::snapshotOf;

const juce::Colour surfaceColour { 0xff3c6e28 };
const juce::Colour cardColour { 0xff203040 };
const juce::Colour textColour { 0xfff0e0d0 };
const juce::Colour outlineColour { 0xffff8000 };

// A product's look as the overlay sees it: alert colours and fonts of its own.
struct ProductLook : juce::LookAndFeel_V4
{
    ProductLook()
    {
        setColour (juce::AlertWindow::backgroundColourId, cardColour);
        setColour (juce::AlertWindow::textColourId, textColour);
        setColour (juce::AlertWindow::outlineColourId, outlineColour);
    }

    juce::Font getAlertWindowTitleFont() override { return juce::Font (30.0f, juce::Font::bold); }
    juce::Font getAlertWindowMessageFont() override { return juce::Font (15.0f); }
};

// The editor: a window holding a surface scaled as a whole, the overlay on the surface.
struct Editor : juce::Component
{
    explicit Editor (float scale)
    {
        setLookAndFeel (&look);
        surface.setSize (600, 400);
        surface.setTransform (juce::AffineTransform::scale (scale));
        addAndMakeVisible (surface);
        surface.addChildComponent (overlay);
        addAndMakeVisible (button);
        setSize (juce::roundToInt (600 * scale), juce::roundToInt (400 * scale));
    }

    ~Editor() override { setLookAndFeel (nullptr); }

    struct Surface : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (surfaceColour); }
    };

    ProductLook look;
    Surface surface;
    MessageOverlay overlay;
    juce::TextButton button { "beneath" };
};

// A key as the host's window delivers it: to the focused component, then up its parents.
bool press (Editor& editor, int keyCode)
{
    return tolvane::testing::pressKey (editor, juce::KeyPress (keyCode));
}

struct MessageOverlayTest : tolvane::testing::GuiFirst, ::testing::Test
{
    void onDesktop (Editor& editor)
    {
        editor.addToDesktop (0);
        editor.setVisible (true);
        editor.toFront (true);
        pump (50);
        tolvane::testing::giveWindowTheKeys (editor);
    }
};
} // namespace

TEST_F (MessageOverlayTest, ReturnConfirmsAndEscapeClosesInEveryMode)
{
    struct Case
    {
        const char* name;
        bool question;
        bool touchCancelFirst;
        bool tabFirst;
        int key;
        int expectedConfirms;
    };
    const Case cases[] = {
        { "message, Return", false, false, false, juce::KeyPress::returnKey, 0 },
        { "message, Escape", false, false, false, juce::KeyPress::escapeKey, 0 },
        { "question, Return", true, false, false, juce::KeyPress::returnKey, 1 },
        { "question, Escape", true, false, false, juce::KeyPress::escapeKey, 0 },
        { "question, Cancel pressed and held, then Return", true, true, false, juce::KeyPress::returnKey, 1 },
        { "question, Tab, then Return", true, false, true, juce::KeyPress::returnKey, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Editor editor (1.0f);
        onDesktop (editor);
        int confirms = 0;

        if (c.question)
            editor.overlay.showQuestion ("Delete Preset", "Delete \"Mine\"?", "Delete", [&] { ++confirms; });
        else
            editor.overlay.showMessage ("Save Preset", "The preset could not be saved.");

        if (c.touchCancelFirst)
        {
            // A press on the button without letting go: whatever it takes, the keys stay the overlay's.
            auto& cancel = editor.overlay.cancelButton;
            const auto at = editor.getLocalPoint (&cancel, cancel.getLocalBounds().getCentre()).toFloat();
            editor.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                                juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                                juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
            pump (20);
            ASSERT_TRUE (cancel.isDown());
        }

        if (c.tabFirst)
        {
            // The button beneath would take the focus, and Return with it.
            editor.button.setBounds (10, 10, 80, 30);
            EXPECT_TRUE (press (editor, juce::KeyPress::tabKey));
            EXPECT_FALSE (editor.button.hasKeyboardFocus (false));
        }

        ASSERT_TRUE (editor.overlay.isOpen());
        // Another suite's window may have taken them meanwhile; the user is typing in this one.
        tolvane::testing::giveWindowTheKeys (editor);
        EXPECT_TRUE (editor.overlay.hasKeyboardFocus (true)) << "the overlay holds the keys once it shows";
        EXPECT_TRUE (press (editor, c.key));
        EXPECT_FALSE (editor.overlay.isOpen());
        EXPECT_EQ (confirms, c.expectedConfirms);

        // Closed, the keys are the editor's again and a stale Return answers nothing.
        press (editor, juce::KeyPress::returnKey);
        EXPECT_EQ (confirms, c.expectedConfirms);
    }
}

// Shown while its window had not the keys, the card's own grab went nowhere; when the window gets
// them it hands them to a control beneath, and Return must answer the card, not press that.
TEST_F (MessageOverlayTest, ShownBeforeItsWindowHasTheKeysItTakesThemWhenTheWindowDoes)
{
    Editor editor (1.0f);
    editor.button.setBounds (10, 10, 80, 30);
    int pressedBeneath = 0, confirms = 0;
    editor.button.onClick = [&] { ++pressedBeneath; };
    editor.overlay.showQuestion ("Delete Preset", "Delete \"Mine\"?", "Delete", [&] { ++confirms; });
    ASSERT_FALSE (editor.overlay.hasKeyboardFocus (true));

    EXPECT_TRUE (tolvane::testing::cardTakesTheKeysBack (editor, editor.button, editor.overlay));
    EXPECT_TRUE (tolvane::testing::pressKey (editor, juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (confirms, 1);
    EXPECT_EQ (pressedBeneath, 0);
    EXPECT_FALSE (editor.overlay.isOpen());
}

TEST_F (MessageOverlayTest, AMessageShownOverAQuestionNeverAnswersIt)
{
    Editor editor (1.0f);
    int confirms = 0;
    editor.overlay.showQuestion ("Delete Preset", "Delete \"Mine\"?", "Delete", [&] { ++confirms; });
    editor.overlay.showMessage ("Delete Preset", "The preset could not be deleted.");
    EXPECT_FALSE (editor.overlay.cancelButton.isVisible());
    EXPECT_EQ (editor.overlay.actionButton.getButtonText(), "OK");
    editor.overlay.confirm();
    EXPECT_EQ (confirms, 0);

    // The question's callback may show the next message: it must stay open.
    editor.overlay.showQuestion ("Delete Preset", "Delete \"Mine\"?", "Delete",
                                 [&] { editor.overlay.showMessage ("Delete Preset", "The preset could not be deleted."); });
    editor.overlay.actionButton.triggerClick();
    pump (30);
    EXPECT_TRUE (editor.overlay.isOpen());
    EXPECT_EQ (editor.overlay.getMessage(), "The preset could not be deleted.");
}

TEST_F (MessageOverlayTest, NothingBeneathTakesAClickWhileItShows)
{
    Editor editor (1.0f);
    editor.setVisible (true);
    editor.button.setBounds (10, 10, 80, 30);
    editor.button.toBack();
    editor.surface.toFront (false);
    editor.overlay.showMessage ("Load Preset", "This preset could not be loaded.");

    const auto onButton = editor.button.getBounds().getCentre();
    EXPECT_EQ (editor.getComponentAt (onButton), &editor.overlay);
    editor.overlay.close();
    EXPECT_NE (editor.getComponentAt (onButton), &editor.overlay);
}

TEST_F (MessageOverlayTest, LiesInsideTheWindowAndScalesWithIt)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        Editor editor (scale);
        editor.overlay.showMessage ("Save Preset", "The preset could not be saved.");

        EXPECT_EQ (editor.overlay.getParentComponent(), &editor.surface);
        EXPECT_EQ (editor.overlay.getBounds(), juce::Rectangle<int> (0, 0, 600, 400)) << "the whole surface";

        const auto card = editor.overlay.getCardBounds();
        EXPECT_LE (card.getCentre().getDistanceFrom ({ 300, 200 }), 1);
        EXPECT_TRUE (editor.overlay.getLocalBounds().reduced (16).contains (card));

        // In the window, the card and its text are the design's at the window's scale.
        const auto inWindow = editor.getLocalArea (&editor.overlay, card);
        EXPECT_NEAR (inWindow.getWidth(), card.getWidth() * scale, 1.0);
        EXPECT_NEAR (inWindow.getHeight(), card.getHeight() * scale, 1.0);
        EXPECT_TRUE (editor.getLocalBounds().contains (inWindow));
    }

    // A surface smaller than the card still holds it whole.
    Editor small (1.0f);
    small.surface.setSize (200, 90);
    small.overlay.showMessage ("Delete Preset", "Factory presets can't be deleted. Select one of your own presets first.");
    EXPECT_TRUE (small.surface.getLocalBounds().contains (small.overlay.getCardBounds()));
}

TEST_F (MessageOverlayTest, DrawsInTheLookItInherits)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        Editor editor (scale);
        editor.overlay.showMessage ("Save Preset", "The preset could not be saved.");
        const auto image = snapshotOf (editor);
        const auto card = editor.getLocalArea (&editor.overlay, editor.overlay.getCardBounds());
        const auto at = [&] (int x, int y) { return image.getPixelAt (x, y); };

        // Outside the card the surface is dimmed to 55 % of its colour.
        const auto dimmed = juce::Colour::fromFloatRGBA (surfaceColour.getFloatRed() * 0.55f, surfaceColour.getFloatGreen() * 0.55f,
                                                         surfaceColour.getFloatBlue() * 0.55f, 1.0f);
        EXPECT_LE (colourDistance (at (5, 5), dimmed), 6);
        EXPECT_LE (colourDistance (at (card.getX() - 3, card.getCentreY()), dimmed), 6);
        // The card's ground, its outline on the left edge, the title's ink in the look's text colour.
        EXPECT_LE (colourDistance (at (card.getX() + 4 * (int) scale, card.getCentreY()), cardColour), 6);
        EXPECT_LE (colourDistance (at (card.getX(), card.getCentreY()), outlineColour), 90);

        const auto titleBand = card.withHeight (juce::roundToInt ((20 + 34) * scale)).withTrimmedTop (juce::roundToInt (16 * scale));
        const auto ink = tolvane::testing::inkBounds (image, titleBand, textColour, 60);
        ASSERT_FALSE (ink.isEmpty());
        // The title is set in the look's title font (not the stock 17 pixels): its ink is about as wide
        // as that font's advance, less the side bearings.
        const auto expectedWidth = juce::Font (30.0f, juce::Font::bold).getStringWidthFloat ("Save Preset") * scale;
        EXPECT_NEAR (ink.getWidth(), expectedWidth, 6.0 * scale);
        EXPECT_NEAR (ink.getX(), card.getX() + 20 * scale, 3.0 * scale);
    }
}
