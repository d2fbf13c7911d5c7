/*
 * Runs the preset row: a box with a popup menu, two arrows and a save button, working on the
 * processor's current sound. The menu's item ids carry the meaning: from 1 they are a factory
 * index plus one, copyId and pasteId are commands, and from firstUserId they index userFiles, so
 * ids and userFiles must come from the same rebuild. A choice goes through handleMenuResult and an
 * arrow through stepPreset; both load through loadPreset and then rebuild, so the box shows the
 * processor's name again.
 */
#include "plugins/quenbry/editor/PresetBar.h"

#include "plugins/quenbry/editor/Tips.h"
#include "plugins/quenbry/presets/QuenbryPresets.h"
#include "plugins/quenbry/processor/QuenbryProcessor.h"
#include "shared/platform/ManualExport.h"
#include "shared/platform/PresetFiles.h"

namespace qnby::ui
{
namespace
{
constexpr auto extension = ".quenbry";

// Marks every item with the selected id, and every submenu that holds it.
bool tickSelected (juce::PopupMenu& menu, int selected)
{
    bool holdsSelected = false;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        if (item.subMenu != nullptr)
            item.isTicked = tickSelected (*item.subMenu, selected);
        else if (item.itemID != 0)
            item.isTicked = item.itemID == selected;
        holdsSelected = holdsSelected || item.isTicked;
    }
    return holdsSelected;
}

struct MenuEntry
{
    int id;
    juce::String text;
};

// The true makes the iterator enter the submenus, which gives one flat list in menu order;
// separators and submenu headings have the id 0 and drop out.
juce::Array<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    juce::Array<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (const auto& item = it.getItem(); item.itemID != 0)
            entries.add ({ item.itemID, item.text });
    return entries;
}
} // namespace

PresetComboBox::PresetComboBox() = default;

juce::PopupMenu PresetComboBox::makePopupMenu()
{
    // The ticks go into a copy, so the box's own menu stays as it was built.
    auto menu = *getRootMenu();
    tickSelected (menu, getSelectedId());
    return menu;
}

juce::PopupMenu::Options PresetComboBox::makePopupOptions()
{
    return juce::PopupMenu::Options()
        .withTargetComponent (this)
        .withParentComponent (getTopLevelComponent())
        .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::upwards)
        .withMinimumWidth (getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight (24);
}

void PresetComboBox::showPopup()
{
    theme::useLookOf (this);
    if (auto* look = dynamic_cast<theme::MenuLook*> (&getLookAndFeel()))
        look->refreshColours();
    // PresetBar rebuilds the menu here, so this has to run before makePopupMenu copies the root
    // menu; otherwise the popup would show the older list of files.
    if (onBeforePopup)
        onBeforePopup();

    auto menu = makePopupMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    // The answer comes later, possibly after the editor has closed; the SafePointer is then null
    // and the answer is dropped.
    menu.showMenuAsync (makePopupOptions(), [safeThis = juce::Component::SafePointer<PresetComboBox> (this)] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->handlePopupResult (result);
                        });
}

PresetBar::PresetBar (QuenbryProcessor& p)
    : processor (p), previous ("<", [this] { stepPreset (-1); }), next (">", [this] { stepPreset (1); }),
      save ("save", [this] { savePreset(); })
{
    for (auto* c : { static_cast<juce::Component*> (this), static_cast<juce::Component*> (&box) })
    {
        c->setWantsKeyboardFocus (false);
        c->setMouseClickGrabsKeyboardFocus (false);
    }
    box.setLookAndFeel (&menuLook);
    box.setColour (juce::ComboBox::textColourId, theme::colour (4));
    box.onBeforePopup = [this] { rebuildPresetMenu(); };
    box.onChange = [this] { handleMenuResult (box.getSelectedId()); };

    addAndMakeVisible (previous);
    addAndMakeVisible (box);
    addAndMakeVisible (next);
    addAndMakeVisible (save);
    tips::attachTip (previous, "presetPrev");
    tips::attachTip (next, "presetNext");
    tips::attachTip (box, "presetBox");
    tips::attachTip (save, "presetSave");

    rebuildPresetMenu();
}

// Detaches the look before the members are destroyed, so that the box no longer refers to menuLook
// when it goes.
PresetBar::~PresetBar() { box.setLookAndFeel (nullptr); }

void PresetBar::resized()
{
    previous.setBounds (0, 0, 28, 28);
    box.setBounds (34, 0, 150, 28);
    next.setBounds (190, 0, 28, 28);
    save.setBounds (226, 0, getWidth() - 226, 28);
}

void PresetBar::rebuildPresetMenu()
{
    userFiles = qnby::presets::listUserPresetFiles();
    // Each update of the box in this method suppresses the notification: onChange leads to
    // handleMenuResult, which loads a preset and rebuilds again, so a rebuild that notified would
    // call itself.
    box.clear (juce::dontSendNotification);
    auto& root = *box.getRootMenu();

    const auto& factory = qnby::presets::getFactoryPresets();
    // Presets without a mood stand at the top level. The id is the index plus one because JUCE
    // keeps 0 for "nothing chosen": index 4 becomes id 5, and loadPreset hands 4 back to
    // selectProgram.
    for (size_t i = 0; i < factory.size(); ++i)
        if (factory[i].mood.isEmpty() && factory[i].name.isNotEmpty())
            root.addItem ((int) i + 1, factory[i].name);

    root.addSeparator();
    for (const auto& mood : qnby::presets::getPresetMoods())
    {
        juce::PopupMenu moodMenu;
        for (const auto& category : qnby::presets::getPresetCategories())
            for (size_t i = 0; i < factory.size(); ++i)
                if (factory[i].mood == mood && factory[i].category == category)
                    moodMenu.addItem ((int) i + 1, factory[i].name);
        root.addSubMenu (mood.substring (0, 1).toUpperCase() + mood.substring (1), moodMenu);
    }

    if (! userFiles.isEmpty())
    {
        root.addSeparator();
        // A file whose name comes out empty is left out, yet its index still counts, so ids stay
        // in step with userFiles: with the second of three skipped, the ids are 1000 and 1002.
        for (int i = 0; i < userFiles.size(); ++i)
            if (const auto name = tolvane::platform::presetNameFromFile (userFiles[i]); name.isNotEmpty())
                root.addItem (firstUserId + i, name);
    }

    root.addSeparator();
    root.addItem (copyId, "Copy the sound");
    root.addItem (pasteId, "Paste the sound");

    const auto current = processor.getCurrentPresetName();
    shownPresetName = current;
    for (const auto& entry : entriesOf (root))
    {
        if (entry.text == current)
        {
            box.setSelectedId (entry.id, juce::dontSendNotification);
            return;
        }
    }
    // No entry has the current name, so the box shows it as bare text and no item counts as
    // selected.
    box.setText (current, juce::dontSendNotification);
}

void PresetBar::refresh()
{
    if (processor.getCurrentPresetName() != shownPresetName)
        rebuildPresetMenu();
}

void PresetBar::stepPreset (int direction)
{
    rebuildPresetMenu();

    juce::Array<int> ids;
    int position = -1;
    const auto current = processor.getCurrentPresetName();
    for (const auto& entry : entriesOf (*box.getRootMenu()))
    {
        if (entry.id == copyId || entry.id == pasteId)
            continue;
        // Taken before the add below, ids.size() is the place this entry is about to get, with
        // copy and paste left out.
        if (entry.text == current)
            position = ids.size();
        ids.add (entry.id);
    }

    if (ids.isEmpty())
        return;
    // From a sound the menu does not list (a pasted one) either arrow starts at the first item.
    const auto step = tolvane::platform::stepThroughPresets (ids.size(), position, position < 0 ? 1 : direction,
                                                             [this, &ids] (int place) { return loadPreset (ids[place]); });
    // loadPreset reports failure only by its result, so one press of an arrow gives at most one
    // message.
    if (! step.unreadable.isEmpty())
        say ("This preset could not be loaded.");
    rebuildPresetMenu();
}

// Callers must sort out copyId and pasteId first: both lie below firstUserId and would be taken
// here for the factory indices 899 and 900.
bool PresetBar::loadPreset (int id)
{
    if (id >= 1 && id < firstUserId)
    {
        processor.selectProgram (id - 1);
        return true;
    }
    // A file cut short or spoilt since the menu listed it: the sound and the name stay.
    const auto index = id - firstUserId;
    return index >= 0 && index < userFiles.size() && processor.loadPresetFile (userFiles[index]);
}

void PresetBar::handleMenuResult (int id)
{
    if (id == copyId)
    {
        juce::SystemClipboard::copyTextToClipboard (processor.getSoundAsText());
    }
    else if (id == pasteId)
    {
        // The sound and the name stay; without a word the paste would seem ignored.
        if (! processor.pasteSound (juce::SystemClipboard::getTextFromClipboard()))
            say ("The clipboard holds no Quenbry preset.");
    }
    else if (id >= 1 && ! loadPreset (id) && id >= firstUserId && id - firstUserId < userFiles.size())
    {
        say ("This preset could not be loaded.");
    }
    // Needed after copy and paste too: their item would otherwise stay selected in the box as if
    // it were a preset.
    rebuildPresetMenu();
}

void PresetBar::savePreset()
{
    const auto folder = qnby::presets::getUserPresetFolder();
    if (folder == juce::File() || ! folder.createDirectory())
    {
        showSaveFailure();
        return;
    }

    // The chooser is kept in a member because the dialog is still open when this method returns; a
    // local one would be destroyed and take the dialog with it.
    saveChooser = tolvane::platform::makeSaveChooser ("Save the sound as a preset",
                                                      folder.getChildFile (processor.getCurrentPresetName() + extension),
                                                      juce::String ("*") + extension);
    tolvane::platform::launchChooser (*saveChooser, tolvane::platform::manualChooserFlags,
                                      [safeThis = juce::Component::SafePointer<PresetBar> (this)] (const juce::File& chosen)
                                      {
                                          if (safeThis != nullptr)
                                              safeThis->saveChosenFile (chosen);
                                      });
}

void PresetBar::saveChosenFile (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;

    // "my.take" keeps its dot: the extension is added, never swapped in.
    const auto target = chosen.hasFileExtension (extension) ? chosen : chosen.getSiblingFile (chosen.getFileName() + extension);
    if (! processor.savePresetFile (target))
        showSaveFailure();
    rebuildPresetMenu();
}

void PresetBar::showSaveFailure()
{
    // Silence would leave the user believing the sound was kept.
    say ("The preset could not be saved.");
}

void PresetBar::say (const juce::String& text)
{
    // Stored before the test of onMessage, so getLastMessage gives the text even when no window
    // shows it.
    lastMessage = text;
    if (onMessage)
        onMessage ("Quenbry", lastMessage);
}
} // namespace qnby::ui
