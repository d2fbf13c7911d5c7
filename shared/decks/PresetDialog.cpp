/*
 * Runs one overlay in two modes, chosen by saveMode: asking for a preset name, or showing a
 * message with an action. The show methods store texts and callbacks, then make the overlay
 * visible, lay it out and take the keyboard focus. Return and the action button lead to confirm;
 * Escape, the cancel button and a click outside the card lead to dismiss. Either way the overlay
 * hides and drops its callbacks, so each showing can run its callback once at most.
 */
#include "shared/decks/PresetDialog.h"

#include "shared/decks/Palette.h"
#include "shared/decks/PanelFrame.h"
#include "shared/decks/UiFont.h"

PresetDialog::PresetDialog (std::function<juce::String (const juce::String&)> rule)
    : nameRule (std::move (rule))
{
    setWantsKeyboardFocus (true);
    // The overlay is modal: Tab moves between its own controls and never to those behind it.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    nameEditor.setFont (uiFont (15.0f, false));
    nameEditor.setIndents (10, 6);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, palette::paper);
    nameEditor.setColour (juce::TextEditor::textColourId, palette::ink);
    nameEditor.setColour (juce::TextEditor::outlineColourId, palette::muted.withAlpha (0.5f));
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, palette::olive);
    nameEditor.setInputRestrictions (60);
    // While the name is being edited the editor has the focus, so Return and Escape are wired here
    // as well as in keyPressed.
    nameEditor.onReturnKey = [this] { confirm(); };
    nameEditor.onEscapeKey = [this] { dismiss(); };
    nameEditor.onTextChange = [this] { updateOverwriteWarning(); };
    addAndMakeVisible (nameEditor);

    for (auto* button : { &actionButton, &cancelButton })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xffd6cbb0));
        button->setColour (juce::TextButton::textColourOffId, palette::ink);
        addAndMakeVisible (*button);
    }

    // Set after the loop, because these replace the colours both buttons received there.
    actionButton.setColour (juce::TextButton::buttonColourId, palette::olive);
    actionButton.setColour (juce::TextButton::textColourOffId, palette::paper);
    actionButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { dismiss(); };

    setVisible (false);
}

PresetDialog::~PresetDialog()
{
    onConfirm = nullptr;
    onSave = nullptr;
}

juce::Rectangle<int> PresetDialog::getCardArea() const
{
    // Saving needs 18 px more for the warning line. In an 800 by 600 overlay the save card sits at
    // x = 210, y = 211.
    const auto cardHeight = saveMode ? 178 : 160;
    return { (getWidth() - 380) / 2, (getHeight() - cardHeight) / 2, 380, cardHeight };
}

void PresetDialog::showSave (const juce::String& name, const juce::StringArray& names,
                             std::function<void (const juce::String&)> saveFunction)
{
    title = "SAVE PRESET";
    message = "Name for your preset:";
    existingNames = names;
    saveMode = true;
    onSave = std::move (saveFunction);
    onConfirm = nullptr;

    actionButton.setButtonText ("Save");
    cancelButton.setVisible (true);
    nameEditor.setVisible (true);
    // The text is set without a change message, so updateOverwriteWarning is called by hand below;
    // it reads both this text and existingNames, which must be set by then.
    nameEditor.setText (name, false);
    nameEditor.selectAll();

    updateOverwriteWarning();
    setVisible (true);
    toFront (true);
    // The overlay's own size may not have changed, but the card's height depends on saveMode, so
    // the layout has to be run by hand.
    resized();
    takeTheKeys();
}

void PresetDialog::takeTheKeys()
{
    // In message mode the overlay itself takes the focus, so that keyPressed receives Return and
    // Escape.
    if (saveMode)
        nameEditor.grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

void PresetDialog::showMessage (const juce::String& titleText, const juce::String& text, const juce::String& confirmText,
                                std::function<void()> confirmFunction)
{
    title = titleText;
    message = text;
    warning.clear();
    saveMode = false;
    onConfirm = std::move (confirmFunction);
    onSave = nullptr;

    actionButton.setButtonText (confirmText);
    // An earlier save with an unusable name may have left the button disabled.
    actionButton.setEnabled (true);
    cancelButton.setVisible (true);
    nameEditor.setVisible (false);

    setVisible (true);
    toFront (true);
    resized();
    grabKeyboardFocus();
}

void PresetDialog::showInfo (const juce::String& titleText, const juce::String& text)
{
    showMessage (titleText, text, "OK", nullptr);
    // Must follow showMessage, which makes the cancel button visible. With no function stored, OK
    // simply closes the overlay.
    cancelButton.setVisible (false);
    resized();
}

void PresetDialog::updateOverwriteWarning()
{
    // The comparison uses the name as nameRule returns it, or the trimmed text without a rule, and
    // ignores case: "warm" warns about an existing "Warm". An empty result blocks the action
    // button.
    const auto safeName = nameRule != nullptr ? nameRule (nameEditor.getText()) : nameEditor.getText().trim();
    warning = existingNames.contains (safeName, true) ? "A preset with this name exists and will be replaced." : "";
    actionButton.setEnabled (safeName.isNotEmpty());
    repaint();
}

void PresetDialog::confirm()
{
    // Copies first: dismiss clears the stored functions.
    if (saveMode)
    {
        const auto name = nameEditor.getText().trim();
        // Checked again because Return in the editor gets here even while the button is disabled.
        // The rule's result only decides whether to go on; the callback receives the trimmed text.
        const auto safeName = nameRule != nullptr ? nameRule (name) : name;

        if (safeName.isEmpty())
            return;

        auto save = onSave;
        dismiss();

        if (save)
            save (name);

        return;
    }

    // Closing comes before the call, so an action may open this dialog again; the other order
    // would hide the new message and clear its callback.
    auto action = onConfirm;
    dismiss();

    if (action)
        action();
}

void PresetDialog::dismiss()
{
    setVisible (false);
    onSave = nullptr;
    onConfirm = nullptr;
}

bool PresetDialog::keyPressed (const juce::KeyPress& key)
{
    // A Tab from a control of the card moves within the card; one the card itself holds would
    // leave it, so the focus stays where it is.
    if (key.isKeyCode (juce::KeyPress::tabKey))
        return hasKeyboardFocus (false);

    const auto mods = key.getModifiers();

    // Keys held with Shift, Ctrl or Alt are not handled here, so only plain Escape and Return
    // close the overlay.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        dismiss();
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        confirm();
        return true;
    }

    return false;
}

void PresetDialog::mouseDown (const juce::MouseEvent& event)
{
    // Presses on the card's empty parts do nothing; those on the dimmed surround cancel.
    if (! getCardArea().toFloat().contains (event.position))
        dismiss();
}

void PresetDialog::resized()
{
    const auto card = getCardArea();

    if (saveMode)
        nameEditor.setBounds (card.getX() + 20, card.getY() + 72, 340, 32);

    // The action button ends 20 px from the card's right edge, like the name field, with 10 px
    // between the buttons and 11 px below them.
    const auto buttonY = card.getBottom() - 41;
    actionButton.setBounds (card.getX() + 260, buttonY, 100, 30);
    cancelButton.setBounds (card.getX() + 150, buttonY, 100, 30);
}

void PresetDialog::paint (juce::Graphics& g)
{
    g.fillAll (palette::shadow.withAlpha (0.55f));

    const auto card = getCardArea().toFloat();
    g.setColour (palette::shadow.withAlpha (0.35f));
    g.fillRoundedRectangle (card.translated (0.0f, 4.0f), 10.0f);

    // drawPanelFrame cuts the header off the rectangle it is given, so it gets a copy.
    auto frame = card;
    const auto body = drawPanelFrame (g, frame, palette::olive, title, {}, true);

    auto text = body.withTrimmedLeft (20.0f).withTrimmedRight (20.0f).withTrimmedTop (14.0f).withTrimmedBottom (14.0f).toNearestInt();
    const auto messageHeight = juce::jmin (text.getHeight(), saveMode ? 20 : 54);

    g.setColour (palette::ink);
    g.setFont (uiFont (13.0f, false));
    g.drawFittedText (message, text.removeFromTop (messageHeight), juce::Justification::topLeft, 3);

    if (saveMode && warning.isNotEmpty())
    {
        // Skips the name field, which is a child component. Measured from the card's top, the
        // message covers 48 to 68, the field 72 to 104, the warning 110 to 128, and the buttons
        // start at 137.
        text.removeFromTop (juce::jmin (text.getHeight(), 42));
        g.setColour (palette::copper);
        g.setFont (uiFont (11.5f, false));
        g.drawText (warning, text.removeFromTop (juce::jmin (text.getHeight(), 18)), juce::Justification::centredLeft, true);
    }
}
