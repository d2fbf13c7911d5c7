// HoodPanel: the patch column's presets menu, dialogs, stepping, clipboard and short messages.

#include "plugins/brannix_morvel/editor/HoodPanel.h"

#include "plugins/brannix_morvel/processor/MorvelPresetFiles.h"
#include "plugins/brannix_morvel/processor/MorvelProcessor.h"
#include "shared/platform/DefaultApplication.h"
#include "shared/platform/Folders.h"
#include "shared/platform/ManualExport.h"
#include "shared/platform/PresetFiles.h"

namespace morvel::ui
{

namespace
{
constexpr int messageMilliseconds = 1200;
// Caps the user part of the presets menu, so its item ids run from 1000 to 1499 at most, however
// many files the folder holds.
constexpr int maxListedPresets = 500;
} // namespace

// Shows a short message in place of the button's label and puts the given label back after the
// delay. The caller passes the label to restore because the button's current text may itself be an
// earlier message.
void HoodPanel::flashButtonText (Button& button, const juce::String& message, const juce::String& restore)
{
    // Messages on presetsButton are counted rather than flagged because they can overlap. Two
    // failures 500 ms apart take the count to 2, and it returns to 0 only when the second delay
    // has run out.
    const bool onPresets = &button == &presetsButton;
    if (onPresets)
        ++presetsFlashes;
    button.setText (message);

    // The delayed call can outlive the panel and its buttons, so it holds weak references to both
    // and tests each one before use.
    juce::Component::SafePointer<Button> safeButton (&button);
    juce::WeakReference<HoodPanel> safePanel (this);
    juce::Timer::callAfterDelay (messageMilliseconds, [safeButton, safePanel, restore, onPresets]
    {
        if (onPresets && safePanel != nullptr)
            --safePanel->presetsFlashes;
        if (safeButton != nullptr)
            safeButton->setText (restore);
    });
}

void HoodPanel::stepPresetBy (int step)
{
    // The preset files are listed again on every step, so files added or removed since the last
    // step are taken into account.
    if (! processor.stepPreset (step, listPresetFiles()))
        flashButtonText (presetsButton, "could not load", "presets");
    refresh();
}

// The item ids are a contract with handlePresetMenuResult: 1 to 3 are actions, 100 to 110 are the
// factory programs, and 1000 upwards are indices into files. Changing a range or the program count
// here means changing it there too.
juce::PopupMenu HoodPanel::buildPresetMenu (const juce::Array<juce::File>& files) const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addSectionHeader ("Factory");
    for (int i = 0; i < 11; ++i)
        menu.addItem (100 + i, processor.getProgramName (i));
    menu.addSectionHeader ("Yours");
    // This entry is disabled, so its id 99 can't be chosen and needs no handling.
    if (files.isEmpty())
        menu.addItem (99, "nothing saved yet", false);
    for (int i = 0; i < std::min (files.size(), maxListedPresets); ++i)
        menu.addItem (1000 + i, tolvane::platform::presetNameFromFile (files[i]));
    menu.addSeparator();
    menu.addItem (1, juce::String::fromUTF8 ("Save as\xe2\x80\xa6"));
    menu.addItem (2, juce::String::fromUTF8 ("Open file\xe2\x80\xa6"));
    menu.addItem (3, "Show the preset folder");
    return menu;
}

void HoodPanel::showPresetMenu()
{
    // The callback captures this same list by value. An id such as 1004 therefore still means
    // files[4] of the menu that was shown, even if the folder changes while the menu is open.
    const auto files = listPresetFiles();
    juce::WeakReference<HoodPanel> safe (this);
    buildPresetMenu (files).showMenuAsync (
        juce::PopupMenu::Options().withParentComponent (getTopLevelComponent()).withTargetComponent (&presetsButton),
        [safe, files] (int r)
        {
            if (safe != nullptr)
                safe->handlePresetMenuResult (r, files);
        });
}

// The chooser is kept in a member because the dialog runs asynchronously and must outlive this
// call. The member function passed as finish receives the chosen file later.
void HoodPanel::launchDialog (std::unique_ptr<juce::FileChooser> chooser, int flags, void (HoodPanel::*finish) (const juce::File&))
{
    // A new dialog replaces the one before; the dialog's end finds its panel through a weak reference.
    fileChooser = std::move (chooser);
    juce::WeakReference<HoodPanel> safe (this);
    tolvane::platform::launchChooser (*fileChooser, flags, [safe, finish] (const juce::File& chosen)
    {
        if (safe != nullptr)
            (safe.get()->*finish) (chosen);
    });
}

void HoodPanel::handlePresetMenuResult (int r, const juce::Array<juce::File>& files)
{
    // JUCE reports 0 when a menu is dismissed without a choice.
    if (r < 1)
        return;

    const auto folder = presetFolderAfterMigration();
    const juce::String pattern = "*" + presetExtension;
    if (r >= 100 && r <= 110)
    {
        processor.selectProgram (r - 100);
    }
    else if (r >= 1000)
    {
        // The index is checked first, so an id past the end of the list is ignored without a
        // message; only a failed load flashes one.
        if (r - 1000 < files.size() && ! processor.loadPresetFile (files[r - 1000]))
            flashButtonText (presetsButton, "could not load", "presets");
    }
    else if (r == 2)
    {
        launchDialog (tolvane::platform::makeSaveChooser ("Open a Morvel preset", folder, pattern),
                      juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, &HoodPanel::finishOpenFile);
    }
    else if (r == 3)
    {
        // Opened through the argument-list opener: a folder name never passes through a shell.
        if (folder != juce::File() && (folder.isDirectory() || folder.createDirectory()))
            tolvane::platform::openWithDefaultApplication (folder);
    }
    else if (r == 1)
    {
        // The folder is created before the dialog opens, so that the dialog has an existing place
        // to start in.
        if (folder != juce::File())
            folder.createDirectory();
        auto name = processor.getPresetName();
        if (name.isEmpty())
            name = "My Sound";
        // The starting place falls back in steps: the preset folder, then the documents folder,
        // then an empty File if neither is known.
        const auto base = folder != juce::File() ? folder : tolvane::platform::documentsFolder();
        const auto start = base != juce::File() ? base.getChildFile (name + presetExtension) : juce::File();
        launchDialog (tolvane::platform::makeSaveChooser ("Save the sound as a preset", start, pattern),
                      juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                          | juce::FileBrowserComponent::warnAboutOverwriting,
                      &HoodPanel::finishSaveAs);
    }
    // The dialogs are still open at this point, so this shows only the results of choices that
    // finish at once, such as a factory program.
    refresh();
}

// An empty File means that nothing was chosen, and nothing is written.
void HoodPanel::finishSaveAs (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;
    // The extension is compared without regard to case, so a file already carrying it keeps its
    // spelling. Any other extension is replaced, and a missing one is added.
    const auto file = chosen.getFileExtension().equalsIgnoreCase (presetExtension) ? chosen
                                                                                   : chosen.withFileExtension (presetExtension);
    if (! processor.savePresetFile (file))
        flashButtonText (presetsButton, "could not save", "presets");
}

// No refresh is needed after a successful load, because the panel's timer picks up the new rack.
void HoodPanel::finishOpenFile (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;
    if (! processor.loadPresetFile (chosen))
        flashButtonText (presetsButton, "no Morvel preset", "presets");
}

void HoodPanel::copyToClipboard()
{
    juce::SystemClipboard::copyTextToClipboard (MorvelProcessor::rackToPatchText (processor.getRack()));
    flashButtonText (copyButton, "copied", "copy");
}

void HoodPanel::pasteFromClipboard()
{
    pasteText (juce::SystemClipboard::getTextFromClipboard());
}

// Takes the text as an argument, so a patch can be applied without going through the system
// clipboard. Text the processor refuses leads only to the short message.
void HoodPanel::pasteText (const juce::String& text)
{
    if (processor.pastePatch (text))
        refresh();
    else
        flashButtonText (pasteButton, "no patch", "paste");
}

} // namespace morvel::ui
