/*
 * Drives one dialog through its three forms, naming, confirming and plain information, by calling
 * its handlers directly and reading back its state. Each show call sets the form and its callback;
 * the dialog then closes through a button, a key, a click outside the card or dismiss, and the
 * callback must run on confirmation alone. Names typed in the save form pass through testRule,
 * which decides whether Save is enabled. The last tests put the dialog in a window with other
 * controls, to check that the keyboard focus stays with the card.
 */
#include "shared/decks/PresetDialog.h"
#include "shared/decks/tests/DeckTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A file-name rule like the tape plug-ins': trims and drops "#".
juce::String testRule (const juce::String& name)
{
    // Dropping comes before trimming, so " # " first becomes two spaces and then an empty name.
    return name.removeCharacters ("#").trim();
}

struct DialogFixture : ::testing::Test
{
    DialogFixture()
    {
        decktest::ensureGui();
        dialog.setBounds (0, 0, 1040, 532);
    }

    void type (const juce::String& text)
    {
        // The editor reports a change through the message loop, as typing does.
        dialog.nameEditor.setText (text, true);
        // Without this wait the warning and the button would still describe the previous text.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    PresetDialog dialog { testRule };
    juce::StringArray saved;
};
} // namespace

TEST_F (DialogFixture, SaveWarnsAboutAnExistingNameIgnoringCase)
{
    dialog.showSave ("", { "Lead Vox", "Drums" }, [this] (const juce::String& name) { saved.add (name); });
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getTitle(), "SAVE PRESET");
    // An empty suggested name is not usable, so Save is disabled before anything is typed.
    EXPECT_FALSE (dialog.actionButton.isEnabled());

    type ("lead vox");
    EXPECT_EQ (dialog.getWarning(), "A preset with this name exists and will be replaced.");
    EXPECT_TRUE (dialog.actionButton.isEnabled());

    // Only a match of the whole name warns; this one merely begins with an existing name.
    type ("Lead Vox 2");
    EXPECT_TRUE (dialog.getWarning().isEmpty());
}

TEST_F (DialogFixture, UnusableNamesKeepSaveDisabledAndReturnDoesNothing)
{
    dialog.showSave ("", {}, [this] (const juce::String& name) { saved.add (name); });

    // testRule turns all three into an empty string, although none of them is empty as typed.
    for (auto* text : { "   ", "###", " # " })
    {
        type (text);
        EXPECT_FALSE (dialog.actionButton.isEnabled()) << text;
        dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (dialog.isVisible()) << text;
    }

    EXPECT_TRUE (saved.isEmpty());
}

TEST_F (DialogFixture, SavePassesTheTrimmedNameAsTyped)
{
    dialog.showSave ("Old", {}, [this] (const juce::String& name) { saved.add (name); });
    EXPECT_EQ (dialog.nameEditor.getText(), "Old");
    // The rule does not alter what is saved: it would give "My 1 Sound", but the callback receives
    // the typed text with just the outer spaces removed.
    type ("  My #1 Sound  ");
    dialog.actionButton.onClick();

    EXPECT_FALSE (dialog.isVisible());
    ASSERT_EQ (saved.size(), 1);
    EXPECT_EQ (saved[0], "My #1 Sound");
}

TEST_F (DialogFixture, EscapeClosesAndClearsTheCallbacks)
{
    dialog.showSave ("Name", {}, [this] (const juce::String& name) { saved.add (name); });
    dialog.nameEditor.onEscapeKey();
    EXPECT_FALSE (dialog.isVisible());

    // Confirming by hand after the close shows that the callback itself was dropped, not merely
    // put out of reach by hiding the dialog.
    dialog.confirm();
    EXPECT_TRUE (saved.isEmpty());
}

TEST_F (DialogFixture, InfoShowsOnlyOkAndEveryWayOutCallsNothing)
{
    const auto mods = juce::ModifierKeys();
    // The last way clicks at (5, 5), far outside the centred card, so it stands for a press on the
    // area around it.
    const std::function<void()> ways[] = {
        [&] { dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); },
        [&] { dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); },
        [&] { dialog.actionButton.onClick(); },
        [&] { dialog.mouseDown (decktest::mouseAt (dialog, { 5.0f, 5.0f }, { 5.0f, 5.0f }, mods)); },
    };

    for (const auto& way : ways)
    {
        dialog.showInfo ("PRESET", "This preset could not be loaded.");
        EXPECT_TRUE (dialog.isVisible());
        EXPECT_TRUE (dialog.actionButton.isVisible());
        EXPECT_EQ (dialog.actionButton.getButtonText(), "OK");
        EXPECT_FALSE (dialog.cancelButton.isVisible());
        EXPECT_FALSE (dialog.nameEditor.isVisible());
        way();
        EXPECT_FALSE (dialog.isVisible());
    }
}

TEST_F (DialogFixture, ConfirmationRunsOnlyOnConfirmAndClicksInsideTheCardDoNotClose)
{
    int confirmed = 0;
    dialog.showMessage ("DELETE PRESET", "Delete?", "Delete", [&] { ++confirmed; });
    // The card is centred in the 1040 x 532 dialog: (1040 - 380) / 2 = 330 and (532 - 160) / 2 =
    // 186. The action button ends at 690, 20 px inside the card's right edge at 710.
    const auto card = dialog.getCardArea();
    EXPECT_EQ (card, juce::Rectangle<int> (330, 186, 380, 160));
    EXPECT_EQ (dialog.actionButton.getBounds(), juce::Rectangle<int> (590, 305, 100, 30));
    EXPECT_EQ (dialog.cancelButton.getBounds(), juce::Rectangle<int> (480, 305, 100, 30));

    // x = 585 falls in the 10 px gap between Cancel, which ends at 580, and the action button,
    // which starts at 590, so the press lands on the card and on neither button.
    const juce::Point<float> between (585.0f, 320.0f);
    dialog.mouseDown (decktest::mouseAt (dialog, between, between));
    EXPECT_TRUE (dialog.isVisible());

    dialog.cancelButton.onClick();
    EXPECT_EQ (confirmed, 0);

    dialog.showMessage ("DELETE PRESET", "Delete?", "Delete", [&] { ++confirmed; });
    // Return with Shift held is a different key press and must not confirm; the plain one below
    // does.
    dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE (dialog.isVisible());
    dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (confirmed, 1);
    EXPECT_FALSE (dialog.isVisible());
}

TEST_F (DialogFixture, TabNeverTakesTheFocusToTheControlsBehindTheCard)
{
    // The dialog over a window with controls of its own, as an editor lays it.
    juce::Component window;
    juce::TextButton behindLeft ("Behind"), behindRight ("Also behind");
    window.setBounds (0, 0, 1040, 532);
    // Top left and bottom right put one button before the card and one after it in an order by
    // position, so focus leaking in either direction would land on one of them.
    behindLeft.setBounds (10, 10, 80, 30);
    behindRight.setBounds (950, 490, 80, 30);
    window.addAndMakeVisible (behindLeft);
    window.addAndMakeVisible (behindRight);
    // Added last, the dialog lies in front of both buttons, and it stays hidden until one of the
    // show calls.
    window.addChildComponent (dialog);
    // A component can hold the keyboard focus only while it is showing, which takes a desktop
    // window that is also visible.
    window.addToDesktop (0);
    window.setVisible (true);

    const juce::KeyPress tab (juce::KeyPress::tabKey), backTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    const std::function<void()> shows[] = {
        [&] { dialog.showSave ("Name", {}, [this] (const juce::String& name) { saved.add (name); }); },
        [&] { dialog.showMessage ("DELETE PRESET", "Delete?", "Delete", [] {}); },
        [&] { dialog.showInfo ("PRESET", "This preset could not be loaded."); },
    };
    for (const auto& show : shows)
    {
        tolvane::testing::giveWindowTheKeys (window);
        show();
        ASSERT_TRUE (dialog.hasKeyboardFocus (true));
        // Four steps each way are one more than the name field and the two buttons, so the focus
        // has to wrap round inside the card.
        for (const auto& key : { tab, tab, tab, tab, backTab, backTab, backTab, backTab })
        {
            tolvane::testing::pressKey (window, key);
            EXPECT_TRUE (dialog.hasKeyboardFocus (true)) << dialog.getTitle() << " " << key.getTextDescription();
            EXPECT_FALSE (behindLeft.hasKeyboardFocus (false) || behindRight.hasKeyboardFocus (false));
        }
        dialog.dismiss();
    }

    window.removeFromDesktop();
}

TEST_F (DialogFixture, SaveCardIsTallerAndHoldsTheNameField)
{
    dialog.showSave ("", {}, nullptr);
    // The name field makes this card 18 px taller than the message card, so its top moves up to
    // (532 - 178) / 2 = 177. The action button keeps its 11 px distance from the bottom edge: 355
    // - (314 + 30).
    EXPECT_EQ (dialog.getCardArea(), juce::Rectangle<int> (330, 177, 380, 178));
    EXPECT_EQ (dialog.nameEditor.getBounds(), juce::Rectangle<int> (350, 249, 340, 32));
    EXPECT_EQ (dialog.actionButton.getBounds().getY(), 177 + 137);

    type ("");
    // Typed and pasted text goes in through insertTextAtCaret, where the length limit applies: of
    // 80 characters 60 remain.
    dialog.nameEditor.insertTextAtCaret (juce::String::repeatedString ("a", 80));
    EXPECT_EQ (dialog.nameEditor.getText().length(), 60);
}

// Shown while its window had not the keys (another window held them), the dialog's own grab went
// nowhere; when the window gets them back and hands them to a control beneath, the dialog takes
// them, so Return answers it instead of pressing that control.
TEST_F (DialogFixture, ShownBeforeItsWindowHasTheKeysItTakesThemWhenTheWindowDoes)
{
    for (const bool naming : { false, true })
    {
        SCOPED_TRACE (naming ? "naming" : "asking");
        // The window lasts for one pass only, while dialog and saved belong to the fixture and
        // carry over into the next.
        juce::Component window;
        juce::TextButton behind ("Behind");
        int pressedBehind = 0, confirmed = 0;
        behind.onClick = [&pressedBehind] { ++pressedBehind; };
        window.setBounds (0, 0, 1040, 532);
        behind.setBounds (10, 10, 80, 30);
        window.addAndMakeVisible (behind);
        window.addChildComponent (dialog);
        if (naming)
            dialog.showSave ("Mine", {}, [this] (const juce::String& name) { saved.add (name); });
        else
            dialog.showMessage ("DELETE PRESET", "Delete?", "Delete", [&confirmed] { ++confirmed; });
        // The window is not on the desktop at this point, so showing the dialog could not give it
        // the focus.
        ASSERT_FALSE (dialog.hasKeyboardFocus (true));

        EXPECT_TRUE (tolvane::testing::cardTakesTheKeysBack (window, behind, dialog));
        // Return goes in through the window and not to the dialog directly, so the counters below
        // tell which control held the focus.
        EXPECT_TRUE (tolvane::testing::pressKey (window, juce::KeyPress (juce::KeyPress::returnKey)));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30); // the name field answers a message later
        EXPECT_EQ (pressedBehind, 0);
        EXPECT_FALSE (dialog.isVisible());
        EXPECT_EQ (confirmed, naming ? 0 : 1);
        EXPECT_EQ (saved, naming ? juce::StringArray ("Mine") : juce::StringArray());
        saved.clear();
    }
}
