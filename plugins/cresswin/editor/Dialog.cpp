/*
 * Implements one overlay that serves as save prompt, confirmation or notice. Each show function
 * sets the texts, the visible children and primaryAction, then makes the overlay visible, lays it
 * out and takes the keyboard focus. Return and the confirm button both run primaryAction, while
 * Escape and Cancel close without running it. The askingName flag decides the box height, the
 * button row and who gets the focus, so it has to be set before resized and paint use it.
 */
#include "plugins/cresswin/editor/Dialog.h"

#include "plugins/cresswin/editor/CresswinLook.h"

namespace ui
{
namespace
{
// Made up of 336 pixels of content and a margin of 22 on either side; resized and paint repeat
// those numbers.
constexpr int boxWidth = 380;
}

Dialog::Dialog()
{
    // The dialog itself holds the focus in confirm mode, the name editor in save mode; a click
    // on the overlay or a button leaves it where it is.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);

    nameEditor.setFont (makeFont (15.0f, false));
    nameEditor.setIndents (10, 8);
    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.onReturnKey = [this] { runPrimaryAction(); };
    nameEditor.onEscapeKey = [this] { dismiss(); };
    nameEditor.onTextChange = [this] { nameEdited(); };
    // Added hidden, since only showSave needs the name field.
    addChildComponent (nameEditor);

    confirmButton.getProperties().set ("style", "accent");
    cancelButton.getProperties().set ("style", "outline");
    confirmButton.onClick = [this] { runPrimaryAction(); };
    cancelButton.onClick = [this] { dismiss(); };
    for (auto* button : { &confirmButton, &cancelButton })
    {
        // Return always confirms, so no button may take the keyboard to answer it otherwise.
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }
}

void Dialog::showSave (const juce::String& initialName, std::function<bool (const juce::String&)> nameExists,
                       std::function<bool (const juce::String&)> onSave,
                       std::function<juce::String (const juce::String&)> fileNameOf)
{
    askingName = true;
    title = "Save preset";
    message = {};
    confirmButton.setButtonText ("Save");
    // Clears a confirmation left from an earlier opening; otherwise a taken name could be
    // overwritten without asking.
    confirmButton.getProperties().set ("replace", false);
    cancelButton.setVisible (true);

    nameEditor.setText (initialName, juce::dontSendNotification);
    nameEditor.setVisible (true);
    nameEditor.selectAll();

    // The callbacks are moved into the stored action, which keeps them alive until close drops it
    // or another show function replaces it.
    primaryAction = [this, nameExists = std::move (nameExists), onSave = std::move (onSave),
                     fileNameOf = std::move (fileNameOf)] { submitName (nameExists, onSave, fileNameOf); };

    setVisible (true);
    // Called by hand because the mode can change the layout while the overlay's own bounds stay
    // the same, in which case JUCE would not call it.
    resized();
    repaint();
    // Has to follow setVisible, as a component that is not showing cannot take the keyboard focus.
    nameEditor.grabKeyboardFocus();
}

// Gives the focus back to whichever component owns the keys in the current mode, without touching
// the text or the stored action.
void Dialog::takeTheKeys()
{
    if (askingName)
        nameEditor.grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

void Dialog::showConfirm (const juce::String& newTitle, const juce::String& confirmText, std::function<bool()> onConfirm,
                          const juce::String& failureText)
{
    askingName = false;
    title = newTitle;
    message = {};
    nameEditor.setVisible (false);
    confirmButton.setButtonText (confirmText);
    confirmButton.getProperties().set ("replace", false);
    cancelButton.setVisible (true);

    primaryAction = [this, onConfirm = std::move (onConfirm), failureText]
    {
        // A false result keeps the dialog open with failureText, and the action stays in place for
        // another try. An empty onConfirm counts as success. Since close runs after a true result,
        // a dialog shown again from within onConfirm would be hidden at once.
        if (onConfirm && ! onConfirm())
        {
            message = failureText;
            repaint();
            return;
        }
        close();
    };

    setVisible (true);
    resized();
    repaint();
    grabKeyboardFocus();
}

void Dialog::showNotice (const juce::String& newTitle, const juce::String& text)
{
    askingName = false;
    title = newTitle;
    message = text;
    nameEditor.setVisible (false);
    confirmButton.setButtonText ("OK");
    confirmButton.getProperties().set ("replace", false);
    // Nothing to cancel: one answer closes it.
    cancelButton.setVisible (false);
    primaryAction = [this] { close(); };

    setVisible (true);
    resized();
    repaint();
    grabKeyboardFocus();
}

bool Dialog::keyPressed (const juce::KeyPress& key)
{
    // The name editor answers Return and Escape itself; these reach here in confirm mode.
    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        runPrimaryAction();
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        dismiss();
        return true;
    }
    // The overlay is modal: the focus stays inside it.
    return key.isKeyCode (juce::KeyPress::tabKey);
}

void Dialog::runPrimaryAction()
{
    if (primaryAction)
    {
        // A copy: the action clears primaryAction, which would destroy the callable while it runs.
        auto action = primaryAction;
        action();
    }
}

// Checks the name in three steps, each of which leaves the dialog open with a message when it
// fails. For a taken name, the first press only turns the button into Replace and sets its
// "replace" property; the second press finds the property set and goes on to onSave.
void Dialog::submitName (const std::function<bool (const juce::String&)>& nameExists,
                         const std::function<bool (const juce::String&)>& onSave,
                         const std::function<juce::String (const juce::String&)>& fileNameOf)
{
    const auto name = nameEditor.getText().trim();

    // Spaces alone trim to nothing, and a name for which fileNameOf returns an empty string is
    // refused in the same way.
    if (name.isEmpty() || (fileNameOf && fileNameOf (name).isEmpty()))
    {
        message = "Enter a name for the preset.";
        repaint();
        return;
    }

    if (nameExists && nameExists (name) && ! (bool) confirmButton.getProperties()["replace"])
    {
        message = "This name is taken. Click Replace to overwrite it.";
        confirmButton.setButtonText ("Replace");
        confirmButton.getProperties().set ("replace", true);
        repaint();
        return;
    }

    // "replace" stays set after a failed overwrite, so trying again does not ask a second time.
    if (onSave && ! onSave (name))
    {
        message = "The preset could not be saved.";
        repaint();
        return;
    }

    close();
}

void Dialog::nameEdited()
{
    // Outside save mode a text change must not touch the shared message and button, or a notice
    // would lose its text and its button would read "Save".
    if (! askingName)
        return;

    // A permission to replace holds only for the name it was given for, so any edit withdraws it
    // and the new name is checked afresh.
    message = {};
    confirmButton.setButtonText ("Save");
    confirmButton.getProperties().set ("replace", false);
    repaint();
}

void Dialog::dismiss() { close(); }

void Dialog::close()
{
    setVisible (false);
    // Releases whatever the callbacks captured and turns later calls of runPrimaryAction into
    // no-ops.
    primaryAction = nullptr;
}

juce::Rectangle<int> Dialog::getBoxBounds() const
{
    // Save mode needs room for the name field. In a 900 x 560 overlay its box starts at (260,
    // 182), the shorter one at (260, 210).
    const auto boxHeight = askingName ? 196 : 140;
    return { (getWidth() - boxWidth) / 2, (getHeight() - boxHeight) / 2, boxWidth, boxHeight };
}

void Dialog::resized()
{
    const auto box = getBoxBounds();
    const auto x = box.getX(), y = box.getY();
    nameEditor.setBounds (x + 22, y + 56, 336, 36);

    // Both offsets leave 20 pixels under the 34-pixel buttons: 142 + 34 = 176 of 196, and 86 + 34
    // = 120 of 140.
    const auto row = y + (askingName ? 142 : 86);
    confirmButton.setBounds (x + 258, row, 100, 34);
    cancelButton.setBounds (x + 158, row, 90, 34);
}

void Dialog::paint (juce::Graphics& g)
{
    // Dims everything behind the box, so it must be painted first.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));

    const auto box = getBoxBounds().toFloat();
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    g.fillRoundedRectangle (box.translated (0.0f, 3.0f), 10.0f);
    fillAndOutline (g, box, 10.0f, colour (colours::paper), colour (colours::rule), 1.2f);

    const auto x = (int) box.getX(), y = (int) box.getY();
    g.setColour (colour (colours::ink));
    g.setFont (makeFont (16.0f, true));
    g.drawFittedText (title, x + 22, y + 18, 336, 24, juce::Justification::centredLeft, 1);

    if (message.isNotEmpty())
    {
        // Below the name field when asking for a name, else between the title and the buttons.
        g.setColour (colour (colours::spaceAccent));
        g.setFont (makeFont (12.0f, true));
        g.drawText (message, x + 22, y + (askingName ? 102 : 54), 336, 18, juce::Justification::centredLeft, true);
    }
}
} // namespace ui
