/*
 * Builds and runs the plugin's window. Everything is laid out in fixed design units on one surface
 * component, and a scale transform on that surface changes the size, so the layout need not know
 * the scale. Changes come in two ways: a timer polls the switches and the lamp levels published by
 * the processor, and a value tree listener passes preset name changes on to the message thread.
 * Menus and dialogs are asynchronous; their answers come back as item ids or callbacks, and preset
 * choices end in the processor's preset manager.
 */
#include "plugins/cresswin/editor/CresswinEditor.h"

#include "plugins/cresswin/editor/CresswinLook.h"
#include "plugins/cresswin/processor/CresswinProcessor.h"
#include "shared/decks/SettingsFile.h"
#include "shared/platform/DefaultApplication.h"
#include "shared/platform/ManualExport.h"
#include "shared/platform/Folders.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
const juce::String productName ("Cresswin");
const juce::String productVersion ("1.1.0");
const juce::Identifier windowSizeKey ("windowSize");

// Positions in design units, before scaling. The four sections are 204 wide and start 216 apart,
// which leaves a gap of 12.
const juce::Rectangle<int> spaceArea (24, 398, 204, 150), timeArea (240, 398, 204, 150), loopArea (456, 398, 204, 150),
    outputArea (672, 398, 204, 150), mainPanelArea (24, 84, 852, 300);

constexpr int windowSizes[] = { 75, 100, 125, 150, 200 };
// Ids must differ within a menu, and 0 is what JUCE reports for a dismissed one, so no item may
// use it. A window size is the base plus its percentage: 125 % is 1125.
constexpr int manualItem = 1, windowSizeItemBase = 1000;
// Factory presets take the ids from 1, so their count must stay below 2000; user presets come last
// because their number is open.
constexpr int userPresetItemBase = 10000, savePresetItem = 2000, deletePresetItem = 2001, showFolderItem = 2002;

// "v1.1" for 1.1.0: a trailing ".0" of a three-part version is not shown.
juce::String versionLabel()
{
    auto label = "v" + productVersion;
    // 1.1.0 has two dots and ends in .0, so v1.1.0 loses two characters; a two-part 1.0 has one
    // dot and would stay v1.0.
    if (productVersion.endsWith (".0") && productVersion.retainCharacters (".").length() == 2)
        label = label.dropLastCharacters (2);
    return label;
}

juce::RangedAudioParameter& parameterOf (CresswinProcessor& p, const char* id)
{
    auto* parameter = p.parameters.getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

// The part of a section that is repainted when its lamp changes. For the space section, whose
// right edge is at 228, it starts at x 188, y 404.
juce::Rectangle<int> lampSquare (juce::Rectangle<int> section) { return { section.getRight() - 40, section.getY() + 6, 36, 36 }; }

tolvane::platform::ManualExport manualExport()
{
    return { BinaryData::CresswinManual_pdf, (size_t) BinaryData::CresswinManual_pdfSize, CresswinEditor::manualFileName() };
}
} // namespace

// Wires up children, callbacks and the listener first and sets the window size near the end, since
// that triggers resized(), which places the children.
CresswinEditor::CresswinEditor (CresswinProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      inputGainKnob (p.parameters, "inputGain", "Input Gain", ui::colour (ui::colours::spaceAccent)),
      actionKnob (p.parameters, "action", "Action", ui::colour (ui::colours::timeAccent), true),
      reactionKnob (p.parameters, "reaction", "Reaction", ui::colour (ui::colours::timeAccent), true, true),
      rateKnob (p.parameters, "rate", "Rate", ui::colour (ui::colours::muted)),
      depthKnob (p.parameters, "depth", "Depth", ui::colour (ui::colours::timeAccent)),
      manualKnob (p.parameters, "manual", "Manual", ui::colour (ui::colours::timeAccent)),
      spaceShapeSwitch (parameterOf (p, "spaceShape"), { "Triangle", "Square" }, true),
      timeShapeSwitch (parameterOf (p, "timeShape"), { "Triangle", "Square" }, true),
      outputSwitch (parameterOf (p, "output"), { "Mono", "Stereo" }, false),
      spaceEngage (parameterOf (p, "space"), ui::colour (ui::colours::spaceAccent)),
      timeEngage (parameterOf (p, "time"), ui::colour (ui::colours::timeAccent)),
      loopEngage (parameterOf (p, "loop"), ui::colour (ui::colours::loopAccent)),
      display (&p),
      extrasPanel (p.parameters),
      tooltipWindow (&surface)
{
    setLookAndFeel (&lookAndFeel);

    surface.painter = [this] (juce::Graphics& g) { paintSurface (g); };
    surface.setOpaque (true);
    addAndMakeVisible (surface);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &display, &inputGainKnob, &actionKnob, &reactionKnob, &rateKnob, &depthKnob, &manualKnob, &spaceShapeSwitch,
             &timeShapeSwitch, &outputSwitch, &spaceEngage, &timeEngage, &loopEngage, &prevButton, &presetBox, &nextButton,
             &saveButton, &randomButton, &loopTrigButton, &settingsButton })
        surface.addAndMakeVisible (c);
    // Both start hidden. Added after the other children, they lie above them, with the dialog on
    // top.
    surface.addChildComponent (extrasPanel);
    surface.addChildComponent (presetDialog);

    prevButton.setTooltip ("Previous preset");
    nextButton.setTooltip ("Next preset");
    randomButton.setTooltip ("Random sound");
    settingsButton.setTooltip ("Window size and manual");
    spaceShapeSwitch.setTooltip ("Space LFO: triangle or square");
    timeShapeSwitch.setTooltip ("Time LFO: triangle or square");

    loopTrigButton.setClickingTogglesState (true);
    loopTrigButton.getProperties().set ("caps", true);
    loopTrigButton.getProperties().set ("style", "outline");

    prevButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (1); };
    presetBox.onClick = [this] { showPresetMenu(); };
    saveButton.onClick = [this] { showSaveDialog(); };
    settingsButton.onClick = [this] { showSettingsMenu(); };
    randomButton.onClick = [this] { processor.presetManager.randomiseSound (random); };
    loopTrigButton.onClick = [this] { extrasPanel.setVisible (loopTrigButton.getToggleState()); };
    // The notification runs the button's own onClick, which hides the panel; without it the button
    // would go off with the panel still open.
    extrasPanel.closeButton.onClick = [this] { loopTrigButton.setToggleState (false, juce::sendNotification); };

    presetBox.setText (processor.presetManager.getPresetName());
    processor.stateProperties.addListener (this);

    surface.setBounds (0, 0, designWidth, designHeight);

    double stored = 1.0;
    if (auto settings = openSettingsFile (productName))
        stored = settings->getDoubleValue (windowSizeKey, 1.0);
    setUiScale (stored, false);

    startTimer (33);
}

CresswinEditor::~CresswinEditor()
{
    stopTimer();
    // The processor outlives its editor, so the listener must not stay registered.
    processor.stateProperties.removeListener (this);
    fileChooser.reset();
    // The look is a member and dies with the editor, so it must not stay set.
    setLookAndFeel (nullptr);
}

void CresswinEditor::setUiScale (double scale, bool save)
{
    // A stored value may be out of range: 3.0 becomes 2.0, 0.5 becomes 0.75, and NaN or infinity
    // gives 1.0.
    uiScale = std::isfinite (scale) ? juce::jlimit (0.75, 2.0, scale) : 1.0;

    if (save)
        if (auto settings = openSettingsFile (productName))
        {
            settings->setValue (windowSizeKey, uiScale);
            settings->saveIfNeeded();
        }

    const auto w = juce::roundToInt (designWidth * uiScale), h = juce::roundToInt (designHeight * uiScale);
    // setSize does not call resized() when the size is unchanged, so it is called here to apply
    // the scale to the surface.
    if (getWidth() == w && getHeight() == h)
        resized();
    else
        setSize (w, h);
}

void CresswinEditor::paint (juce::Graphics& g) { g.fillAll (ui::colour (ui::colours::background)); }

void CresswinEditor::resized()
{
    surface.setTransform ({});
    surface.setBounds (0, 0, designWidth, designHeight);
    // The bounds below stay in design units; this transform alone makes them larger or smaller.
    surface.setTransform (juce::AffineTransform::scale ((float) uiScale));

    prevButton.setBounds (442, 17, 34, 34);
    presetBox.setBounds (484, 17, 196, 34);
    nextButton.setBounds (688, 17, 34, 34);
    saveButton.setBounds (730, 17, 58, 34);
    randomButton.setBounds (798, 17, 34, 34);
    settingsButton.setBounds (842, 17, 34, 34);

    display.setBounds (40, 130, 820, 92);
    // Covers the display and the knobs when shown, as both lie inside the same area.
    extrasPanel.setBounds (mainPanelArea);

    // Knobs start at x 25, 167, 309 and so on, each 140 wide with 2 between.
    int i = 0;
    for (auto* knob : { &inputGainKnob, &actionKnob, &reactionKnob, &rateKnob, &depthKnob, &manualKnob })
        knob->setBounds (25 + 142 * i++, 244, 140, 136);

    // A control is 172 wide, the 204 of a section less 16 on either side.
    const auto place = [] (juce::Rectangle<int> section, juce::Component& upper, juce::Component& lower)
    {
        upper.setBounds (section.getX() + 16, section.getY() + 60, 172, 30);
        lower.setBounds (section.getX() + 16, section.getY() + 102, 172, 34);
    };
    place (spaceArea, spaceShapeSwitch, spaceEngage);
    place (timeArea, timeShapeSwitch, timeEngage);
    place (loopArea, loopTrigButton, loopEngage);
    outputSwitch.setBounds (688, 458, 172, 30);

    presetDialog.setBounds (0, 0, designWidth, designHeight);
}

// Time is tested first, because the output mode is mentioned only while it is on. With Space and
// Time on and Stereo chosen, the text reads "Space + Time", a dot, then "Stereo: Time output";
// with Time off it says whether Space still runs.
juce::String CresswinEditor::getRoutingSummary() const
{
    const auto dot = juce::String::fromUTF8 ("  \xc2\xb7  ");

    if (timeEngage.engaged)
        return juce::String (spaceEngage.engaged ? "Space + Time" : "Time") + dot
               + (outputSwitch.selectedIndex == 1 ? "Stereo: Time output" : "Mono sum");

    return spaceEngage.engaged ? "Time off" + dot + "Space only" : juce::String ("Time off");
}

juce::String CresswinEditor::getOutputCaption() const
{
    return outputSwitch.selectedIndex == 1 ? "Left: Space (dry path)\nRight: Time (delay path)"
                                           : "Space and Time summed\nto both channels";
}

void CresswinEditor::paintSurface (juce::Graphics& g)
{
    using namespace ui;

    g.fillAll (colour (colours::background));
    g.setColour (colour (colours::headerBand));
    g.fillRect (0, 0, designWidth, 68);
    g.setColour (colour (colours::headerRule));
    g.fillRect (0, 68, designWidth, 2);

    g.setColour (colour (colours::cream));
    g.setFont (makeFont (26.0f, true, 0.27f));
    g.drawText ("CRESSWIN", 24, 14, 280, 32, juce::Justification::centredLeft, true);

    g.setColour (colour (colours::tagline));
    g.setFont (makeFont (9.5f, false, 0.23f));
    g.drawText (juce::String::fromUTF8 ("TOLVANE  \xc2\xb7  MODULATION  \xc2\xb7  ") + versionLabel(), 25, 47, 290, 14,
                juce::Justification::centredLeft, false);

    drawPanel (g, mainPanelArea.toFloat(), colour (colours::panelHeader), "MODULATION", getRoutingSummary());

    // An engaged lamp keeps a glow of 0.15 even at level 0, so it differs from one that is off; a
    // level of 0.5 gives 0.575.
    drawSection (g, spaceArea.toFloat(), "SPACE", colour (colours::spaceAccent),
                 spaceEngage.engaged ? 0.15f + 0.85f * spaceLampLevel : 0.0f);
    drawSection (g, timeArea.toFloat(), "TIME", colour (colours::timeAccent), timeEngage.engaged ? 0.15f + 0.85f * timeLampLevel : 0.0f);
    drawSection (g, loopArea.toFloat(), "LOOP", colour (colours::loopAccent), loopEngage.engaged ? 1.0f : 0.0f);
    drawSection (g, outputArea.toFloat(), "OUTPUT", colour (colours::ink), -1.0f);

    g.setColour (colour (colours::caption));
    g.setFont (makeFont (11.5f, false));
    // Naming std::pair on the first entry fixes the element type, so the others can be plain
    // braces.
    for (auto [area, text] : { std::pair { spaceArea, "Optical tremolo" }, { timeArea, "Delay line (BBD)" },
                               { loopArea, "Echo in the feedback path" } })
        g.drawText (text, area.getX() + 16, area.getY() + 36, 172, 16, juce::Justification::centredLeft, false);

    g.drawFittedText (getOutputCaption(), 688, 500, 172, 36, juce::Justification::topLeft, 2);
}

void CresswinEditor::timerCallback()
{
    display.repaint();

    // A value that is not finite counts as 0. A NaN stored as a lamp level would make each later
    // comparison false and freeze that lamp.
    const auto published = [this] (int index)
    {
        const auto v = processor.displayValues[(size_t) index].load();
        return std::isfinite (v) ? v : 0.0f;
    };
    const auto a = spaceEngage.engaged ? published (CresswinEngine::spaceLamp) : 0.0f;
    const auto b = timeEngage.engaged ? published (CresswinEngine::timeLamp) : 0.0f;

    // Compared with the level last stored for painting, not the last one read, so a slow drift in
    // tiny steps still adds up to a repaint.
    if (std::abs (a - spaceLampLevel) > 0.01f)
    {
        spaceLampLevel = a;
        surface.repaint (lampSquare (spaceArea));
    }
    if (std::abs (b - timeLampLevel) > 0.01f)
    {
        timeLampLevel = b;
        surface.repaint (lampSquare (timeArea));
    }

    // One number for all switches: Space and Time on with Stereo chosen is 1 + 2 + 8 = 11. Text or
    // lamps that come to depend on another switch need it added here, or they go stale.
    const auto state = (loopEngage.engaged ? 4 : 0) + (timeEngage.engaged ? 2 : 0) + (spaceEngage.engaged ? 1 : 0)
                       + 8 * outputSwitch.selectedIndex;
    if (state != lastRepaintState)
    {
        lastRepaintState = state;
        surface.repaint();
    }
}

void CresswinEditor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // Any thread: a host may restore its state (and the name with it) off the message thread.
    if (property == juce::Identifier ("presetName"))
        refreshPresetBoxLater();
}

// When the whole tree is swapped no single property change is reported, so the name is read again.
void CresswinEditor::valueTreeRedirected (juce::ValueTree&) { refreshPresetBoxLater(); }

// Posts to the message thread and returns at once. The name is read when the message runs, so
// several queued updates all end on the latest one, and the safe pointer makes a message that
// arrives after the window has closed do nothing.
void CresswinEditor::refreshPresetBoxLater()
{
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<CresswinEditor> (this)]
                                     {
                                         if (safe != nullptr)
                                             safe->presetBox.setText (safe->processor.presetManager.getPresetName());
                                     });
}

// userNames is an output: the ids of user presets are positions in this list, so the caller must
// keep it for decoding the choice.
juce::PopupMenu CresswinEditor::buildPresetMenu (juce::StringArray& userNames) const
{
    auto& presets = processor.presetManager;
    const auto current = presets.getPresetName();
    // If a user preset shares its name with a factory one, the tick goes to the user preset.
    const auto userCurrent = current.isNotEmpty() && presets.userPresetExists (current);
    userNames = presets.getUserPresetNames();

    juce::PopupMenu menu;
    menu.addSectionHeader ("Factory");
    for (int i = 0; i < CresswinPresetManager::getNumFactoryPresets(); ++i)
    {
        const auto name = CresswinPresetManager::getFactoryPresetName (i);
        menu.addItem (i + 1, name, true, ! userCurrent && name == current);
    }

    if (! userNames.isEmpty())
    {
        menu.addSectionHeader ("My Presets");
        for (int i = 0; i < userNames.size(); ++i)
            menu.addItem (userPresetItemBase + i, userNames[i], true, userCurrent && userNames[i] == current);
    }

    menu.addSeparator();
    menu.addItem (savePresetItem, juce::String::fromUTF8 ("Save preset\xe2\x80\xa6"));
    if (userCurrent)
        menu.addItem (deletePresetItem, juce::String::fromUTF8 ("Delete \xe2\x80\x9c") + current + juce::String::fromUTF8 ("\xe2\x80\x9d\xe2\x80\xa6"));
    menu.addItem (showFolderItem, "Show preset folder");
    return menu;
}

void CresswinEditor::showPresetMenu()
{
    juce::StringArray userNames;
    auto menu = buildPresetMenu (userNames);
    menu.setLookAndFeel (&lookAndFeel);

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&presetBox)
                             .withParentComponent (&surface)
                             .withMinimumWidth (presetBox.getWidth());

    // The list and the name are captured by value because this function returns before a choice is
    // made, and the current preset may change while the menu is open. Deleting then still means
    // the preset the menu named.
    menu.showMenuAsync (options, [safe = juce::Component::SafePointer<CresswinEditor> (this), userNames,
                                  nameWhenBuilt = processor.presetManager.getPresetName()] (int id)
                        {
                            if (safe != nullptr)
                                safe->presetMenuItemChosen (id, userNames, nameWhenBuilt);
                        });
}

// Decodes the ids given out by buildPresetMenu. A dismissed menu gives 0 and matches no branch;
// with three user names, ids 10000 to 10002 are theirs.
void CresswinEditor::presetMenuItemChosen (int id, const juce::StringArray& userNames, const juce::String& nameWhenBuilt)
{
    auto& presets = processor.presetManager;

    if (id >= 1 && id <= CresswinPresetManager::getNumFactoryPresets())
        presets.loadFactoryPreset (id - 1);
    else if (id >= userPresetItemBase && id < userPresetItemBase + userNames.size())
    {
        if (! presets.readPresetXml (userNames[id - userPresetItemBase]))
            showLoadFailure();
    }
    else if (id == savePresetItem)
        showSaveDialog();
    else if (id == deletePresetItem)
        presetDialog.showConfirm (juce::String::fromUTF8 ("Delete \xe2\x80\x9c") + nameWhenBuilt + juce::String::fromUTF8 ("\xe2\x80\x9d?"),
                                  "Delete",
                                  [this, nameWhenBuilt] { return processor.presetManager.deleteUserPreset (nameWhenBuilt); },
                                  "The preset could not be deleted.");
    else if (id == showFolderItem)
    {
        // The folder is created if it does not exist yet, and nothing is opened unless it is there
        // afterwards.
        const auto folder = presets.getUserPresetFolder();
        if (folder != juce::File() && (folder.isDirectory() || folder.createDirectory().wasOk()) && folder.isDirectory())
            tolvane::platform::openWithDefaultApplication (folder);
    }
}

void CresswinEditor::stepPreset (int delta)
{
    if (! processor.presetManager.stepPreset (delta))
        showLoadFailure();
}

void CresswinEditor::showLoadFailure()
{
    // The sound and the name stay as they were; without a word the choice would seem ignored.
    presetDialog.showNotice ("Load preset", "This preset could not be loaded.");
}

void CresswinEditor::showSaveDialog()
{
    auto name = processor.presetManager.getPresetName();
    // These two names are not offered for saving; the field starts empty instead.
    if (name == "Init" || name == "Random")
        name = {};

    // The existence check runs on the name as savedNameFor returns it, so a typed name that is
    // altered on saving is still matched with the preset it would replace.
    presetDialog.showSave (
        name,
        [this] (const juce::String& n)
        { return processor.presetManager.userPresetExists (CresswinPresetManager::savedNameFor (n)); },
        [this] (const juce::String& n) { return processor.presetManager.writePresetXml (n); },
        [] (const juce::String& n) { return CresswinPresetManager::savedNameFor (n); });
}

juce::PopupMenu CresswinEditor::buildSettingsMenu() const
{
    juce::PopupMenu sizes;
    // Ticks the size within one percent of the current scale: 1.25 ticks 125, while a stored 1.1
    // ticks none.
    for (auto p : windowSizes)
        sizes.addItem (windowSizeItemBase + p, juce::String (p) + " %", true, std::abs (uiScale * 100.0 - p) < 1.0);

    juce::PopupMenu menu;
    menu.addSubMenu ("Window Size", sizes);
    menu.addItem (manualItem, "Manual");
    return menu;
}

void CresswinEditor::showSettingsMenu()
{
    auto menu = buildSettingsMenu();
    menu.setLookAndFeel (&lookAndFeel);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&settingsButton).withParentComponent (&surface),
                        [safe = juce::Component::SafePointer<CresswinEditor> (this)] (int id)
                        {
                            if (safe != nullptr)
                                safe->settingsMenuItemChosen (id);
                        });
}

// 1125 becomes 1.25 and is saved for the next opening; 0, from a dismissed menu, does nothing.
void CresswinEditor::settingsMenuItemChosen (int id)
{
    if (id == manualItem)
        saveManual();
    else if (id > windowSizeItemBase)
        setUiScale ((id - windowSizeItemBase) / 100.0, true);
}

// Uses the full version, unlike the label in the header: Cresswin-v1.1.0-Manual.pdf.
juce::String CresswinEditor::manualFileName() { return productName + "-v" + productVersion + "-Manual.pdf"; }

juce::File CresswinEditor::manualCopyFile() { return manualExport().privateCopy(); }

// Hands over the fileChooser member, the one the destructor resets, along with a function that
// builds the chooser for a given start location.
void CresswinEditor::saveManual()
{
    manualExport().run (*this, fileChooser,
                        [] (const juce::File& start)
                        { return tolvane::platform::makePdfSaveChooser ("Save the " + productName + " manual", start); });
}
