/*
 * Drives the save and confirm dialog without an editor around it: a test opens it with callbacks
 * that stand for the preset store, sends keys, text or clicks, and checks the message, the buttons
 * and what was saved. Keys and clicks take effect through the message queue, so each is followed
 * by a short run of the message loop. The store is just two lists: existing holds the taken names
 * and saved collects what the dialog hands over.
 */
#include "plugins/cresswin/editor/Dialog.h"

#include <gtest/gtest.h>

namespace
{
class CresswinDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The size of the full board; the box positions in the geometry test follow from it.
        dialog.setBounds (0, 0, 900, 560);
        existing = { "Taken" };
    }

    // The first callback answers whether a name is taken, the second stores it. Returning true
    // reports success, upon which the dialog closes.
    void open (const juce::String& initial)
    {
        dialog.showSave (initial, [this] (const juce::String& n) { return existing.contains (n); },
                         [this] (const juce::String& n)
                         {
                             saved.add (n);
                             return true;
                         });
    }

    // The editor reports Return, Escape and text changes through its message queue.
    static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

    void press (int key)
    {
        // Goes straight to the text field, so no window or real keyboard focus is needed.
        dialog.nameEditor.keyPressed (juce::KeyPress (key));
        pump();
    }

    void type (const juce::String& text)
    {
        dialog.nameEditor.insertTextAtCaret (text);
        pump();
    }

    // The button carries its state as a property besides its text: "1" while it would overwrite,
    // "0" otherwise.
    juce::String replaceState() const { return dialog.confirmButton.getProperties()["replace"].toString(); }

    // Must stay the first member: it starts JUCE's GUI before the dialog is built and, as members
    // are destroyed in reverse, ends it after the dialog is gone.
    juce::ScopedJuceInitialiser_GUI gui;
    ui::Dialog dialog;
    juce::StringArray existing, saved;
};
} // namespace

TEST_F (CresswinDialogTest, SaveModeSavesATrimmedNewNameAndCloses)
{
    open ("Old");
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getTitle(), "Save preset");
    EXPECT_EQ (dialog.confirmButton.getButtonText(), "Save");
    // The old name is selected, so typing replaces it.
    EXPECT_EQ (dialog.nameEditor.getHighlightedText(), "Old");

    // The false sends no change message; the dialog has to read and trim the text when Return
    // arrives.
    dialog.nameEditor.setText ("  Fresh Air \t", false);
    press (juce::KeyPress::returnKey);
    EXPECT_EQ (saved, juce::StringArray ("Fresh Air"));
    EXPECT_FALSE (dialog.isVisible());

    // The action is gone with the dialog: a stray Return saves nothing more.
    press (juce::KeyPress::returnKey);
    EXPECT_EQ (saved.size(), 1);
}

TEST_F (CresswinDialogTest, EmptyNameIsRefusedWithAReason)
{
    // An empty field and one with only blanks must be treated alike, as trimming leaves nothing of
    // either.
    for (auto name : { "", "   " })
    {
        open (name);
        press (juce::KeyPress::returnKey);
        EXPECT_TRUE (dialog.isVisible());
        EXPECT_EQ (dialog.getMessage(), "Enter a name for the preset.");
    }
    EXPECT_TRUE (saved.isEmpty());
}

TEST_F (CresswinDialogTest, ExistingNameNeedsASecondClickAndAnEditResetsIt)
{
    // Return on a taken name only arms the overwrite; the test then edits, re-enters the name and
    // confirms with a click.
    open ("Taken");
    press (juce::KeyPress::returnKey);
    EXPECT_TRUE (saved.isEmpty());
    EXPECT_EQ (dialog.getMessage(), "This name is taken. Click Replace to overwrite it.");
    EXPECT_EQ (dialog.confirmButton.getButtonText(), "Replace");
    EXPECT_EQ (replaceState(), "1");

    // One more character first: back to Save, warning gone, and the new name saves at once.
    type ("2");
    EXPECT_EQ (dialog.getMessage(), "");
    EXPECT_EQ (dialog.confirmButton.getButtonText(), "Save");
    EXPECT_EQ (replaceState(), "0");

    dialog.nameEditor.setText ("Taken", false);
    press (juce::KeyPress::returnKey);
    EXPECT_EQ (dialog.confirmButton.getButtonText(), "Replace");
    // The second confirmation comes from the button, so the armed state is shown to work for a
    // click as well as for Return.
    dialog.confirmButton.triggerClick();
    pump();
    EXPECT_EQ (saved, juce::StringArray ("Taken"));
    EXPECT_FALSE (dialog.isVisible());
}

TEST_F (CresswinDialogTest, EscapeDuringTheWarningClosesWithoutSaving)
{
    open ("Taken");
    press (juce::KeyPress::returnKey);
    ASSERT_EQ (dialog.confirmButton.getButtonText(), "Replace");
    press (juce::KeyPress::escapeKey);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_TRUE (saved.isEmpty());
}

// The box is centred on the 900 x 560 area: x is (900 - 380) / 2 = 260, and y is (560 - 196) / 2 =
// 182 with the name field or (560 - 140) / 2 = 210 without it. The buttons end 22 short of the
// right edge, with 10 between them.
TEST_F (CresswinDialogTest, BoxGeometryOfBothModes)
{
    open ("x");
    EXPECT_EQ (dialog.getBoxBounds(), juce::Rectangle<int> (260, 182, 380, 196));
    EXPECT_EQ (dialog.nameEditor.getBounds(), juce::Rectangle<int> (282, 238, 336, 36));
    EXPECT_EQ (dialog.confirmButton.getBounds(), juce::Rectangle<int> (518, 324, 100, 34));
    EXPECT_EQ (dialog.cancelButton.getBounds(), juce::Rectangle<int> (418, 324, 90, 34));

    int confirmed = 0;
    // The counter goes up when the action runs, and the comparison then gives true, so the dialog
    // sees a success and closes.
    dialog.showConfirm ("Delete it?", "Delete", [&confirmed] { return ++confirmed > 0; }, "It stays.");
    EXPECT_FALSE (dialog.nameEditor.isVisible());
    EXPECT_EQ (dialog.getBoxBounds(), juce::Rectangle<int> (260, 210, 380, 140));
    EXPECT_EQ (dialog.confirmButton.getBounds().getY(), 210 + 86);
    EXPECT_EQ (dialog.cancelButton.getBounds().getY(), 210 + 86);

    dialog.cancelButton.triggerClick();
    pump();
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (confirmed, 0);

    // Opened again after Cancel: the count must go from 0 to exactly 1.
    dialog.showConfirm ("Delete it?", "Delete", [&confirmed] { return ++confirmed > 0; }, "It stays.");
    dialog.confirmButton.triggerClick();
    pump();
    EXPECT_EQ (confirmed, 1);
    EXPECT_FALSE (dialog.isVisible());
}
