/*
 * Shows one modal-looking card over the editor for three jobs: naming a preset, confirming an
 * action and giving a message. Each show method sets the mode, texts and callback first and then
 * calls present, because layout and painting depend on the mode. Buttons and keys all end in
 * confirmChoice or close. Closing runs no callback, and confirmChoice closes before it calls one,
 * so a callback can open the next dialog without having it hidden again.
 */
#include "plugins/orlenby/editor/OverlayDialog.h"

#include "plugins/orlenby/processor/OrlenbyPresetFiles.h"
#include "shared/decks/Palette.h"
#include "shared/decks/UiFont.h"
#include "shared/messages/MessageOverlay.h"

namespace orlenby::ui
{
OverlayDialog::OverlayDialog()
{
    nameEditor.setFont (uiFont (15.0f, false));
    nameEditor.setIndents (10, 7);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, palette::white.withAlpha ((juce::uint8) 0x14));
    // While the name field has the focus it receives Return and Escape itself, so both are wired
    // here as well as in keyPressed.
    nameEditor.onReturnKey = [this] { confirmChoice(); };
    nameEditor.onEscapeKey = [this] { close(); };

    actionButton.setColour (juce::TextButton::buttonColourId, palette::copper);
    actionButton.setColour (juce::TextButton::textColourOffId, palette::paper);
    actionButton.onClick = [this] { confirmChoice(); };
    cancelButton.onClick = [this] { close(); };

    // The dialog keeps the keys itself: a focused button would take Return for its own click.
    setWantsKeyboardFocus (true);
    for (auto* button : { &actionButton, &cancelButton })
    {
        button->setWantsKeyboardFocus (false);
        // Clicking a button also leaves the focus where it was, for instance in the name field.
        button->setMouseClickGrabsKeyboardFocus (false);
    }

    addAndMakeVisible (nameEditor);
    addAndMakeVisible (actionButton);
    addAndMakeVisible (cancelButton);
}

OverlayDialog::~OverlayDialog() = default;

// The names are copied, and confirmChoice compares against that copy; presets added while the
// dialog is open aren't noticed.
void OverlayDialog::showSave (const juce::String& initialName, const juce::StringArray& names,
                              std::function<void (const juce::String&)> saveCallback)
{
    mode = save;
    title = "SAVE PRESET";
    message = "Saved in your presets folder.";
    existingNames = names;
    onSave = std::move (saveCallback);
    actionButton.setButtonText ("Save");
    cancelButton.setVisible (true);
    nameEditor.setVisible (true);
    nameEditor.setText (initialName, juce::dontSendNotification);
    present();

    // Must follow present: JUCE expects a component to be on screen when it grabs the focus.
    if (nameEditor.isShowing())
        nameEditor.grabKeyboardFocus();
    nameEditor.selectAll();
}

void OverlayDialog::showConfirm (const juce::String& newTitle, const juce::String& newMessage,
                                 const juce::String& confirmText, std::function<void()> confirmCallback)
{
    mode = confirm;
    title = newTitle;
    message = newMessage;
    onConfirm = std::move (confirmCallback);
    actionButton.setButtonText (confirmText);
    cancelButton.setVisible (true);
    nameEditor.setVisible (false);
    present();
}

void OverlayDialog::showInfo (const juce::String& newTitle, const juce::String& newMessage)
{
    mode = info;
    title = newTitle;
    message = newMessage;
    actionButton.setButtonText ("OK");
    cancelButton.setVisible (false);
    nameEditor.setVisible (false);
    present();
}

// The explicit resized is needed because the card's height and the button row change with the mode
// while the component's own bounds may stay the same. The focus is requested only when the dialog
// is on screen.
void OverlayDialog::present()
{
    setVisible (true);
    toFront (isShowing());
    resized();
    repaint();
}

void OverlayDialog::close()
{
    mode = closed;
    setVisible (false);
}

// In save mode an empty name keeps the dialog open, a new name is saved at once, and a taken one
// turns this same card into the overwrite question. Cancelling that question closes the dialog
// without going back to the name field.
void OverlayDialog::confirmChoice()
{
    if (mode == save)
    {
        // From here on the cleaned name counts, not the typed text: it is tested, compared and
        // handed to the callback.
        const auto name = cleanPresetName (nameEditor.getText());

        if (name.isEmpty())
        {
            if (nameEditor.isShowing())
                nameEditor.grabKeyboardFocus();
            return;
        }

        // Ignores case, so "warm bus" asks before replacing "Warm Bus"; on many file systems both
        // would name the same file.
        if (! existingNames.contains (name, true))
        {
            close();
            if (onSave)
                onSave (name);
            return;
        }

        // The callback of the moment: a later showSave must not be answered by this question.
        showConfirm ("OVERWRITE PRESET", "\"" + name + "\" already exists. Replace it?", "Replace",
                     [callback = onSave, name]
                     {
                         if (callback)
                             callback (name);
                     });
        return;
    }

    // A message's OK must never answer a question shown before it.
    const auto callback = onConfirm;
    // Read before close, which resets the mode.
    const auto shownMode = mode;
    close();

    if (shownMode == confirm && callback)
        callback();
}

// Shared by resized and paint, so controls and card stay aligned.
juce::Rectangle<int> OverlayDialog::getCardBounds() const
{
    const auto h = mode == save ? saveCardHeight : cardHeight;
    return { (getWidth() - cardWidth) / 2, (getHeight() - h) / 2, cardWidth, h };
}

// When closed it returns false, and the key passes on to the parent.
bool OverlayDialog::keyPressed (const juce::KeyPress& key)
{
    return mode != closed && tolvane::messages::answerDialogKey (key, [this] { confirmChoice(); }, [this] { close(); });
}

// A click beside the card is taken and ignored; it neither closes the dialog nor reaches a control
// beneath.
void OverlayDialog::mouseDown (const juce::MouseEvent&) {}

void OverlayDialog::resized()
{
    const auto card = getCardBounds();
    const auto x = card.getX();
    const auto y = card.getY();
    const auto buttonsY = mode == save ? y + 128 : y + 102;

    nameEditor.setBounds (x + 22, y + 46, 336, 34);
    // 268 + 90 = 358 = 22 + 336, so this button ends flush with the name field; Cancel sits 10 px
    // to its left.
    actionButton.setBounds (x + 268, buttonsY, 90, 30);
    cancelButton.setBounds (x + 168, buttonsY, 90, 30);
}

void OverlayDialog::paint (juce::Graphics& g)
{
    g.fillAll (palette::shadow.withAlpha ((juce::uint8) 0x8c));

    const auto card = getCardBounds();
    const auto x = (float) card.getX();
    const auto y = (float) card.getY();
    const auto h = (float) card.getHeight();

    g.setColour (juce::Colour (0xff26231f));
    g.fillRoundedRectangle (x, y, (float) cardWidth, h, 10.0f);
    g.setColour (palette::white.withAlpha ((juce::uint8) 0x29));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, (float) cardWidth - 1.0f, juce::jmax (0.0f, h - 1.0f), 10.0f, 1.0f);

    // What is left after 18 px of padding above and below is shared out in turn to the title (20),
    // a gap (8) and the text, each clamped so that none goes negative. In full the text starts at
    // y + 46, the same top that resized gives the name field.
    const auto g0 = juce::jmax (0.0f, h - 36.0f);
    const auto t = juce::jmin (20.0f, g0);
    g.setColour (palette::paper);
    g.setFont (uiFont (12.0f, true).withExtraKerningFactor (0.24f));
    g.drawText (title, juce::Rectangle<float> (x + 22.0f, y + 18.0f, 336.0f, t), juce::Justification::centredLeft, true);

    const auto o = juce::jmin (8.0f, g0 - t);
    const auto textTop = y + 18.0f + t + o;
    const auto r = g0 - t - o;
    g.setFont (uiFont (12.5f, false));

    if (mode == save)
    {
        g.setColour (palette::paper.withAlpha ((juce::uint8) 0x8c));
        // Skips the 34 px of the name field, so the hint lies directly under it.
        g.drawText (message, juce::Rectangle<float> (x + 22.0f, textTop + 34.0f, 336.0f, juce::jmin (28.0f, r - 34.0f)),
                    juce::Justification::centredLeft, true);
        return;
    }

    g.setColour (palette::paper.withAlpha ((juce::uint8) 0xd9));
    // Three lines in 54 px end at y + 100, just above the buttons at y + 102.
    g.drawFittedText (message, (int) x + 22, (int) textTop, 336, (int) juce::jmin (54.0f, r), juce::Justification::topLeft, 3);
}
} // namespace orlenby::ui
