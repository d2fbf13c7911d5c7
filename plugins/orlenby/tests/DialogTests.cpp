/*
 * Drives an overlay dialog, a preset name button and small icon buttons directly, with no
 * processor behind them, and checks their text, state, layout and drawn pixels. Dialog tests open
 * a mode with a show call, answer it by click or key, pump the message loop so that the answer
 * arrives, and then read the mode, the visibility and what the callback recorded. The drawing
 * tests take a snapshot and compare single pixels, or count those near a colour. The last two
 * tests send keys through the parent component instead of calling a control, and take it off the
 * desktop when done.
 */
#include "plugins/orlenby/tests/EditorTestSupport.h"

#include "shared/decks/Palette.h"

namespace
{
using orlenby::ui::OverlayDialog;
using orlenbytest::pixelIs;

// As a base class, GuiFirst is constructed before any of the component members below.
struct OrlenbyDialogTest : ::testing::Test, tolvane::testing::GuiFirst
{
    OrlenbyDialogTest()
    {
        parent.setSize (760, 438);
        parent.setVisible (true);
        parent.addAndMakeVisible (underneath);
        underneath.setBounds (0, 0, 760, 438);
        // Added after the button, so it lies in front of it, and added hidden, so nothing covers
        // the button until a show call.
        parent.addChildComponent (dialog);
        dialog.setBounds (0, 0, 760, 438);
        dialog.setLookAndFeel (&lookAndFeel);
    }

    ~OrlenbyDialogTest() override { dialog.setLookAndFeel (nullptr); }

    // Runs one whole save attempt. triggerClick only posts the click, so without the pump the
    // checks after this call would still see the untouched dialog. Names collect in saved across
    // calls within one test.
    void saveWith (const juce::String& typed)
    {
        dialog.showSave ({}, existing, [this] (const juce::String& name) { saved.add (name); });
        dialog.nameEditor.setText (typed, juce::dontSendNotification);
        dialog.actionButton.triggerClick();
        tolvane::testing::pump (30);
    }

    // Declared ahead of the components so that it is destroyed after them.
    OrlenbyLookAndFeel lookAndFeel;
    juce::Component parent;
    juce::TextButton underneath;
    OverlayDialog dialog;
    // The tests type these names in another case, "Lead Vox" and "TAKE 1", so a match has to
    // ignore case.
    juce::StringArray existing { "lead vox", "Take 1" };
    juce::StringArray saved;
};

TEST_F (OrlenbyDialogTest, SavingAnExistingNameAsksFirst)
{
    saveWith ("Lead Vox");

    // The callback must wait for the answer: the first click only turns the save card into a
    // question.
    EXPECT_TRUE (saved.isEmpty());
    EXPECT_EQ (dialog.getMode(), OverlayDialog::confirm);
    EXPECT_EQ (dialog.getTitle(), "OVERWRITE PRESET");
    // The question quotes the name as typed, not the "lead vox" of the list, and the typed
    // spelling is also what gets saved.
    EXPECT_EQ (dialog.getMessage(), "\"Lead Vox\" already exists. Replace it?");
    EXPECT_EQ (dialog.actionButton.getButtonText(), "Replace");
    EXPECT_TRUE (dialog.cancelButton.isVisible());
    EXPECT_FALSE (dialog.nameEditor.isVisible());

    dialog.actionButton.triggerClick();
    tolvane::testing::pump (30);
    EXPECT_EQ (saved, juce::StringArray ("Lead Vox"));
    EXPECT_FALSE (dialog.isVisible());

    // Cancelling the question saves nothing and does not return to the name.
    saveWith ("TAKE 1");
    dialog.cancelButton.triggerClick();
    tolvane::testing::pump (30);
    // The one entry is still "Lead Vox" from the first half; a second would mean that Cancel had
    // saved "TAKE 1".
    EXPECT_EQ (saved.size(), 1);
    EXPECT_EQ (dialog.getMode(), OverlayDialog::closed);
}

TEST_F (OrlenbyDialogTest, NewNameSavesCleaned)
{
    // The outer spaces, the colon and the question mark go, while the single space between the
    // words stays.
    saveWith ("  Verse: Lead?  ");
    EXPECT_EQ (saved, juce::StringArray ("Verse Lead"));
    EXPECT_EQ (dialog.getMode(), OverlayDialog::closed);
}

TEST_F (OrlenbyDialogTest, NameCleanedAwayKeepsTheDialogOpen)
{
    // Each of these has nothing left after cleaning, so the callback must not run with an empty
    // name. The dialog is still open from the previous round when the next one shows it again.
    for (const auto* typed : { "", "   ", "//??**", " | " })
    {
        saveWith (typed);
        EXPECT_EQ (dialog.getMode(), OverlayDialog::save) << typed;
        EXPECT_TRUE (dialog.isVisible()) << typed;
    }

    EXPECT_TRUE (saved.isEmpty());
}

TEST_F (OrlenbyDialogTest, ReturnConfirmsAndEscapeCloses)
{
    dialog.showSave ({}, existing, [this] (const juce::String& name) { saved.add (name); });
    EXPECT_EQ (dialog.getTitle(), "SAVE PRESET");
    EXPECT_EQ (dialog.getMessage(), "Saved in your presets folder.");
    EXPECT_EQ (dialog.actionButton.getButtonText(), "Save");
    EXPECT_TRUE (dialog.nameEditor.isVisible());
    dialog.nameEditor.setText ("Chorus", juce::dontSendNotification);
    // Handing the key straight to the field lets this test run without a window or keyboard focus.
    dialog.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    tolvane::testing::pump (30);
    EXPECT_EQ (saved, juce::StringArray ("Chorus"));

    dialog.showSave ("Bridge", existing, [this] (const juce::String& name) { saved.add (name); });
    EXPECT_EQ (dialog.nameEditor.getText(), "Bridge");
    dialog.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    tolvane::testing::pump (30);
    EXPECT_EQ (dialog.getMode(), OverlayDialog::closed);
    EXPECT_FALSE (dialog.isVisible());
    // "Bridge" was a valid, prefilled name, so a second entry here would mean that Escape had
    // saved it.
    EXPECT_EQ (saved.size(), 1);
}

TEST_F (OrlenbyDialogTest, OkOfAMessageNeverAnswersAnEarlierQuestion)
{
    int confirmed = 0;
    dialog.showConfirm ("DELETE PRESET", "Delete \"Take 1\"?", "Delete", [&confirmed] { ++confirmed; });
    EXPECT_EQ (dialog.actionButton.getButtonText(), "Delete");
    // Replaces the open question without answering it. Its callback has to be dropped here, or OK
    // would run the delete action.
    dialog.showInfo ("DELETE PRESET", "The preset could not be deleted.");
    EXPECT_EQ (dialog.actionButton.getButtonText(), "OK");
    EXPECT_FALSE (dialog.cancelButton.isVisible());

    dialog.actionButton.triggerClick();
    tolvane::testing::pump (30);
    EXPECT_EQ (confirmed, 0);
    EXPECT_FALSE (dialog.isVisible());

    // Asking again and getting 1 shows that the button does reach the callback, so the 0 above was
    // not just a dead click.
    dialog.showConfirm ("DELETE PRESET", "Delete \"Take 1\"?", "Delete", [&confirmed] { ++confirmed; });
    dialog.actionButton.triggerClick();
    tolvane::testing::pump (30);
    EXPECT_EQ (confirmed, 1);
}

TEST_F (OrlenbyDialogTest, DimmedAreaTakesClicksAndDoesNothing)
{
    dialog.showConfirm ("DELETE PRESET", "Delete?", "Delete", [] {});

    // Outside the card, the dialog and not the button below gets the click.
    const juce::Point<int> corner (20, 20);
    // The button fills the same bounds, so this holds only if the dialog accepts hits over its
    // whole area, not just on the card, which starts at x 190.
    EXPECT_EQ (parent.getComponentAt (corner), &dialog);
    dialog.mouseDown (tolvane::testing::mouseAt (dialog, corner.toFloat()));
    dialog.mouseUp (tolvane::testing::mouseAt (dialog, corner.toFloat()));
    EXPECT_EQ (dialog.getMode(), OverlayDialog::confirm);
    EXPECT_TRUE (dialog.isVisible());
}

TEST_F (OrlenbyDialogTest, CardIsTallerWhenItAsksForAName)
{
    const auto card = juce::Colour (0xff26231f);
    // Save card: 380 x 176 from (190, 131); the others 380 x 150 from (190, 144).
    dialog.showSave ({}, existing, [] (const juce::String&) {});
    auto image = tolvane::testing::snapshotOf (dialog);
    // Five pixels inside the save card's top edge at 131, and below, five inside its bottom edge
    // at 307. The shorter card covers only 144 to 294, so the first point also tells the two
    // heights apart.
    EXPECT_TRUE (pixelIs (image, 200, 136, card, 6));
    EXPECT_TRUE (pixelIs (image, 200, 302, card, 6));
    // Field and buttons keep 22 px from the card's sides: 190 + 22 = 212, and 458 + 90 = 548 = 570
    // - 22.
    EXPECT_EQ (dialog.nameEditor.getBounds(), juce::Rectangle<int> (212, 177, 336, 34));
    EXPECT_EQ (dialog.actionButton.getBounds(), juce::Rectangle<int> (458, 259, 90, 30));
    EXPECT_EQ (dialog.cancelButton.getBounds(), juce::Rectangle<int> (358, 259, 90, 30));

    dialog.showInfo ("LOAD PRESET", "This preset file could not be read.");
    image = tolvane::testing::snapshotOf (dialog);
    EXPECT_FALSE (pixelIs (image, 200, 136, card, 6));
    EXPECT_TRUE (pixelIs (image, 200, 148, card, 6));
    // The button stays 18 px above the card's bottom edge, so it moves up 13 px with it: 307 - 18
    // - 30 = 259 becomes 294 - 18 - 30 = 246.
    EXPECT_EQ (dialog.actionButton.getBounds(), juce::Rectangle<int> (458, 246, 90, 30));
    // The dimmed surround: black at alpha 0x8c over the button's own drawing.
    EXPECT_LT (image.getPixelAt (20, 20).getBrightness(), 0.25f);
    // The copper action button.
    EXPECT_TRUE (pixelIs (image, 462, 250, palette::copper, 20));
}

struct OrlenbyPresetBarTest : ::testing::Test, tolvane::testing::GuiFirst
{
    OrlenbyPresetBarTest()
    {
        button.setBounds (0, 0, 200, 32);
        button.setLookAndFeel (&lookAndFeel);
    }

    ~OrlenbyPresetBarTest() override { button.setLookAndFeel (nullptr); }

    // Draws the button anew on each call; an image taken before setPreset does not follow the
    // change.
    juce::Image image() { return tolvane::testing::snapshotOf (button); }

    OrlenbyLookAndFeel lookAndFeel;
    orlenby::ui::PresetNameButton button { "Preset" };
};

TEST_F (OrlenbyPresetBarTest, ShowsCategoryNameAndModifiedDot)
{
    const auto categoryGrey = juce::Colour (0xffa59c8c);
    // The text area left of the dot and the arrow.
    const juce::Rectangle<int> text (10, 4, 150, 24);

    button.setPreset ("Guitar", "Guitar Crunch", false);
    auto shot = image();
    // Kept for the comparison with the same name shown without a category.
    const auto withCategory = orlenbytest::countNear (shot, text, categoryGrey, 16);
    EXPECT_GT (orlenbytest::countNear (shot, text, palette::paper, 16), 20);
    // The dot would span x 170.5 to 176.5, so this pixel lies at its middle and must show plain
    // panel while the preset is unmodified.
    EXPECT_TRUE (pixelIs (shot, 173, 16, palette::panel, 4));

    // The dot: 6 px wide, left edge at 10.5 + 169 - 9.
    button.setPreset ("Guitar", "Guitar Crunch", true);
    shot = image();
    EXPECT_TRUE (pixelIs (shot, 173, 16, orlenby::ui::PresetNameButton::modifiedDotColour, 6));

    // Without a category only the name's soft edges come near its grey.
    button.setPreset ({}, "Guitar Crunch", false);
    EXPECT_GT (withCategory, orlenbytest::countNear (image(), text, categoryGrey, 16) + 40);

    // No name still reads as something: "(no preset)".
    button.setPreset ({}, {}, false);
    EXPECT_GT (orlenbytest::countNear (image(), text, palette::paper, 16), 20);
}

TEST_F (OrlenbyPresetBarTest, UnknownIconKindDrawsTheFloppyDisk)
{
    const auto draw = [this] (int kind)
    {
        orlenby::ui::BarIconButton icon (kind, "icon");
        icon.setLookAndFeel (&lookAndFeel);
        icon.setBounds (0, 0, 32, 32);
        auto shot = tolvane::testing::snapshotOf (icon);
        icon.setLookAndFeel (nullptr);
        return shot;
    };

    // Exact comparison with no tolerance: one differing pixel makes two icons different.
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    const auto disk = draw (2);
    EXPECT_TRUE (same (draw (5), disk));
    // Without these two checks, the match above would also pass if every kind drew the same
    // picture.
    EXPECT_FALSE (same (draw (3), disk));
    EXPECT_FALSE (same (draw (0), draw (1)));
    // The disk's lower edge: a paper line 6 px below the centre.
    EXPECT_GT (disk.getPixelAt (14, 22).getBrightness(), 0.6f);
    EXPECT_LT (draw (3).getPixelAt (14, 22).getBrightness(), 0.35f);
}
} // namespace

// Return on the question is the only case that may run the confirm callback; every case must close
// the dialog. Return on the name card is left out because it would save "Bridge", and saved has to
// stay empty here.
TEST_F (OrlenbyDialogTest, KeysAnswerEveryModeWhereverTheFocusWas)
{
    struct Case
    {
        const char* name;
        int mode;
        int key;
        int expectedConfirms;
    };
    const Case cases[] = {
        { "question, Return", OverlayDialog::confirm, juce::KeyPress::returnKey, 1 },
        { "question, Escape", OverlayDialog::confirm, juce::KeyPress::escapeKey, 0 },
        { "message, Return", OverlayDialog::info, juce::KeyPress::returnKey, 0 },
        { "message, Escape", OverlayDialog::info, juce::KeyPress::escapeKey, 0 },
        { "name, Escape", OverlayDialog::save, juce::KeyPress::escapeKey, 0 },
    };

    // On the desktop, so keys travel as a host's window delivers them: to the focus, then up.
    parent.addToDesktop (0);
    // Asks for keyboard focus before the first dialog opens, and the pump gives the window time to
    // receive it.
    parent.toFront (true);
    tolvane::testing::pump (30);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Counted afresh for each case, so a confirm from one row cannot hide in the next.
        int confirms = 0;
        if (c.mode == OverlayDialog::confirm)
            dialog.showConfirm ("DELETE PRESET", "Delete \"Take 1\"?", "Delete", [&confirms] { ++confirms; });
        else if (c.mode == OverlayDialog::info)
            dialog.showInfo ("LOAD PRESET", "This preset file could not be read.");
        else
            dialog.showSave ("Bridge", existing, [this] (const juce::String& name) { saved.add (name); });

        ASSERT_NE (parent.getPeer(), nullptr);
        EXPECT_TRUE (tolvane::testing::pressKey (parent, juce::KeyPress (c.key)));
        tolvane::testing::pump (30); // the name field answers its keys a message later
        EXPECT_EQ (dialog.getMode(), OverlayDialog::closed);
        EXPECT_FALSE (dialog.isVisible());
        EXPECT_EQ (confirms, c.expectedConfirms);
    }
    EXPECT_TRUE (saved.isEmpty());
    parent.removeFromDesktop();
}

// Shown while its window had not the keys (another window held them), the dialog's own grab went
// nowhere; when the window gets them back and hands them to the control beneath, the dialog takes
// them, so Return answers it instead of pressing that control.
TEST_F (OrlenbyDialogTest, ShownBeforeItsWindowHasTheKeysItTakesThemWhenTheWindowDoes)
{
    // Two counters tell where Return landed: the dialog's action or the button beneath it.
    int pressedUnderneath = 0, confirms = 0;
    underneath.onClick = [&pressedUnderneath] { ++pressedUnderneath; };
    dialog.showConfirm ("DELETE PRESET", "Delete \"Take 1\"?", "Delete", [&confirms] { ++confirms; });
    // The parent is not on the desktop yet, so the dialog cannot have focus; passing true includes
    // its child controls in the check.
    ASSERT_FALSE (dialog.hasKeyboardFocus (true));

    EXPECT_TRUE (tolvane::testing::cardTakesTheKeysBack (parent, underneath, dialog));
    EXPECT_TRUE (tolvane::testing::pressKey (parent, juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (confirms, 1);
    EXPECT_EQ (pressedUnderneath, 0);
    EXPECT_EQ (dialog.getMode(), OverlayDialog::closed);
    parent.removeFromDesktop();
}
