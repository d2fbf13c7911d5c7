/*
 * Checks that work on any TapeEditor, with the product's editor maker, sizes and knobs passed in
 * by the caller. They drive the editor through its public methods and children, then read back the
 * window size, dialog texts, processor state or pixels of a snapshot. Several leave files behind
 * that later steps rely on, such as settings read by the next editor or presets listed when one
 * opens, so the files have to be in place before open() is called. Nothing here restores the
 * presets or settings afterwards.
 */
#include "plugins/wendrick/editor/tests/TapeEditorChecks.h"

#include "plugins/wendrick/processor/TapePresetFiles.h"
#include "shared/decks/SettingsFile.h"
#include "shared/platform/DefaultApplication.h"
#include "shared/testing/CutPresetFiles.h"
#include "shared/testing/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include <sys/stat.h>

namespace tapeeditortest
{
// ID 0 is JUCE's mark for no selection; the box then shows its placeholder text, which getText
// would not return.
juce::String shownPreset (const TapeEditor& editor)
{
    return editor.presetBox.getSelectedId() == 0 ? editor.presetBox.getTextWhenNothingSelected() : editor.presetBox.getText();
}

// Flattens the menu, submenus included, to one line per item so that a whole menu can be compared
// as text. A disabled item "X" with ID 999 gives "X =999 (off)", a section header gives "# X" and
// a separator "---". Headers are not marked as off, since they cannot be chosen anyway.
juce::String presetMenuText (TapeEditor& editor)
{
    juce::StringArray lines;

    for (juce::PopupMenu::MenuItemIterator it (*editor.presetBox.getRootMenu(), true); it.next();)
    {
        const auto& item = it.getItem();
        lines.add (item.isSeparator ? juce::String ("---")
                                    : (item.isSectionHeader ? "# " : "") + item.text
                                          + (item.itemID != 0 ? " =" + juce::String (item.itemID) : juce::String())
                                          + (item.isEnabled || item.isSectionHeader ? "" : " (off)"));
    }

    return lines.joinIntoString ("\n");
}

void expectWindowSizes (const juce::String& productName, juce::Point<int> designSize, const EditorMaker& open,
                        std::initializer_list<WindowCase> cases)
{
    for (const auto& c : cases)
    {
        // Each case starts without stored settings, so a void value stands for a first run and no
        // case sees the size left by the one before.
        getSettingsFile (productName).deleteFile();

        if (! c.stored.isVoid())
        {
            auto settings = openSettingsFile (productName);
            settings->setValue ("windowSize", c.stored);
            ASSERT_TRUE (settings->saveIfNeeded());
        }

        const auto editor = open();
        EXPECT_EQ (editor->getWidth(), c.width) << c.name;
        EXPECT_EQ (editor->getHeight(), c.height) << c.name;
        // The surface keeps the design size whatever the window measures, because the scale sits
        // in its transform and not in its bounds.
        EXPECT_EQ (editor->surface.getBounds(), juce::Rectangle<int> ({}, designSize)) << c.name;
    }
}

void expectChosenSizeIsKept (const juce::String& productName, const EditorMaker& open, int sizeItem, float scale,
                             juce::Point<int> windowSize)
{
    auto editor = open();
    editor->settingsMenuItemChosen (sizeItem);
    EXPECT_EQ (editor->getWidth(), windowSize.x);
    EXPECT_EQ (editor->getHeight(), windowSize.y);
    EXPECT_EQ (editor->surface.getTransform(), juce::AffineTransform::scale (scale));
    EXPECT_DOUBLE_EQ (openSettingsFile (productName)->getDoubleValue ("windowSize"), (double) scale);

    // The same size again relays out without resizing.
    editor->setUiScale (scale, true);
    EXPECT_EQ (editor->getWidth(), windowSize.x);

    // The first editor is gone before the next one opens, so the size of the second can come only
    // from what was stored.
    editor.reset();
    const auto next = open();
    EXPECT_EQ (next->getWidth(), windowSize.x);
    EXPECT_EQ (next->getHeight(), windowSize.y);
    EXPECT_FLOAT_EQ (next->getUiScale(), scale);
}

void expectBounds (std::initializer_list<BoundsCase> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.expected) << c.name;
}

// Takes the manual through three exports: no file yet, an identical file, and a file of equal size
// with other content. The opener is replaced by one that records the file and reports success, so
// no PDF viewer starts and the save chooser is not needed.
void expectManualWrittenOnceAndOpened (const EditorMaker& open, const juce::File& exportFile, const void* pdf, int size)
{
    juce::Array<juce::File> opened;
    tolvane::platform::setFileOpenerForTesting ([&] (const juce::File& f)
                                                {
                                                    opened.add (f);
                                                    return true;
                                                });

    ASSERT_NE (exportFile, juce::File());
    exportFile.deleteFile();

    struct stat info {};
    ASSERT_EQ (::stat (exportFile.getParentDirectory().getFullPathName().toRawUTF8(), &info), 0);
    // The mask covers read, write and search permission for group and others. A folder with mode
    // 0700 gives 0 and passes; 0755 leaves 0055 and fails, even though others could not write
    // there.
    EXPECT_EQ (info.st_mode & 0077, 0u) << "no one else may write where the manual is opened from";

    const auto content = [&exportFile]
    {
        juce::MemoryBlock block;
        exportFile.loadFileAsData (block);
        return block;
    };

    const auto editor = open();
    editor->settingsMenuItemChosen (TapeEditor::manualMenuId);
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], exportFile);
    EXPECT_TRUE (content().matches (pdf, (size_t) size));

    const auto firstWrite = exportFile.getLastModificationTime();
    // Some file systems keep modification times in whole seconds. Waiting longer than one second
    // makes a rewrite show up as a different time.
    juce::Thread::sleep (1100);
    editor->saveManual();
    EXPECT_EQ (exportFile.getLastModificationTime(), firstWrite) << "an identical file is not rewritten";
    EXPECT_EQ (opened.size(), 2);

    // The block is filled with zeros but has the manual's exact size, so a comparison of sizes
    // alone would keep it.
    juce::MemoryBlock planted ((size_t) size, true);
    exportFile.replaceWithData (planted.getData(), planted.getSize());
    editor->saveManual();
    EXPECT_TRUE (content().matches (pdf, (size_t) size)) << "a planted file of the same size is replaced";
    EXPECT_EQ (opened.size(), 3);
    EXPECT_FALSE (editor->isManualChooserOpen());
    // The recording opener refers to the local list, so it is taken out before that list goes.
    tolvane::platform::setFileOpenerForTesting (nullptr);
}

void expectMissingManualIsReported (const EditorMaker& open)
{
    bool openerCalled = false;
    // The assignment also yields the return value, so the opener would report success if it were
    // called.
    tolvane::platform::setFileOpenerForTesting ([&] (const juce::File&) { return openerCalled = true; });

    const auto editor = open();
    editor->saveManual (nullptr, 0);
    EXPECT_TRUE (editor->presetDialog.isVisible());
    EXPECT_EQ (editor->presetDialog.getTitle(), "MANUAL");
    EXPECT_EQ (editor->presetDialog.getMessage(), "The manual is not included in this build.");
    EXPECT_FALSE (openerCalled);
    tolvane::platform::setFileOpenerForTesting (nullptr);
}

void expectManyUserPresetsStayPresets (TapeProcessor& processor, const EditorMaker& open)
{
    // Numbered on from 1000, the 2002nd file would have been "Save preset".
    const auto source = processor.savePresetFile ("P0000");
    const auto extension = juce::String (processor.getProduct().presetExtension);

    // Together with P0000 this makes 2003 files, P0000 to P2002. Padding to four digits makes the
    // order by name the same as the order by number.
    for (int i = 1; i < 2003; ++i)
        source.copyFileTo (source.getSiblingFile ("P" + juce::String (i).paddedLeft ('0', 4) + extension));

    const auto editor = open();
    ASSERT_EQ (editor->getListedPresetFiles().size(), 2003);
    // ID 10000 + 2001 = 12001 stands for list index 2001, which is P2001. The selection is made
    // without a notification, so the call on the next line is what acts on it.
    editor->presetBox.setSelectedId (TapeEditor::firstUserPresetId + 2001, juce::dontSendNotification);
    editor->presetMenuItemChosen();

    EXPECT_FALSE (editor->presetDialog.isVisible());
    EXPECT_EQ (processor.getPresetName(), "P2001");
}

void expectColours (const juce::Image& image, std::initializer_list<ColourAt> points)
{
    for (const auto& p : points)
        EXPECT_LT (tolvane::testing::colourDistance (image.getPixelAt (p.x, p.y), p.colour), 12) << p.name;
}

// Finds the box around the title's letters in the window's top left corner. The caller gives the
// right edge because it depends on the product's name; it has the widest tolerance, as small
// differences in spacing add up from letter to letter.
void expectTitleInk (const juce::Image& window, int expectedRight)
{
    const auto title = tolvane::testing::inkBounds (window, { 0, 0, 400, 40 }, colours::paper, 40);
    // 26 px bold capitals stand 19 px tall on the line that ends the 30 px title row at y 40 (less the descent).
    EXPECT_NEAR (title.getX(), 22, 2);
    EXPECT_NEAR (title.getBottom(), 35, 1);
    EXPECT_NEAR (title.getHeight(), 19, 1);
    EXPECT_NEAR (title.getRight(), expectedRight, 5) << "spaced out by a fifth of its height";
}

// Angles run clockwise from twelve o'clock, hence sine for x and minus cosine for y. The arc
// starts at 216 degrees and spans 288, so position 0.5 ends at 360, the top, and the probes lie at
// 356 and 380. Position 0 cannot be checked this way, as the first probe would fall at 212, before
// the start of the arc. At position 1 the second probe, at 524, still lands in the gap at the
// bottom.
void expectArcEnd (const juce::Image& image, juce::Rectangle<float> dial, float position, juce::Colour colour)
{
    // The probes lie on a circle inside the dial: one 64 pixels wide gives 0.9 * (32 - 2) = 27.
    const auto radius = 0.9f * (0.5f * juce::jmin (dial.getWidth(), dial.getHeight()) - 2.0f);
    const auto centre = dial.getCentre();
    const auto pixelAt = [&] (float degrees)
    {
        const auto a = juce::degreesToRadians (degrees);
        return image.getPixelAt ((int) std::floor (centre.x + radius * std::sin (a)), (int) std::floor (centre.y - radius * std::cos (a)));
    };

    const auto end = 216.0f + 288.0f * position;
    EXPECT_LT (tolvane::testing::colourDistance (pixelAt (end - 4.0f), colour), 60) << "the arc reaches its value";
    EXPECT_GT (tolvane::testing::colourDistance (pixelAt (end + 20.0f), colour), 90) << "and stops there";
}

void expectValueBoxesInInk (const juce::Image& window, TapeEditor& editor, std::initializer_list<NamedKnob> knobs)
{
    using tolvane::testing::colourDistance;
    using tolvane::testing::countPixels;

    for (const auto& k : knobs)
    {
        // Walks up from the knob to the editor. A hidden parent would mean that the snapshot shows
        // something else at this place, and reaching null means that the knob is not in this
        // editor at all.
        for (auto* c = static_cast<const juce::Component*> (k.knob); c != &editor; c = c->getParentComponent())
            ASSERT_TRUE (c != nullptr && c->isVisible()) << k.name << ": on the page shown";

        // A component's bounds are in its parent's coordinates, so the conversion starts from the
        // parent; it also applies the surface's scale.
        const auto area = editor.getLocalArea (k.knob->getParentComponent(), k.knob->getBounds());
        const auto width = juce::jmin (72, area.getWidth());
        // The value box is the bottom 18 pixels of the knob, centred and at most 72 wide: a knob
        // 100 wide gets a box 14 pixels in from its left. These sizes are not scaled, so the
        // window should be at scale 1.
        const juce::Rectangle<int> box (area.getX() + (area.getWidth() - width) / 2, area.getBottom() - 18, width, 18);

        EXPECT_GE (countPixels (window, box, colours::ink, 90), 6) << k.name << ": the value is written in ink";
        EXPECT_EQ (countPixels (window, box, juce::Colours::white, 45), 0) << k.name << ": and not in white";

        // Around the text lies the bare card, up to the box's edge and on it.
        int worst = 0;
        juce::Point<int> worstAt;

        // Looks only at the outermost ring of pixels, where an outline would run, and keeps the
        // one furthest from the card colour so that a failure can say where it is.
        for (int x = box.getX(); x < box.getRight(); ++x)
            for (int y = box.getY(); y < box.getBottom(); ++y)
                if (x == box.getX() || x == box.getRight() - 1 || y == box.getY() || y == box.getBottom() - 1)
                    if (const auto d = colourDistance (window.getPixelAt (x, y), colours::card); d > worst)
                    {
                        worst = d;
                        worstAt = { x, y };
                    }

        EXPECT_LT (worst, 20) << k.name << ": no outline, the card shows at the box's edge (worst at " << worstAt.toString()
                              << ")";
    }
}

void expectValueBoxesInInkOnBothPages (TapeProcessor& processor, TapeEditor& editor, std::initializer_list<NamedKnob> easyKnobs,
                                       std::initializer_list<NamedKnob> proKnobs)
{
    ASSERT_EQ (editor.getShownPage(), 0);
    expectValueBoxesInInk (tolvane::testing::snapshotOf (editor), editor, easyKnobs);

    processor.switchToProMode();
    // The editor learns of the mode from the processor on its timer tick. Calling the tick
    // directly changes the page without running the message loop.
    editor.timerCallback();
    ASSERT_EQ (editor.getShownPage(), 1);
    expectValueBoxesInInk (tolvane::testing::snapshotOf (editor), editor, proKnobs);
}

void expectArrowKeysActOnTheFocusedBox (TapeProcessor& processor, const EditorMaker& open)
{
    using tolvane::testing::pump;

    processor.setCurrentProgram (0);
    const auto editor = open();
    // Keyboard focus needs a real window on the desktop, and the pump gives it time to appear
    // before the focus is asked for.
    editor->addToDesktop (0);
    editor->setVisible (true);
    pump (50);
    tolvane::testing::giveWindowTheKeys (*editor);
    editor->presetBox.grabKeyboardFocus();
    ASSERT_TRUE (editor->presetBox.hasKeyboardFocus (false));
    pump (20);

    // The menu shows the "Pro: " programs without those five characters.
    const auto itemText = [&processor] (int program)
    {
        const auto name = processor.getProgramName (program);
        return name.startsWith ("Pro: ") ? name.substring (5) : name;
    };
    // Sends one key and lets the resulting messages run. The focus is taken back only while the
    // dialog is hidden, because an open dialog should keep the keys.
    const auto press = [&] (int keyCode)
    {
        // Tests side by side share the screen, and another window may have taken the focus meanwhile.
        if (! editor->presetDialog.isVisible() && ! editor->presetBox.hasKeyboardFocus (false))
        {
            tolvane::testing::giveWindowTheKeys (*editor);
            editor->presetBox.grabKeyboardFocus();
        }

        tolvane::testing::pressKey (*editor, juce::KeyPress (keyCode));
        pump (20);
    };
    const auto expectPlaying = [&] (int program, const char* after)
    {
        EXPECT_EQ (processor.getCurrentProgram(), program) << after;
        EXPECT_EQ (shownPreset (*editor), itemText (program)) << after;
    };

    press (juce::KeyPress::downKey);
    expectPlaying (1, "down");
    press (juce::KeyPress::rightKey);
    expectPlaying (2, "right");
    press (juce::KeyPress::upKey);
    expectPlaying (1, "up");
    press (juce::KeyPress::leftKey);
    expectPlaying (0, "left");
    // The first item is the end of the list: going up from it neither wraps round to the last one
    // nor clears the choice.
    press (juce::KeyPress::upKey);
    expectPlaying (0, "up on the first item");

    const auto last = processor.getNumPrograms() - 1;

    for (int program = 1; program <= last; ++program)
    {
        press (juce::KeyPress::downKey);
        expectPlaying (program, "down");
    }

    // No user presets: "(none yet)" cannot be chosen, the save action can.
    ASSERT_FALSE (editor->presetDialog.isVisible());
    press (juce::KeyPress::downKey);
    EXPECT_TRUE (editor->presetDialog.isVisible() && editor->presetDialog.isSaveMode());
    expectPlaying (last, "down onto the save action");

    // With the save dialog open, further arrow keys must not reach the presets behind it.
    for (int i = 0; i < 40; ++i)
        press (juce::KeyPress::downKey);

    expectPlaying (last, "forty more");

    editor->presetDialog.dismiss();
    // Changes the selection as code would and not as a user does. The folder action must not count
    // as chosen, and once the notification has arrived the box must show the playing program
    // again.
    editor->presetBox.setSelectedId (TapeEditor::showPresetFolderId, juce::sendNotificationAsync);
    pump (50);
    expectPlaying (last, "a selection changed without a choice");
}

void expectFailedDeleteIsSaid (TapeProcessor& processor, const EditorMaker& open)
{
    const auto file = processor.savePresetFile ("Lead Vox");
    ASSERT_TRUE (file.existsAsFile());
    const auto editor = open();
    ASSERT_EQ (shownPreset (*editor), "Lead Vox");

    juce::Array<float> sound;
    for (auto* parameter : processor.getParameters())
        sound.add (parameter->getValue());

    // Puts a folder with a child in the preset's place. Deleting without recursion fails on a
    // folder that is not empty, which makes the failure certain whatever rights the user has.
    ASSERT_TRUE (file.deleteFile() && file.getChildFile ("kept").create().wasOk());
    editor->presetMenuItemChosen (TapeEditor::deletePresetId);
    // Choosing the item only asks; the deletion is tried when the dialog is confirmed, and the
    // same dialog then carries the failure message.
    ASSERT_EQ (editor->presetDialog.getMessage(), "Delete \"Lead Vox\"?\nThe current sound stays as it is.");
    editor->presetDialog.confirm();

    EXPECT_TRUE (editor->presetDialog.isVisible());
    EXPECT_EQ (editor->presetDialog.getTitle(), "DELETE PRESET");
    EXPECT_EQ (editor->presetDialog.getMessage(), "The preset could not be deleted.");
    EXPECT_FALSE (editor->presetDialog.cancelButton.isVisible()) << "a message with OK alone";
    EXPECT_TRUE (file.isDirectory());

    EXPECT_EQ (processor.getPresetName(), "Lead Vox");
    EXPECT_EQ (shownPreset (*editor), "Lead Vox");
    juce::Array<float> after;
    for (auto* parameter : processor.getParameters())
        after.add (parameter->getValue());
    EXPECT_EQ (after, sound) << "the sound stays";
}
void expectCutPresetsAreRefusedAndSaid (TapeProcessor& processor, const EditorMaker& open)
{
    const auto lastProgram = processor.getNumPrograms() - 1;
    struct Path
    {
        const char* name;
        int playing; // the program that plays before each load
        std::function<void (TapeEditor&)> load;
    };
    // Two ways to reach the same file. From the last program, one step forward lands on the first
    // user preset; the menu path names that preset by its ID after listing the folder anew.
    const Path paths[] = {
        // The menu lists the folder as it is when it opens.
        { "menu", 1, [] (TapeEditor& e)
          {
              e.rebuildPresetMenu();
              e.presetMenuItemChosen (TapeEditor::firstUserPresetId);
          } },
        { "next", lastProgram, [] (TapeEditor& e) { e.stepPreset (1); } },
    };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.name);
        processor.setCurrentProgram (3);
        const auto file = processor.savePresetFile ("Cut Short");
        ASSERT_TRUE (file.existsAsFile());
        // Saving makes the new preset the current one, so a program is chosen again here.
        // Otherwise the refused preset would already count as loaded before the first attempt.
        processor.setCurrentProgram (path.playing);
        const auto editor = open();
        ASSERT_EQ (editor->getListedPresetFiles(), juce::Array<juce::File> { file }) << "the menu's first preset, after the last program";

        // Hands over the file, a loader that tells whether a user preset is loaded, a text of the
        // parameter values and preset name for comparing the state, and a reader for the message
        // with the text expected.
        tolvane::testing::expectEveryCutOfThePresetIsRefused (
            file,
            [&] (const juce::File&)
            {
                path.load (*editor);
                return processor.isUserPresetLoaded();
            },
            [&] { return tolvane::testing::parameterValuesOf (processor) + processor.getPresetName(); },
            { [&]
              {
                  if (! editor->presetDialog.isVisible())
                      return juce::String();
                  const auto text = editor->presetDialog.getMessage();
                  // Closing the dialog after reading it means that a message found later belongs
                  // to a later load. With no dialog open, the reader returns an empty text.
                  editor->presetDialog.dismiss();
                  return text;
              },
              "This preset could not be loaded." });
    }
}
} // namespace tapeeditortest
