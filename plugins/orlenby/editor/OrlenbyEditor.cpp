/*
 * Builds, lays out and runs the plugin's window. Controls sit at fixed design coordinates on one
 * surface, and a single transform on that surface scales them all. A timer passes the processor's
 * published levels through the ballistics to the meters and, less often, refreshes the preset
 * button. Menu choices, arrows and dialogs act through the processor and then refresh that button.
 * Menus and dialogs answer later, when the editor may be gone, so the preset callbacks hold a
 * SafePointer to it.
 */
#include "plugins/orlenby/editor/OrlenbyEditor.h"

#include "plugins/halvesk/editor/ManualChooser.h"
#include "plugins/orlenby/processor/OrlenbyPresetFiles.h"
#include "shared/decks/SettingsMenu.h"
#include "shared/decks/UiFont.h"
#include "shared/decks/VersionLabel.h"
#include "shared/decks/WindowScale.h"
#include "shared/platform/DefaultApplication.h"
#include "shared/platform/ManualExport.h"

#include <BinaryData.h>

const char* const manualChooserTitle = "Save the Orlenby manual";

namespace
{
const char* const productName = "Orlenby";
const juce::String titleSeparator = juce::String::fromUTF8 (" \xc2\xb7 ");

const juce::Colour background { 0xff2b2824 };
const juce::Colour headerBand { 0xff26231f };
const juce::Colour warmAccent { 0xffb5652a };
const juce::Colour outAccent { 0xff8a7a3a };

constexpr int stageKnobDiameter = 82;
constexpr int outputKnobDiameter = 74;
const juce::Point<float> outputKnobCentre { 632.0f, 361.0f };

juce::String quoted (const juce::String& name)
{
    return "\"" + name + "\"";
}
} // namespace

// resized() pairs these rows with the knobs by index, so the knobs must be created in this order.
// The numbers are the knob's centre in design units; the last column names the mix parameter, and
// an empty one means no ring.
const OrlenbyEditor::StageKnob OrlenbyEditor::stageKnobs[7] = {
    { "tone", "TONE", 145, 189, 0xffb5652a, "" },
    { "drive", "DRIVE", 259, 189, 0xffb5652a, "" },
    { "comp", "COMP", 373, 189, 0xffb5652a, "comp_mix" },
    { "chorus", "CHORUS", 88, 339, 0xff2f6e6a, "" },
    { "double", "DOUBLE", 202, 339, 0xff2f6e6a, "" },
    { "slap", "ECHO", 316, 339, 0xff2f6e6a, "echo_mix" },
    { "space", "SPACE", 430, 339, 0xff2f6e6a, "space_mix" },
};

// centre is the middle of the dial, not of the component. For TONE at (145, 189), diameter 82 and
// margin 8, the top is 189 - 41 - 8 - 18 = 122 and the height 136; the dial then sits 67 below the
// top, at 189 again.
void placeKnob (orlenby::ui::Knob& knob, juce::Point<float> centre)
{
    const auto d = knob.getDiameter();
    const auto m = knob.getRingMargin();
    const auto c = centre.roundToInt();
    knob.setBounds (c.x - 70, c.y - d / 2 - m - orlenby::ui::Knob::captionHeight, 140,
                    d + 2 * m + orlenby::ui::Knob::captionHeight + orlenby::ui::Knob::valueLineHeight);
}

OrlenbyEditor::OrlenbyEditor (OrlenbyProcessor& p)
    : juce::AudioProcessorEditor (p),
      orlenbyProcessor (p)
{
    surface.painter = [this] (juce::Graphics& g) { paintSurface (g); };
    // Holds because paintSurface() starts by filling the whole area.
    surface.setOpaque (true);
    addAndMakeVisible (surface);

    for (const auto& stage : stageKnobs)
    {
        // Ring space is reserved for each stage, so the dials and value lines in a row line up
        // whether or not they have a ring.
        auto* knob = knobs.add (std::make_unique<orlenby::ui::Knob> (p.parameters, stage.parameter, stage.label,
                                                                     juce::Colour (stage.colour), stageKnobDiameter,
                                                                     stage.mix, true));
        surface.addAndMakeVisible (*knob);
    }

    outputKnob = std::make_unique<orlenby::ui::Knob> (p.parameters, "output", "OUTPUT", outAccent, outputKnobDiameter,
                                                      juce::String(), false);
    surface.addAndMakeVisible (*outputKnob);

    surface.addAndMakeVisible (vuMeter);
    surface.addAndMakeVisible (grMeter);

    // The casts give the list one element type, as the buttons differ in class.
    for (juce::Component* c : { (juce::Component*) &previousButton, (juce::Component*) &nextButton,
                                (juce::Component*) &saveButton, (juce::Component*) &settingsButton,
                                (juce::Component*) &presetButton })
    {
        surface.addAndMakeVisible (*c);
        c->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    previousButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (1); };
    presetButton.onClick = [this] { showPresetMenu(); };
    saveButton.onClick = [this] { showSavePresetDialog(); };
    settingsButton.onClick = [this] { showSettingsMenu(); };

    // Added last and hidden, so it covers the other controls once shown.
    surface.addChildComponent (dialog);

    refreshPresetDisplay();

    if (&getLookAndFeel() != &lookAndFeel)
        setLookAndFeel (&lookAndFeel);

    surface.setBounds (0, 0, designWidth, designHeight);
    // Comes after the controls are built, since resized() dereferences outputKnob. The stored
    // scale is only read here, hence false: opening a window must not write the setting back.
    setUiScale (windowScale::read (productName), false);
    // About 30 ticks a second. MeterBallistics eases by a fixed share per tick, so another
    // interval would also change how fast the meters move.
    startTimer (33);
}

OrlenbyEditor::~OrlenbyEditor()
{
    // The look-and-feel is a member and is destroyed before the base component, which must not
    // still refer to it.
    setLookAndFeel (nullptr);
}

// Shows only where the scaled surface leaves an edge of the window uncovered, such as from
// rounding.
void OrlenbyEditor::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

void OrlenbyEditor::resized()
{
    surface.setBounds (0, 0, designWidth, designHeight);
    // The surface keeps its design size and only the transform changes, so the bounds below hold
    // at any scale.
    surface.setTransform (juce::AffineTransform::scale (uiScale));

    for (int i = 0; i < knobs.size(); ++i)
        placeKnob (*knobs[i], { (float) stageKnobs[i].centreX, (float) stageKnobs[i].centreY });

    placeKnob (*outputKnob, outputKnobCentre);

    vuMeter.setBounds (536, 130, 192, 100);
    grMeter.setBounds (536, 240, 192, 56);
    previousButton.setBounds (382, 16, 32, 32);
    presetButton.setBounds (422, 16, 200, 32);
    nextButton.setBounds (630, 16, 32, 32);
    saveButton.setBounds (670, 16, 32, 32);
    settingsButton.setBounds (710, 16, 32, 32);
    // Spans the whole surface, so an open dialog lies over everything else.
    dialog.setBounds (0, 0, designWidth, designHeight);
}

void OrlenbyEditor::paintSurface (juce::Graphics& g)
{
    g.fillAll (background);
    g.setColour (headerBand);
    g.fillRect (0, 0, 760, 64);
    g.setColour (juce::Colours::black);
    // The lowest pixel row of the 64-pixel header band.
    g.fillRect (0, 63, 760, 1);

    g.setColour (juce::Colour (0xfff3ecdb));
    g.setFont (uiFont (24.0f, true).withExtraKerningFactor (0.26f));
    g.drawText ("ORLENBY", juce::Rectangle<int> (22, 14, 300, 26), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xffa59c8c));
    g.setFont (uiFont (10.0f, false).withExtraKerningFactor (0.16f));
    g.drawText ("TOLVANE" + titleSeparator + "ORLENBY" + titleSeparator + versionLabel,
                juce::Rectangle<int> (22, 41, 300, 12), juce::Justification::centredLeft, true);

    orlenby::ui::drawSectionCard (g, { 16.0f, 80.0f, 488.0f, 342.0f }, warmAccent, "POLISH");
    // Between the insert row and the send row.
    g.setColour (juce::Colour (0xffd3c8b0));
    // The upper knobs end at y 258 with their value lines and the lower ones start at 272, so the
    // line falls in the gap.
    g.fillRect (32, 266, 456, 1);

    orlenby::ui::drawSectionCard (g, { 520.0f, 80.0f, 224.0f, 342.0f }, outAccent, "OUT");
}

void OrlenbyEditor::timerCallback()
{
    // One step per tick, before the meters read the eased values.
    ballistics.step (orlenbyProcessor.gainReductionDb.load(), orlenbyProcessor.outputMeanSquare.load());
    grMeter.setGainReduction (ballistics.grDisplay);
    vuMeter.setLevel (ballistics.vuDisplay);

    // The name and the modified dot need not follow at the meters' rate.
    if (++tickCount % 4 == 0)
        refreshPresetDisplay();
}

void OrlenbyEditor::refreshPresetDisplay()
{
    // The name comes from one snapshot, the same source isUserPresetLoaded() uses.
    const auto snapshot = orlenbyProcessor.getPresetSnapshot();
    presetButton.setPreset (orlenbyProcessor.getCurrentCategory(), snapshot.name, orlenbyProcessor.isSoundModified());
}

bool OrlenbyEditor::isUserPresetLoaded() const
{
    const auto snapshot = orlenbyProcessor.getPresetSnapshot();
    // A negative program means the sound is no factory program, and an empty name that it has no
    // preset file's name either.
    return snapshot.program < 0 && snapshot.name.isNotEmpty();
}

// Item ids carry positions in list: index + 1 for programs, because JUCE returns 0 for a dismissed
// menu, and firstUserPresetId + index for files. presetIndexForMenuId() undoes this and so needs
// the very same list.
juce::PopupMenu OrlenbyEditor::makePresetMenu (const juce::Array<PresetEntry>& list, bool userPresetLoaded,
                                               const juce::String& presetName)
{
    const auto factoryItem = [&] (int index)
    {
        const auto& entry = list.getReference (index);
        // Ticks go by name, so the kind of preset is checked too: a file that shares a program's
        // name is ticked under MY PRESETS only.
        return juce::PopupMenu::Item (entry.name).setID (index + 1).setTicked (! userPresetLoaded && entry.name == presetName);
    };

    juce::PopupMenu menu;
    menu.addSectionHeader ("FACTORY");

    // Programs without a category stand directly under the heading; the others appear in the
    // submenu of their category.
    for (int i = 0; i < list.size(); ++i)
        if (list.getReference (i).program >= 0 && list.getReference (i).category.isEmpty())
            menu.addItem (factoryItem (i));

    for (const auto* category : programCategories)
    {
        juce::PopupMenu sub;
        bool ticked = false;

        for (int i = 0; i < list.size(); ++i)
        {
            const auto& entry = list.getReference (i);

            if (entry.program >= 0 && entry.category == category)
            {
                auto item = factoryItem (i);
                // Remembered for the submenu's own tick, which shows where the current program is
                // while the submenu is closed. Read before the item is moved from.
                ticked = ticked || item.isTicked;
                sub.addItem (std::move (item));
            }
        }

        menu.addSubMenu (category, sub, true, nullptr, ticked);
    }

    menu.addSeparator();
    menu.addSectionHeader ("MY PRESETS");
    bool anyUser = false;

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& entry = list.getReference (i);

        if (entry.program < 0)
        {
            menu.addItem (firstUserPresetId + i, entry.name, true, userPresetLoaded && entry.name == presetName);
            anyUser = true;
        }
    }

    // A disabled line, so the section is never empty.
    if (! anyUser)
        menu.addItem (noUserPresetsId, "(none yet)", false);

    menu.addSeparator();
    menu.addItem (savePresetId, juce::String::fromUTF8 ("Save preset\xe2\x80\xa6"));

    // Only a loaded file can be deleted; otherwise the entry stays visible but disabled.
    if (userPresetLoaded)
        menu.addItem (deletePresetId, "Delete " + quoted (presetName));
    else
        menu.addItem (deletePresetId, "Delete preset", false);

    menu.addItem (showPresetFolderId, "Show preset folder");
    return menu;
}

int OrlenbyEditor::presetIndexForMenuId (const juce::Array<PresetEntry>& list, int id)
{
    // Id 3 in a list of five gives index 2, provided that entry is a program. The range is checked
    // before the list is read, and the upper bound keeps action ids out.
    if (id >= 1 && id < savePresetId && id <= list.size() && list.getReference (id - 1).program >= 0)
        return id - 1;

    const auto user = id - firstUserPresetId;

    // Testing the id first rules out a negative index. Any id that fits neither range gives -1.
    if (id >= firstUserPresetId && user < list.size() && list.getReference (user).program < 0)
        return user;

    return -1;
}

void OrlenbyEditor::showPresetMenu()
{
    // The callback keeps a copy of this list, so an id still means the entry that was shown even
    // if presets are added or deleted while the menu is open.
    const auto list = orlenbyProcessor.getPresetList();
    auto menu = makePresetMenu (list, isUserPresetLoaded(), orlenbyProcessor.getPresetName());
    // A menu draws in its own look-and-feel or JUCE's default one, never its parent's.
    menu.setLookAndFeel (&lookAndFeel);

    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&presetButton)
                            .withParentComponent (&surface)
                            .withMinimumWidth (presetButton.getWidth()),
                        [safeThis = juce::Component::SafePointer<OrlenbyEditor> (this), list] (int id)
                        {
                            if (safeThis != nullptr)
                                safeThis->presetMenuItemChosen (id, list);
                        });
}

void OrlenbyEditor::presetMenuItemChosen (int id, const juce::Array<PresetEntry>& list)
{
    // The menu was closed without a choice.
    if (id == 0)
        return;

    if (id == savePresetId)
    {
        showSavePresetDialog();
    }
    else if (id == deletePresetId)
    {
        // Looked up before asking and kept by the callback, so the confirmed deletion hits this
        // file even if another preset is loaded in the meantime.
        const auto file = orlenbyProcessor.getLoadedUserPresetFile();

        // The preset went away since the menu opened (another window deleted it): nothing to ask.
        if (file == juce::File())
        {
            refreshPresetDisplay();
            return;
        }

        dialog.showConfirm ("DELETE PRESET",
                            "Delete " + quoted (orlenbyProcessor.getPresetName()) + "?\nThe current sound stays as it is.",
                            "Delete",
                            [safeThis = juce::Component::SafePointer<OrlenbyEditor> (this), file]
                            {
                                if (safeThis != nullptr)
                                    safeThis->deletePresetFile (file);
                            });
    }
    else if (id == showPresetFolderId)
    {
        // No app-data folder means there is nowhere to show, never a folder relative to the host.
        const auto folder = getUserPresetFolder();

        if (folder != juce::File() && folder.createDirectory() && folder.isDirectory())
            tolvane::platform::openWithDefaultApplication (folder);
    }
    else if (const auto index = presetIndexForMenuId (list, id); index >= 0)
    {
        const auto& entry = list.getReference (index);

        // A failed load is reported and announces nothing. Only a factory program is announced
        // here.
        if (! orlenbyProcessor.loadPresetEntry (entry))
            dialog.showInfo ("LOAD PRESET", "This preset file could not be read.");
        else if (entry.program >= 0)
            orlenbyProcessor.announceProgramChange();
    }

    refreshPresetDisplay();
}

void OrlenbyEditor::stepPreset (int delta)
{
    // The result tells whether a program was loaded and which preset files could not be read on
    // the way; both can be true of one step.
    const auto step = orlenbyProcessor.stepPreset (delta);

    // The program was chosen here, not by the host: the host's program display must follow. A loaded file
    // has told the host already, and a step that loaded nothing changed nothing.
    if (step.loadedProgram)
        orlenbyProcessor.announceProgramChange();

    if (! step.unreadable.isEmpty())
    {
        // Each name is quoted separately, so that names containing commas stay distinct in the
        // message.
        juce::StringArray names;
        for (const auto& name : step.unreadable)
            names.add (quoted (name));

        dialog.showInfo ("LOAD PRESET", juce::String (names.size() == 1 ? "The preset file " : "The preset files ")
                                            + names.joinIntoString (", ") + " could not be read.");
    }

    refreshPresetDisplay();
}

void OrlenbyEditor::showSavePresetDialog()
{
    // The names of the preset files alone; factory programs are left out.
    juce::StringArray names;

    for (const auto& entry : orlenbyProcessor.getPresetList())
        if (entry.program < 0)
            names.add (entry.name);

    // A factory program's name is never offered: saving it would shadow the program.
    const auto initial = isUserPresetLoaded() ? orlenbyProcessor.getPresetName() : juce::String();

    dialog.showSave (initial, names,
                     [safeThis = juce::Component::SafePointer<OrlenbyEditor> (this)] (const juce::String& name)
                     {
                         if (safeThis != nullptr)
                             safeThis->savePresetNamed (name);
                     });
}

void OrlenbyEditor::savePresetNamed (const juce::String& name)
{
    // An empty File is the sign of failure.
    if (orlenbyProcessor.savePresetFile (name) == juce::File())
        dialog.showInfo ("SAVE PRESET", "The preset could not be saved.");

    refreshPresetDisplay();
}

void OrlenbyEditor::deletePresetFile (const juce::File& file)
{
    if (! orlenbyProcessor.deleteUserPreset (file))
        dialog.showInfo ("DELETE PRESET", "The preset could not be deleted.");

    // Needed on failure too, as the file or the loaded preset may have changed elsewhere.
    refreshPresetDisplay();
}

void OrlenbyEditor::showSettingsMenu()
{
    settingsMenu::show (*this, settingsButton, surface, uiScale, [this] { saveManual(); },
                        [this] (float scale) { setUiScale (scale, true); });
}

void OrlenbyEditor::settingsMenuItemChosen (int id)
{
    // Runs the same two actions the menu is given in showSettingsMenu(), chosen by id; keep the
    // two in step.
    settingsMenu::dispatch (id, [this] { saveManual(); }, [this] (float scale) { setUiScale (scale, true); });
}

void OrlenbyEditor::setUiScale (float scale, bool store)
{
    // Set before apply(), because resized() builds the surface's transform from uiScale. Clamping
    // first means an out-of-range scale is neither stored nor applied.
    uiScale = windowScale::clamp (scale);

    if (store)
        windowScale::store (productName, uiScale);

    // The design size goes in unscaled, with the scale beside it.
    windowScale::apply (*this, { designWidth, designHeight }, uiScale);
}

juce::String OrlenbyEditor::manualFileName()
{
    // The version is part of the name, so manuals of different versions can lie in one folder.
    return "Orlenby-" + versionLabel + "-Manual.pdf";
}

void OrlenbyEditor::saveManual()
{
    // The PDF is embedded in the binary, so saving it needs no installed file; its size is an int
    // there, hence the cast.
    const tolvane::platform::ManualExport manual (BinaryData::OrlenbyManual_pdf, (size_t) BinaryData::OrlenbyManual_pdfSize,
                                                  manualFileName());
    // run() is given a function that makes the chooser for a start location, which leaves the
    // choice of that location to it.
    manual.run (*this, manualChooser, [] (const juce::File& start) { return makeManualChooser (start); });
}
