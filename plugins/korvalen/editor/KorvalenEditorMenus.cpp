/*
 * Builds the window's popup menus, carries out what is chosen in them, and runs the save dialog
 * and the manual export. Menu content comes from a make function, a show function opens it through
 * launchMenu, and a handle function acts on the chosen id, so the id numbers must agree between
 * make and handle. Menus and dialogs answer later, when the editor may already be gone, so their
 * callbacks hold a SafePointer and test it. Choices that load a preset or set a parameter run
 * inside an UndoStep, which is closed before refresh() brings the window up to date.
 */
#include "KorvalenEditor.h"

#include "plugins/korvalen/engine/morph/ChainOrder.h"
#include "plugins/korvalen/presets/FactoryPresets.h"
#include "plugins/korvalen/processor/ParameterText.h"

#include "shared/platform/DefaultApplication.h"
#include "shared/platform/ManualExport.h"

#include <BinaryData.h>

namespace
{
namespace presets = krvn::presets;

// These ids lie between the factory presets, which count up from 1, and the user presets, which
// count up from firstUserPresetId. handlePresetMenuResult tests the factory range first, so a
// factory list of 2000 or more would swallow them.
constexpr int savePresetId = 2000, showPresetFolderId = 2001, saveMorphPresetId = 2002;
constexpr const char* presetExtension = ".krvnpreset";

// The literals spell their arrow and ellipsis as UTF-8 bytes, which have to be decoded explicitly
// to become one character each.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// The raw value is in the parameter's own units, not 0 to 1, so rounding gives the index of a
// choice. An id the processor does not know reads as 0.
int roundedValue (const KorvalenProcessor& processor, const char* id)
{
    const auto* value = processor.parameters.getRawParameterValue (id);
    return value != nullptr ? juce::roundToInt (value->load()) : 0;
}

float rawValueOf (const KorvalenProcessor& processor, const char* id)
{
    const auto* value = processor.parameters.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

using SafeEditor = juce::Component::SafePointer<KorvalenEditor>;
} // namespace

// A menu takes no look from the component it opens in, and only a menu inside the scaled surface grows
// with the window: every menu of the window opens here so that none misses either.
void KorvalenEditor::launchMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                                 std::function<void (int)> onResult)
{
    // Set before the test hook is looked at, so a test receives the menu with the same look as one
    // that is shown.
    menu.setLookAndFeel (&look);
    if (menuLauncherForTesting)
    {
        menuLauncherForTesting (menu, std::move (onResult));
        return;
    }
    // The parent is set here again, so it is the surface whatever the caller's options said. A
    // menu closed without a choice reports 0, which no handler takes as a choice.
    menu.showMenuAsync (options.withParentComponent (&surface), std::move (onResult));
}

void KorvalenEditor::showMessage (const juce::String& text)
{
    message.showMessage ("Preset", text);
}

//==============================================================================
juce::PopupMenu KorvalenEditor::makePresetMenu (const juce::StringArray& userNames) const
{
    auto& manager = processor.presetManager;
    const auto current = manager.getPresetName();
    // A user preset can carry the same name as a factory one. If a user preset of the current name
    // exists, the tick goes to the user list and the factory entry stays unticked.
    const bool currentIsUsers = manager.userPresetExists (current);
    const int numFactory = presets::getNumFactoryPresets();
    const auto factoryTicked = [&] (int index) { return ! currentIsUsers && current == presets::getFactoryPresetName (index); };

    juce::PopupMenu menu;
    menu.addSectionHeader ("Factory");
    for (const auto& category : presets::getFactoryCategories())
    {
        juce::PopupMenu sub;
        bool anyTicked = false, morphHeader = false;
        // The whole factory list is walked twice, first for single sounds and then for morphs, so
        // both groups keep the factory order and the morph header falls between them.
        for (const bool morphs : { false, true })
        {
            for (int i = 0; i < numFactory; ++i)
            {
                if (presets::getFactoryPresetCategory (i) != category || presets::isFactoryMorph (i) != morphs)
                    continue;
                // Added with the first morph found, so a category without morphs gets no empty
                // heading.
                if (morphs && ! morphHeader)
                {
                    sub.addSectionHeader (utf8 ("Morph (A \xe2\x86\x92 B)"));
                    morphHeader = true;
                }
                const bool ticked = factoryTicked (i);
                anyTicked = anyTicked || ticked;
                // Ids are the index plus one because 0 means that nothing was chosen: preset 0 has
                // id 1, and the handler subtracts one again.
                sub.addItem (i + 1, presets::getFactoryPresetName (i), true, ticked);
            }
        }
        // Ticking the category as well shows where the current preset is before the submenu is
        // opened.
        menu.addSubMenu (category, sub, true, nullptr, anyTicked);
    }

    // Presets with an empty category go straight into the main menu, with the same ids they would
    // have in a submenu.
    for (int i = 0; i < numFactory; ++i)
        if (presets::getFactoryPresetCategory (i).isEmpty())
            menu.addItem (i + 1, presets::getFactoryPresetName (i), true, factoryTicked (i));

    // The id carries only the position in userNames: the third name gets 10002. The handler
    // therefore needs this very list to turn an id back into a name.
    if (! userNames.isEmpty())
    {
        menu.addSectionHeader ("My presets");
        for (int i = 0; i < userNames.size(); ++i)
            menu.addItem (firstUserPresetId + i, userNames[i], true, currentIsUsers && current == userNames[i]);
    }

    menu.addSeparator();
    menu.addItem (savePresetId, utf8 ("Save preset\xe2\x80\xa6"));
    menu.addItem (saveMorphPresetId, utf8 ("Save morph preset (A and B)\xe2\x80\xa6"));
    menu.addItem (showPresetFolderId, "Show preset folder");
    return menu;
}

void KorvalenEditor::showPresetMenu()
{
    // Read once, then copied into the callback. A preset saved or deleted while the menu is open
    // cannot change which name an id stands for.
    const auto userNames = processor.presetManager.getUserPresetNames();
    const auto options = juce::PopupMenu::Options()
                             .withParentComponent (&surface)
                             .withTargetComponent (&presetStrip)
                             .withMinimumWidth (presetStrip.getWidth());
    launchMenu (makePresetMenu (userNames), options, [safe = SafeEditor (this), userNames] (int id) {
        if (safe != nullptr)
            safe->handlePresetMenuResult (id, userNames);
    });
}

void KorvalenEditor::handlePresetMenuResult (int id, const juce::StringArray& userNames)
{
    auto& manager = processor.presetManager;
    // With 40 factory presets, for example, ids 1 to 40 give indices 0 to 39. An id outside the
    // ranges tested below changes nothing.
    if (id >= 1 && id <= presets::getNumFactoryPresets())
    {
        const int index = id - 1;
        // The index is captured by value because runPresetAction may keep the action until a
        // question has been answered, long after this call has returned.
        runPresetAction (presets::isFactoryMorph (index), [this, index] { processor.presetManager.loadFactoryPreset (index); });
    }
    else if (id >= firstUserPresetId && id < firstUserPresetId + userNames.size())
    {
        const auto name = userNames[id - firstUserPresetId];
        runPresetAction (manager.isUserMorphPreset (name), [this, name] {
            // A preset that fails to load is reported from inside the action, so the undo step
            // around it is closed in either case.
            if (! processor.presetManager.loadUserPreset (name))
                showMessage ("This preset could not be loaded.");
        });
    }
    else if (id == savePresetId || id == saveMorphPresetId)
    {
        showSavePresetDialog (id == saveMorphPresetId);
    }
    else if (id == showPresetFolderId)
    {
        showPresetFolder();
    }
}

// Runs the action at once unless a morph preset would replace an unsaved pair. In that case it
// only opens a question and returns, so callers must not expect the preset to be loaded when this
// comes back.
void KorvalenEditor::runPresetAction (bool loadsMorph, std::function<void()> action)
{
    if (loadsMorph && processor.presetManager.hasUnsavedMorph())
    {
        juce::PopupMenu ask;
        ask.addSectionHeader ("A morph preset replaces sound A and sound B");
        ask.addItem (1, "Replace both sounds");
        ask.addItem (2, "Cancel");
        const auto options = juce::PopupMenu::Options()
                                 .withParentComponent (&surface)
                                 .withTargetComponent (&presetStrip)
                                 .withMinimumWidth (presetStrip.getWidth());
        launchMenu (ask, options, [safe = SafeEditor (this), action = std::move (action)] (int id) {
            // Only "Replace both sounds" goes on. Cancel and a dismissed menu both drop the
            // action. The second call passes false for loadsMorph, which skips the question that
            // has just been answered.
            if (id == 1 && safe != nullptr)
                safe->runPresetAction (false, action);
        });
        return;
    }

    {
        // The inner braces end the step before refresh() runs. The step also closes a gesture that
        // was still open, so the action does not get mixed into an earlier entry.
        const UndoStep step (&processor);
        action();
    }
    refresh();
}

void KorvalenEditor::showPresetFolder()
{
    const auto folder = processor.presetManager.getPresetFolder();
    // An empty File means there is no folder to show, and the call ends without a message.
    if (folder == juce::File())
        return;
    // The folder may not exist before the first preset is saved. It is tested again below because
    // creating it can fail.
    if (! folder.isDirectory())
        folder.createDirectory();
    const auto sayItFailed = [this] { showMessage ("The preset folder could not be opened."); };
    if (! folder.isDirectory())
        sayItFailed();
    else
        tolvane::platform::openWithDefaultApplication (folder, *this, sayItFailed);
}

void KorvalenEditor::showSavePresetDialog (bool morphPreset)
{
    auto& manager = processor.presetManager;
    const auto folder = manager.getPresetFolder();
    // createDirectory also succeeds when the folder is already there, so this one test covers a
    // first save and later ones. It fails here, before a dialog opens, if there is nowhere to
    // save.
    if (folder == juce::File() || ! folder.createDirectory())
    {
        showMessage ("The preset could not be saved.");
        return;
    }

    // Characters that a file name cannot hold are removed from the suggestion, so a preset called
    // "Warm/Low" is offered as "WarmLow.krvnpreset" and not as a file in a subfolder.
    const auto start = folder.getChildFile (juce::File::createLegalFileName (manager.getPresetName()) + presetExtension);
    // The chooser is a member because it has to live until the asynchronous dialog has answered.
    // Assigning a new one destroys the one before it.
    fileChooser = tolvane::platform::makeSaveChooser (morphPreset ? "Save morph preset (sound A and sound B)" : "Save preset",
                                                      start, juce::String ("*") + presetExtension);
    tolvane::platform::launchChooser (*fileChooser,
                                      juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                          | juce::FileBrowserComponent::warnAboutOverwriting,
                                      [safe = SafeEditor (this), morphPreset] (const juce::File& chosen) {
                                          // An empty File stands for a cancelled dialog and saves
                                          // nothing.
                                          if (safe != nullptr && chosen != juce::File())
                                              safe->savePresetTo (chosen, morphPreset);
                                      });
}

// Saving opens no undo step, unlike loading. The window is refreshed after a failure too.
void KorvalenEditor::savePresetTo (const juce::File& file, bool morphPreset)
{
    auto& manager = processor.presetManager;
    const bool saved = morphPreset ? manager.saveMorphPreset (file) : manager.saveSoundPreset (file);
    if (! saved)
        showMessage ("The preset could not be saved.");
    refresh();
}

//==============================================================================
juce::PopupMenu KorvalenEditor::makeSlotMenu() const
{
    // The labels turn with the edited sound while the ids stay the same. The handler needs no
    // direction of its own, since the preset manager works from the current slot.
    const bool editingB = processor.presetManager.getSlot() == 1;
    juce::PopupMenu menu;
    menu.addItem (1, editingB ? "Copy B to A" : "Copy A to B");
    menu.addItem (2, editingB ? "Switch to A" : "Switch to B");
    return menu;
}

void KorvalenEditor::showSlotMenu()
{
    const auto options = juce::PopupMenu::Options().withParentComponent (&surface).withTargetComponent (&morphSlider);
    launchMenu (makeSlotMenu(), options, [safe = SafeEditor (this)] (int id) {
        if (safe != nullptr)
            safe->handleSlotMenuResult (id);
    });
}

void KorvalenEditor::handleSlotMenuResult (int id)
{
    auto& manager = processor.presetManager;
    if (id == 1 || id == 2)
    {
        const UndoStep step (&processor);
        if (id == 1)
        {
            manager.copySoundToOther();
        }
        else
        {
            // The slot changes first, so that getSlot() below returns the new one. Going from A to
            // B gives slot 1 and sends the morph to 1.0; read before the toggle, it would have
            // gone to the end of the sound being left.
            manager.toggleSlot();
            processor.setParameterValue ("morph", manager.getSlot() == 1 ? 1.0f : 0.0f);
        }
    }
    // A dismissed menu gets this far too, but it only repaints the slider and opens no undo step.
    morphSlider.repaint();
    if (id == 1 || id == 2)
        refresh();
}

//==============================================================================
KorvalenEditor::ModuleMenuState KorvalenEditor::readModuleMenuState (int module) const
{
    ModuleMenuState state;
    // The number is used to pick a row and a parameter id, so it is held to the eight modules
    // here, before anything relies on it.
    state.module = juce::jlimit (0, 7, module);
    state.wasOn = rawValueOf (processor, krvn::getModuleOnParameterId (state.module)) > 0.5f;
    // One parameter holds the whole chain order. Decoded, it lists the module at each position;
    // the loop turns that round to find the position of this module. If entry 5 holds module 3,
    // the state for module 3 gets position 5.
    const auto order = krvn::decodeOrder (roundedValue (processor, "order"));
    for (int p = 0; p < 8; ++p)
        if (order.modules[(size_t) p] == state.module)
            state.position = p;
    return state;
}

juce::PopupMenu KorvalenEditor::makeModuleMenu (const ModuleMenuState& state) const
{
    juce::PopupMenu menu;
    menu.addSectionHeader (chainList.getRow (state.module).getDisplayName());
    menu.addItem (1, state.wasOn ? "Switch off" : "Switch on");

    if (state.module == krvn::phaseModule)
    {
        const bool flanger = rawValueOf (processor, "phaseType") > 0.5f;
        menu.addSeparator();
        // These ids are the phaseType value plus 10, which the handler takes off again. The groups
        // below work the same way from 20 and 30.
        menu.addItem (10, "Phaser (six stages)", true, ! flanger);
        menu.addItem (11, "Flanger", true, flanger);
    }
    else if (state.module == krvn::filterModule)
    {
        const int rate = roundedValue (processor, "filterRate");
        menu.addSectionHeader ("Sweep (Move to the right)");
        // Ids 20 to 27 stand for filterRate 0 to 7, with the text taken from the parameter's own
        // formatter.
        for (int i = 0; i < 8; ++i)
            menu.addItem (20 + i, "Once in " + krvn::formatParameterValue ("filterRate", (float) i), true, rate == i);
    }
    else if (state.module == krvn::echoModule)
    {
        const int stereo = roundedValue (processor, "echoStereo");
        menu.addSeparator();
        for (int i = 0; i < 3; ++i)
            menu.addItem (30 + i, krvn::formatParameterValue ("echoStereo", (float) i), true, stereo == i);
    }

    menu.addSeparator();
    // Greyed out at the ends of the chain: position 0 has nothing to its left and position 7
    // nothing to its right.
    menu.addItem (40, "Move left in the chain", state.position > 0);
    menu.addItem (41, "Move right in the chain", state.position < 7);
    return menu;
}

void KorvalenEditor::showModuleMenu (int module)
{
    // One snapshot serves both the menu and its result, copied into the callback because this
    // function returns while the menu is still open.
    const auto state = readModuleMenuState (module);
    launchMenu (makeModuleMenu (state), juce::PopupMenu::Options().withParentComponent (&surface).withMousePosition(),
                [safe = SafeEditor (this), state] (int id) {
                    if (safe != nullptr)
                        safe->handleModuleMenuResult (state, id);
                });
}

void KorvalenEditor::handleModuleMenuResult (const ModuleMenuState& state, int id)
{
    // Refuses 0 and unknown ids before the UndoStep is made, so a dismissed menu does not touch
    // the undo history. It also lets the chain below test upper limits only: 23 passes the first
    // two tests, meets id <= 27 and sets filterRate to 3.
    const bool known = id == 1 || (id >= 10 && id <= 11) || (id >= 20 && id <= 27) || (id >= 30 && id <= 32)
                       || id == 40 || id == 41;
    if (! known)
        return;

    {
        const UndoStep step (&processor);
        if (id == 1)
        {
            // Uses the snapshot and not the present value, so "Switch off" switches off even if
            // the module was changed while the menu was open.
            processor.setParameterValue (krvn::getModuleOnParameterId (state.module), state.wasOn ? 0.0f : 1.0f);
        }
        else if (id <= 11)
        {
            processor.setParameterValue ("phaseType", (float) (id - 10));
        }
        else if (id <= 27)
        {
            processor.setParameterValue ("filterRate", (float) (id - 20));
        }
        else if (id <= 32)
        {
            processor.setParameterValue ("echoStereo", (float) (id - 30));
        }
        else
        {
            // The order may have changed while the menu was open: move the module from where it is now.
            auto order = krvn::decodeOrder (roundedValue (processor, "order"));
            const auto found = std::find (order.modules.begin(), order.modules.end(), state.module);
            const int position = (int) (found - order.modules.begin());
            // From position 3, id 40 swaps with position 2 and id 41 with position 4. If the
            // module has meanwhile reached an end of the chain, the neighbour falls outside 0 to 7
            // and nothing is set.
            const int neighbour = id == 40 ? position - 1 : position + 1;
            if (neighbour >= 0 && neighbour < 8)
            {
                std::swap (order.modules[(size_t) position], order.modules[(size_t) neighbour]);
                processor.setParameterValue ("order", (float) krvn::encodeOrder (order));
            }
        }
    }
    refresh();
}

//==============================================================================
juce::PopupMenu KorvalenEditor::makeAccidentsMenu() const
{
    const int slot = processor.presetManager.getSlot();
    // The memories are kept for each sound, so these items describe the sound being edited. While
    // a memory is valid, its item offers the earlier state instead of the reset.
    const auto& orderMemory = getChainReset (slot, orderReset);
    const auto& allOnMemory = getChainReset (slot, allOnReset);
    const auto& allOffMemory = getChainReset (slot, allOffReset);
    const int accidents = roundedValue (processor, "accidents");

    juce::PopupMenu menu;
    menu.addItem (60, "Undo", ! processor.undoStack.empty());
    menu.addItem (61, "Redo", ! processor.redoStack.empty());
    menu.addSectionHeader ("Accidents");
    menu.addItem (10, "Never", true, accidents == 0);
    menu.addItem (11, "Rare (with Kaputt)", true, accidents == 1);
    menu.addItem (12, "Often (with Kaputt)", true, accidents == 2);
    menu.addSeparator();
    // Enabled only if it would do something: either there is an earlier order to return to, or the
    // present order differs from the default. The two items below follow the same rule for the
    // module switches.
    menu.addItem (20, orderMemory.valid ? "Chain as before" : "Chain in the usual order",
                  orderMemory.valid || roundedValue (processor, "order") != krvn::getDefaultOrderIndex());
    menu.addItem (21, allOnMemory.valid ? "All modules as before" : "All modules on", allOnMemory.valid || ! allModulesAre (true));
    menu.addItem (22, allOffMemory.valid ? "All modules as before" : "All modules off", allOffMemory.valid || ! allModulesAre (false));
    return menu;
}

void KorvalenEditor::showAccidentsMenu()
{
    launchMenu (makeAccidentsMenu(), juce::PopupMenu::Options().withParentComponent (&surface).withMousePosition(),
                [safe = SafeEditor (this)] (int id) {
                    if (safe != nullptr)
                        safe->handleAccidentsMenuResult (id);
                });
}

void KorvalenEditor::handleAccidentsMenuResult (int id)
{
    // Undo and redo leave before an UndoStep is made. Inside one, the change they make would
    // itself be recorded as a new entry.
    if (id == 60)
    {
        undo();
        return;
    }
    if (id == 61)
    {
        redo();
        return;
    }
    // Lets only the ids handled below open a step. Ids 10 to 12 become accidents 0 to 2, while 21
    // and 22 share toggleAllModules, with true standing for all on.
    if (! ((id >= 10 && id <= 12) || (id >= 20 && id <= 22)))
        return;

    {
        const UndoStep step (&processor);
        if (id <= 12)
            processor.setParameterValue ("accidents", (float) (id - 10));
        else if (id == 20)
            toggleUsualOrder();
        else
            toggleAllModules (id == 21);
    }
    refresh();
}

//==============================================================================
void KorvalenEditor::exportManual()
{
    int size = 0;
    // Fills in size as well as returning the data. The lower limit of 0 below keeps a negative
    // size from turning into a huge unsigned one.
    const auto* data = BinaryData::getNamedResource ("KorvalenManual_pdf", size);
    const tolvane::platform::ManualExport manual (data, (size_t) juce::jmax (size, 0), "Korvalen 1.0 Manual.pdf");
    // Shares the fileChooser member with the preset dialog. The callback only builds the dialog
    // for the start file it is given.
    manual.run (*this, fileChooser, [] (const juce::File& start) {
        return tolvane::platform::makePdfSaveChooser ("Save the Kor & Valen manual", start);
    });
}
