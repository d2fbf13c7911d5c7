/*
 * Runs the editor window of a tape plugin: a header with mode switch, preset box and buttons above
 * one of two pages, all laid out at a fixed design size on one scaled surface. User actions go
 * straight to the processor, while a timer polls the processor and brings the page, reels and
 * preset name into line with it, so changes made elsewhere show up too. The constructor builds
 * only the header; finishSetUp has to follow with the pages, and it fills the menu, sets the
 * window size and starts the timer. The preset menu and the list of user files are rebuilt
 * together, because menu ids are indexes into that list.
 */
#include "plugins/wendrick/editor/TapeEditor.h"

#include "plugins/wendrick/processor/TapePresetFiles.h"
#include "shared/decks/Palette.h"
#include "shared/decks/SettingsMenu.h"
#include "shared/decks/UiFont.h"
#include "shared/decks/VersionLabel.h"
#include "shared/decks/WindowScale.h"
#include "shared/platform/DefaultApplication.h"
#include "shared/platform/ManualExport.h"

#include <BinaryData.h>

namespace
{
// The random sound goes by this name without being a preset file of that name.
const char* const randomSoundName = "Random";

juce::String quoted (const juce::String& name)
{
    return "\"" + name + "\"";
}

juce::String deleteItemText (bool userPresetLoaded, const juce::String& name)
{
    return userPresetLoaded ? "Delete " + quoted (name) : juce::String ("Delete preset");
}

// Changes the delete entry inside the existing menu, so a new sound does not need the whole menu
// built again. The iterator also searches submenus.
void setDeleteItem (juce::PopupMenu& menu, bool userPresetLoaded, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator iterator (menu, true); iterator.next();)
    {
        auto& item = iterator.getItem();

        if (item.itemID == TapeEditor::deletePresetId)
        {
            item.text = deleteItemText (userPresetLoaded, name);
            item.isEnabled = userPresetLoaded;
        }
    }
}

// Both the export and manualExportFileFor take the name from here, so they agree on the file.
juce::String manualFileName (const juce::String& productName)
{
    return productName + "-" + versionLabel + "-Manual.pdf";
}
} // namespace

TapeEditor::TapeEditor (TapeProcessor& p, const TapeEditorLayout& layoutToUse)
    : juce::AudioProcessorEditor (p),
      processor (p),
      layout (layoutToUse),
      tooltipWindow (&surface, 600),
      presetBox (juce::String()),
      presetLabel (juce::String(), juce::String()),
      previousButton (IconButton::previous, "Previous preset"),
      nextButton (IconButton::next, "Next preset"),
      randomButton (IconButton::random, "Random: set everything to new, random values"),
      settingsButton (IconButton::help, "Settings"),
      presetDialog ([] (const juce::String& name) { return sanitisePresetName (name); })
{
    surface.painter = [this] (juce::Graphics& g) { paintHeader (g); };
    // This promise holds because paintHeader fills the whole surface first. JUCE draws nothing
    // behind an opaque component, so an unpainted area would show garbage.
    surface.setOpaque (true);
    addAndMakeVisible (surface);

    // The page changes here at once; without showPage it would wait for the next timer tick to
    // notice the new mode.
    modeSwitch.onChange = [this] (bool easy)
    {
        if (easy)
            processor.switchToEasyMode();
        else
            processor.switchToProMode();

        showPage (easy);
    };
    surface.addAndMakeVisible (modeSwitch);

    // A layout without a caption never shows the label, and resized makes the same test so that it
    // takes up no room.
    if (layout.presetCaption != nullptr)
    {
        presetLabel.setText (layout.presetCaption, juce::dontSendNotification);
        presetLabel.setFont (uiFont (11.0f, true));
        presetLabel.setColour (juce::Label::textColourId, palette::paper.withAlpha ((juce::uint8) 0xb2));
        presetLabel.setJustificationType (juce::Justification::centredRight);
        surface.addAndMakeVisible (presetLabel);
    }

    presetBox.setTextWhenNothingSelected ("(custom)");
    presetBox.onItemChosen = [this] (int itemId) { presetMenuItemChosen (itemId); };
    // Choices come through onItemChosen; any other change of the selection (the mouse wheel, an accessibility
    // client) would show a sound that is not playing, so the box goes back at once.
    presetBox.onChange = [this] { updatePresetDisplay(); };
    surface.addAndMakeVisible (presetBox);

    randomButton.onClick = [this] { randomise(); };
    previousButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (1); };
    surface.addAndMakeVisible (randomButton);
    surface.addAndMakeVisible (previousButton);
    surface.addAndMakeVisible (nextButton);

    settingsButton.onClick = [this] { showSettingsMenu(); };
    settingsButton.setTooltip ("Window size and manual");
    surface.addAndMakeVisible (settingsButton);
}

// The timer stops first, so no tick can reach a half-destroyed editor. The look-and-feel is let go
// because JUCE expects no component to refer to one when it is deleted.
TapeEditor::~TapeEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

// Takes the pages by reference and keeps plain pointers, so whoever made them has to keep them
// alive as long as the editor uses them.
void TapeEditor::finishSetUp (juce::Component& easyPage, juce::Component& proPage, std::vector<ReelFeed> easyPageReels,
                              std::vector<ReelFeed> proPageReels)
{
    easyPageShown = &easyPage;
    proPageShown = &proPage;
    easyReels = std::move (easyPageReels);
    proReels = std::move (proPageReels);

    // Beneath the header's controls, which never overlap them.
    surface.addChildComponent (proPage, 0);
    surface.addChildComponent (easyPage, 0);

    rebuildPresetMenu();
    showPage (processor.modeValue->load() < 0.5f);

    // Added after everything else, so it covers the header and both pages when it opens.
    surface.addChildComponent (presetDialog);
    surface.setSize (layout.designWidth, layout.designHeight);

    // JUCE tells only the children present when a look-and-feel is set, and a slider makes its value box then:
    // whenever the product set its look, the pages and the dialog added since must take it too.
    sendLookAndFeelChange();

    // The scale has just been read from the store, so there is no need to write it back.
    setUiScale (windowScale::read (layout.productName), false);
    // 33 ms is about 30 ticks a second, which matches the fixed step used for the reels.
    startTimer (33);
}

void TapeEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff3a352f));
}

// The surface keeps its design size whatever the window does, and only its transform follows the
// scale. All positions below are therefore in design units and must not be multiplied by uiScale.
void TapeEditor::resized()
{
    surface.setBounds (0, 0, layout.designWidth, layout.designHeight);
    surface.setTransform (juce::AffineTransform::scale (uiScale));

    const auto w = surface.getWidth();
    const auto h = surface.getHeight();

    modeSwitch.setBounds (juce::Rectangle<int> (140, 30).withCentre ({ layout.designWidth / 2, 32 }));

    auto row = juce::Rectangle<int> (20, 0, juce::jmax (w - 40, 0), juce::jmin (h, headerHeight));
    // Cuts a control's place off the right end of the row, then the gap to its neighbour. Widths
    // are limited to what is left, so a row that is too narrow yields empty bounds and not
    // overlapping ones.
    const auto take = [&row] (juce::Component& control, int width, int gap)
    {
        auto slice = row.removeFromRight (juce::jmin (width, row.getWidth()));
        control.setBounds (slice.withSizeKeepingCentre (slice.getWidth(), juce::jmin (30, slice.getHeight())));
        row.removeFromRight (juce::jmin (gap, row.getWidth()));
    };

    // Placed from right to left, so the order of these calls is the order on screen backwards.
    // With a design width of 900 the row ends at 880: settings takes 850 to 880, random 812 to 842
    // and next 774 to 804.
    take (settingsButton, 30, 8);
    take (randomButton, 30, 8);
    take (nextButton, 30, 4);
    take (presetBox, layout.presetBoxWidth, 4);
    take (previousButton, 30, 0);

    if (layout.presetCaption != nullptr)
        take (presetLabel, layout.presetCaptionWidth, 0);

    const juce::Rectangle<int> page (0, headerHeight, w, juce::jmax (h - headerHeight, 0));

    // The pointers are tested because a resize may come before finishSetUp has supplied the pages.
    for (auto* shown : { easyPageShown, proPageShown })
        if (shown != nullptr)
            shown->setBounds (page);

    presetDialog.setBounds (0, 0, w, h);
}

void TapeEditor::paintHeader (juce::Graphics& g)
{
    const auto w = (float) surface.getWidth();
    const auto h = (float) surface.getHeight();
    const auto band = juce::jmin (h, (float) headerHeight);

    g.fillAll (juce::Colour (0xff3a352f));
    g.setColour (juce::Colour (0xff26231f));
    g.fillRect (0.0f, 0.0f, w, band);

    g.setColour (palette::shadow.withAlpha ((juce::uint8) 0x66));
    g.drawLine (0.0f, 64.0f, (float) layout.designWidth, 64.0f, 1.0f);

    // The line where title and subtitle meet. In a header at least 40 high the title sits on y =
    // 40 and the subtitle hangs below it; a lower header pulls the line up, and the limits below
    // keep the heights from going negative.
    const auto t = juce::jmin (juce::jmax (band, 0.0f), 40.0f);
    g.setColour (palette::paper);
    g.setFont (uiFont (26.0f, true).withExtraKerningFactor (0.22f));
    g.drawText (layout.title, juce::Rectangle<float> (20.0f, 10.0f, juce::jmax (w - 40.0f, 0.0f), juce::jmax (t - 10.0f, 0.0f)),
                juce::Justification::bottomLeft, true);

    g.setColour (palette::paper.withAlpha ((juce::uint8) 0x8c));
    g.setFont (uiFont (11.5f, false).withExtraKerningFactor (0.08f));
    // The subtitle is decoded as UTF-8, as JUCE's plain constructor from a char pointer expects
    // ASCII only.
    g.drawText (juce::String::fromUTF8 (layout.subtitle) + versionLabel,
                juce::Rectangle<float> (20.0f, t, juce::jmax (w - 40.0f, 0.0f), juce::jmin (band - t, 18.0f)),
                juce::Justification::topLeft, true);
}

void TapeEditor::timerCallback()
{
    updateFromProcessor();

    ++tickCount;

    // Looks at the preset folder about every two seconds (60 * 33 ms), so files added or removed
    // outside the editor appear without a disk scan on each tick. An open popup puts this off,
    // since a rebuild would clear the menu while the user is choosing from it.
    if (tickCount % 60 == 0 && ! presetBox.isPopupActive())
        if (getUserPresetFiles (processor.getProduct()) != userPresetFiles)
            rebuildPresetMenu();
}

void TapeEditor::updateFromProcessor()
{
    const bool easy = processor.modeValue->load() < 0.5f;

    // Catches mode changes that did not come from the switch.
    if ((easy ? 0 : 1) != shownPage)
        showPage (easy);

    // A fixed step: the animation should not stutter with the timer's jitter.
    constexpr float dt = 1.0f / 30.0f;

    // Only the reels of the visible page are advanced; the others stand still until their page is
    // shown.
    for (const auto& feed : easy ? easyReels : proReels)
        feed.reel->update (feed.speedRatio->load(), feed.running->load(), dt);

    if (easy)
        updateEasyPage();

    const auto program = processor.getCurrentProgram();

    // The program number alone is not enough: user presets are shown when it is negative, so going
    // from one to another may change nothing but the name.
    if (program != lastProgram || processor.getPresetName() != lastPresetName)
        updatePresetDisplay();
}

void TapeEditor::showPage (bool easy)
{
    shownPage = easy ? 0 : 1;

    if (easyPageShown != nullptr)
        easyPageShown->setVisible (easy);

    if (proPageShown != nullptr)
        proPageShown->setVisible (! easy);

    // Sets the switch's state directly and not through onChange, so following the processor does
    // not send a mode change back to it.
    if (modeSwitch.easy != easy)
    {
        modeSwitch.easy = easy;
        modeSwitch.repaint();
    }
}

// Fills the box from scratch. Programs get the ids 1 upwards, because 0 means no selection to a
// JUCE combo box, and user presets get firstUserPresetId plus their index. Since those ids point
// into userPresetFiles, the list must never be replaced without rebuilding the menu.
void TapeEditor::rebuildPresetMenu()
{
    userPresetFiles = getUserPresetFiles (processor.getProduct());
    // A notification here would call updatePresetDisplay through onChange while the menu is still
    // empty.
    presetBox.clear (juce::dontSendNotification);

    presetBox.addSectionHeading ("Easy");
    bool proHeadingAdded = false;

    for (int i = 0; i < processor.getNumPrograms(); ++i)
    {
        auto name = processor.getProgramName (i);

        if (name.startsWith ("Pro: "))
        {
            // The heading goes in before the first program with the prefix. Programs therefore
            // have to be ordered with the Pro ones last, or an Easy one would end up under the
            // wrong heading.
            if (! proHeadingAdded)
            {
                presetBox.addSectionHeading ("Pro");
                proHeadingAdded = true;
            }

            // Drops the five characters of the prefix, which the heading already says: "Pro: Dust"
            // becomes "Dust".
            name = name.substring (5);
        }

        presetBox.addItem (name, i + 1);
    }

    presetBox.addSectionHeading ("My Presets");

    if (userPresetFiles.isEmpty())
    {
        // A disabled entry keeps the section from looking broken when it is empty, and it can't be
        // chosen.
        presetBox.addItem ("(none yet)", noUserPresetsId);
        presetBox.setItemEnabled (noUserPresetsId, false);
    }
    else
    {
        for (int i = 0; i < userPresetFiles.size(); ++i)
            presetBox.addItem (userPresetFiles.getReference (i).getFileNameWithoutExtension(), firstUserPresetId + i);
    }

    presetBox.addSeparator();
    presetBox.addItem (juce::String::fromUTF8 ("Save preset\xe2\x80\xa6"), savePresetId);

    const bool userPresetLoaded = processor.isUserPresetLoaded();
    presetBox.addItem (deleteItemText (userPresetLoaded, processor.getPresetName()), deletePresetId);
    presetBox.setItemEnabled (deletePresetId, userPresetLoaded);
    presetBox.addItem ("Show preset folder", showPresetFolderId);

    lastProgram = -2;
    updatePresetDisplay();
}

// Makes the box show the sound the processor holds, and records program and name so that the timer
// only calls again when one of them changes.
void TapeEditor::updatePresetDisplay()
{
    lastProgram = processor.getCurrentProgram();
    lastPresetName = processor.getPresetName();
    const bool userPresetLoaded = processor.isUserPresetLoaded();

    // An id of 0 leaves nothing selected, and the box then shows the text set below. That covers
    // altered or random sounds, and a loaded user preset whose file is no longer in the list.
    int id = 0;

    if (lastProgram >= 0)
    {
        id = lastProgram + 1;
    }
    else if (userPresetLoaded)
    {
        for (int i = 0; i < userPresetFiles.size(); ++i)
            if (userPresetFiles.getReference (i).getFileNameWithoutExtension() == lastPresetName)
                id = firstUserPresetId + i;
    }

    presetBox.setTextWhenNothingSelected (lastPresetName.isNotEmpty() ? lastPresetName : juce::String ("(custom)"));
    // Has to stay silent: onChange calls this very method, so a notification would make it call
    // itself.
    presetBox.setSelectedId (juce::jmax (id, 0), juce::dontSendNotification);

    if (auto* menu = presetBox.getRootMenu())
        setDeleteItem (*menu, userPresetLoaded, lastPresetName);
}

void TapeEditor::presetMenuItemChosen()
{
    presetMenuItemChosen (presetBox.getSelectedId());
}

// Sorts the id by range: programs first, then user presets, and what remains is an action. As the
// programs are tested first, the action ids have to lie above the number of programs, and they
// must also stay clear of the ids in use for user presets.
void TapeEditor::presetMenuItemChosen (int id)
{
    if (id <= 0)
        return;

    if (id <= processor.getNumPrograms())
    {
        processor.setCurrentProgram (id - 1);
        // Tells the host that the program changed, so its own display can follow.
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
        rebuildPresetMenu();
        return;
    }

    if (id >= firstUserPresetId && id - firstUserPresetId < userPresetFiles.size())
    {
        if (! processor.loadPresetFile (userPresetFiles[id - firstUserPresetId]))
            presetDialog.showInfo ("PRESET", "This preset could not be loaded.");

        rebuildPresetMenu();
        return;
    }

    // An action: the box goes back to showing the current sound.
    updatePresetDisplay();

    if (id == savePresetId)
    {
        showSavePresetDialog();
    }
    else if (id == deletePresetId)
    {
        // Asks again, as the sound may have changed since the menu entry was enabled.
        if (! processor.isUserPresetLoaded())
            return;

        const auto folder = getUserPresetFolder (processor.getProduct());

        if (folder == juce::File())
            return;

        const auto name = processor.getPresetName();
        // The file is fixed now and copied into the callback, so confirming deletes the preset
        // named in the question even if another sound is loaded while the dialog is open.
        const auto file = folder.getChildFile (name + processor.getProduct().presetExtension);
        presetDialog.showMessage ("DELETE PRESET", "Delete " + quoted (name) + "?\nThe current sound stays as it is.", "Delete",
                                  [safeThis = juce::Component::SafePointer<TapeEditor> (this), file]
                                  {
                                      if (safeThis == nullptr)
                                          return;

                                      if (! safeThis->processor.deleteUserPreset (file))
                                          safeThis->presetDialog.showInfo ("DELETE PRESET", "The preset could not be deleted.");

                                      safeThis->rebuildPresetMenu();
                                  });
    }
    else if (id == showPresetFolderId)
    {
        const auto folder = getUserPresetFolder (processor.getProduct());

        // No app-data folder means there is nowhere to show, never a folder relative to the host.
        if (folder == juce::File())
            return;

        // Also succeeds when the folder exists, so the entry works before the first preset has
        // been saved.
        if (folder.createDirectory())
            tolvane::platform::openWithDefaultApplication (folder);
    }
}

// Treats programs and user presets as one ring, programs first, and moves by delta. The files are
// read anew, so the step never lands on a preset deleted in the meantime and reaches new ones.
void TapeEditor::stepPreset (int delta)
{
    userPresetFiles = getUserPresetFiles (processor.getProduct());
    const auto numPrograms = processor.getNumPrograms();
    const auto total = numPrograms + userPresetFiles.size();

    if (total == 0)
        return;

    auto current = processor.getCurrentProgram();

    if (current < 0 && processor.isUserPresetLoaded())
    {
        const auto name = processor.getPresetName();

        for (int i = 0; i < userPresetFiles.size(); ++i)
            if (userPresetFiles.getReference (i).getFileNameWithoutExtension() == name)
                current = numPrograms + i;
    }

    int target = 0;

    if (current >= 0)
        target = (current + total + delta) % total;
    else
        target = delta <= 0 ? total - 1 : 0;

    if (target < numPrograms)
    {
        processor.setCurrentProgram (target);
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
    }
    else if (! processor.loadPresetFile (userPresetFiles[target - numPrograms]))
    {
        presetDialog.showInfo ("PRESET", "This preset could not be loaded.");
    }

    rebuildPresetMenu();
}

void TapeEditor::randomise()
{
    juce::Random random;
    random.setSeedRandomly();
    processor.randomiseSound (random);
    // The list of files is unchanged, so refreshing the display is enough.
    updatePresetDisplay();
}

void TapeEditor::showSavePresetDialog()
{
    juce::StringArray names;

    for (const auto& file : userPresetFiles)
        names.add (file.getFileNameWithoutExtension());

    const auto name = processor.getPresetName();
    // Only a name that isn't a program's is offered again, so saving over one's own preset is
    // quick while a factory sound starts with an empty field. The random sound's name is left out
    // because savePresetNamed turns it down.
    const auto initial = processor.getCurrentProgram() < 0 && name.isNotEmpty() && name != randomSoundName ? name : juce::String();

    presetDialog.showSave (initial, names,
                           [safeThis = juce::Component::SafePointer<TapeEditor> (this)] (const juce::String& chosen)
                           {
                               if (safeThis != nullptr)
                                   safeThis->savePresetNamed (chosen);
                           });
}

void TapeEditor::savePresetNamed (const juce::String& name)
{
    // A preset of the random sound's name could never count as loaded: no tick, no delete, no stepping on.
    if (sanitisePresetName (name) == randomSoundName)
    {
        presetDialog.showInfo ("SAVE PRESET", quoted (randomSoundName) + " names the random sound. Please choose another name.");
        return;
    }

    // An empty file is how savePresetFile reports failure.
    if (processor.savePresetFile (name) == juce::File())
        presetDialog.showInfo ("SAVE PRESET",
                               "The preset could not be saved to\n" + getUserPresetFolder (processor.getProduct()).getFullPathName());

    rebuildPresetMenu();
}

void TapeEditor::showSettingsMenu()
{
    settingsMenu::show (*this, settingsButton, surface, uiScale, [this] { saveManual(); },
                        [this] (float scale) { setUiScale (scale, true); });
}

// Runs the same two actions as showSettingsMenu for a given menu result, so a change to one of
// these calls has to be made in the other as well.
void TapeEditor::settingsMenuItemChosen (int result)
{
    settingsMenu::dispatch (result, [this] { saveManual(); }, [this] (float scale) { setUiScale (scale, true); });
}

// Both the store and the window get the limited value, so an extreme scale is never remembered.
// The scale must be set before apply, since resized reads uiScale for the transform.
void TapeEditor::setUiScale (float scale, bool store)
{
    uiScale = windowScale::clamp (scale);

    if (store)
        windowScale::store (layout.productName, uiScale);

    windowScale::apply (*this, { layout.designWidth, layout.designHeight }, uiScale);
}

juce::File TapeEditor::manualExportFileFor (const juce::String& productName)
{
    // Built without any data, only to ask where the export would put its own copy.
    return tolvane::platform::ManualExport (nullptr, 0, manualFileName (productName)).privateCopy();
}

// Uses the first embedded resource whose original file name ends in .pdf, so a second PDF would be
// ignored. The two BinaryData arrays share their index. With no PDF at all the empty call below
// leads to the message for the user.
void TapeEditor::saveManual()
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (! juce::String (BinaryData::originalFilenames[i]).endsWithIgnoreCase (".pdf"))
            continue;

        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        saveManual (data, size);
        return;
    }

    saveManual (nullptr, 0);
}

void TapeEditor::saveManual (const void* data, int size)
{
    // The size is checked before the cast to size_t below, where a negative one would turn into a
    // huge length.
    if (data == nullptr || size <= 0)
    {
        presetDialog.showInfo ("MANUAL", "The manual is not included in this build.");
        return;
    }

    // Opened only from a folder no one else can write to and only once it holds exactly our bytes; else saved
    // where the user says, written whole before it is opened.
    const tolvane::platform::ManualExport manual (data, (size_t) size, manualFileName (layout.productName));
    manual.run (*this, manualChooser, [this] (const juce::File& start) { return makeManualChooser (start); });
}
