/*
 * Builds, lays out and paints the plugin window, and runs its menus and file dialogs. A click
 * opens a menu asynchronously, the chosen id comes back to a handler, and from there the preset
 * manager is called, a save dialog opens or a message is shown. Menu and save dialog callbacks can
 * arrive after the window has closed, so they hold a SafePointer and test it first. The preset
 * dialog and the manual export use the same fileChooser member, which has to stay alive while its
 * dialog is open.
 */
#include "plugins/gattery/editor/GatteryEditor.h"

#include "plugins/gattery/editor/ManualExport.h"
#include "plugins/gattery/processor/GatteryProcessor.h"
#include "shared/platform/DefaultApplication.h"
#include "shared/platform/ManualExport.h"
#include "shared/platform/Folders.h"

// The editor keeps its own share of the theme and hands plain references to the look and the
// controls. The theme is declared before them in the class, so it is built first and destroyed
// after them.
GatteryEditor::GatteryEditor (GatteryProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      theme (gtry::theme::getSharedTheme()),
      editorLook (*theme),
      tideView (*theme, p.getDisplayFifo()),
      presetStrip (*theme, p.presetManager, p.stateProperties),
      rateKnob (*theme, p.parameters, "rate", "Rate", theme->blue),
      dampKnob (*theme, p.parameters, "damp", "Damp", theme->blue),
      depthKnob (*theme, p.parameters, "depth", "Depth", theme->blue),
      lpgKnob (*theme, p.parameters, "lpg", "LPG", theme->pink),
      mixKnob (*theme, p.parameters, "mix", "Mix", theme->ink),
      volumeKnob (*theme, p.parameters, "volume", "Volume", theme->ink),
      helpButton (*theme)
{
    setLookAndFeel (&editorLook);

    addAndMakeVisible (presetStrip);
    addAndMakeVisible (tideView);
    for (auto* knob : { &rateKnob, &dampKnob, &depthKnob, &lpgKnob, &mixKnob, &volumeKnob })
        addAndMakeVisible (*knob);
    addAndMakeVisible (helpButton);
    // Added last, so the card lies in front of the other children, and added without being made
    // visible: it stays hidden until there is a message.
    addChildComponent (message);

    // Plain this is enough in these callbacks, because the strip and the button are members and
    // cannot outlive the editor.
    presetStrip.onNameClicked = [this] { showPresetMenu(); };
    presetStrip.onLoadFailed = [this] { showLoadFailure(); };
    helpButton.onClick = [this] { showHelpMenu(); };

    // Comes last because setting the size calls resized(), which places the controls.
    setSize (520, 700);
}

GatteryEditor::~GatteryEditor()
{
    // The look is a member and is destroyed before the Component base, so the base must let go of
    // it first.
    setLookAndFeel (nullptr);
    // Ends a dialog that is still open while the rest of the editor is intact.
    fileChooser.reset();
}

void GatteryEditor::resized()
{
    // The strip and the tide view are both centred on x = 260, half the window width: 130 + 260 /
    // 2 and 120 + 280 / 2.
    presetStrip.setBounds (130, 90, 260, 26);
    tideView.setBounds (120, 128, 280, 280);

    // Knobs are 120 wide with gaps of 20, which leaves 60 free on both sides (340 + 120 = 460 of
    // 520). The rows are 116 apart, exactly a knob's height, and the lower one ends at 656, above
    // the footer rule that paint() draws at 666.
    const int columns[] = { 60, 200, 340 };
    gtry::ui::Knob* rows[2][3] = { { &rateKnob, &dampKnob, &depthKnob }, { &lpgKnob, &mixKnob, &volumeKnob } };
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            rows[row][column]->setBounds (columns[column], row == 0 ? 424 : 540, 120, 116);

    helpButton.setBounds (462, 28, 28, 28);
}

void GatteryEditor::paint (juce::Graphics& g)
{
    const auto& t = *theme;
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The cast picks the withAlpha overload that takes 0 to 255; the float overload expects 0 to
    // 1.
    auto alpha = [] (juce::Colour c, int a) { return c.withAlpha ((juce::uint8) a); };

    g.fillAll (t.paper);

    // A radial gradient whose edge lies 40 pixels beyond the bottom right corner, so the full
    // shade is not reached inside the window. The stop at 0.62 keeps the middle clear. At 520 x
    // 700 the radius is about 520, so shading starts some 323 pixels from the centre, and the
    // bottom corners, about 465 away, get an alpha near 156 of 217.
    juce::ColourGradient vignette (alpha (t.paper, 0), w * 0.5f, 0.45f * h, alpha (t.paperShade, 217), w + 40.0f, h + 40.0f, true);
    vignette.addColour (0.62, alpha (t.paper, 0));
    g.setGradientFill (vignette);
    g.fillRect (getLocalBounds());

    g.setColour (alpha (t.ink, 115));
    for (const auto& corner : { juce::Point<float> (0.0f, 0.0f), { w, 0.0f }, { 0.0f, h }, { w, h } })
    {
        // The signs point from the corner into the window, so one pair of lines serves all four
        // corners. At the bottom right both are -1 and the two lines cross at (510, 690).
        const auto sx = corner.x > 0.0f ? -1.0f : 1.0f, sy = corner.y > 0.0f ? -1.0f : 1.0f;
        g.drawLine (corner.x + 10.0f * sx, corner.y + 2.0f * sy, corner.x + 10.0f * sx, corner.y + 14.0f * sy, 0.8f);
        g.drawLine (corner.x + 2.0f * sx, corner.y + 10.0f * sy, corner.x + 14.0f * sx, corner.y + 10.0f * sy, 0.8f);
    }

    auto registrationMark = [&g] (juce::Point<float> centre)
    {
        g.drawEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (centre), 0.9f);
        g.drawLine (centre.x - 9.0f, centre.y, centre.x + 9.0f, centre.y, 0.9f);
        g.drawLine (centre.x, centre.y - 9.0f, centre.x, centre.y + 9.0f, 0.9f);
    };
    // Pink goes down first and shifted, then ink at the true place on top, like two printing
    // plates slightly out of register. The title below repeats this with its own shift of 2.2 and
    // 1.6.
    g.setColour (alpha (t.pink, 178));
    registrationMark ({ 44.0f + t.offsetX, 42.0f + t.offsetY });
    g.setColour (alpha (t.ink, 191));
    registrationMark ({ 44.0f, 42.0f });

    g.setFont (t.titleFont);
    g.setColour (alpha (t.pink, 217));
    g.drawText ("Gatt & Ery", juce::Rectangle<float> (2.2f, 17.6f, 520.0f, 50.0f), juce::Justification::centred, false);
    g.setColour (alpha (t.ink, 240));
    g.drawText ("Gatt & Ery", juce::Rectangle<float> (0.0f, 16.0f, 520.0f, 50.0f), juce::Justification::centred, false);

    g.setFont (t.tagFont);
    g.setColour (alpha (t.blue, 230));
    g.drawText ("RANDOM BBD MODULATOR", juce::Rectangle<float> (0.0f, 66.0f, 520.0f, 14.0f), juce::Justification::centred, false);

    g.setColour (alpha (t.ink, 89));
    g.drawLine (40.0f, 666.0f, 480.0f, 666.0f, 0.8f);

    g.setColour (t.inkSoft);
    g.drawText ("TOLVANE", juce::Rectangle<float> (40.0f, 672.0f, 240.0f, 16.0f), juce::Justification::centredLeft, false);
    g.setFont (t.smallFont);
    g.drawText ("No. 1.1", juce::Rectangle<float> (320.0f, 671.0f, 160.0f, 16.0f), juce::Justification::right, false);
}

// Runs after the children have painted, so the grain covers the controls as well as the
// background. Passing the clip bounds limits the work to the area being redrawn.
void GatteryEditor::paintOverChildren (juce::Graphics& g) { theme->drawGrain (g, g.getClipBounds()); }

// Item ids are a start value plus the index in the list, so handlePresetMenuResult() must get the
// same userNames to map an id back to its preset.
juce::PopupMenu GatteryEditor::makePresetMenu (const juce::StringArray& userNames)
{
    auto& presets = processor.presetManager;
    const auto current = presets.getPresetName();
    // Settles which entry is ticked when a user preset has the same name as a factory one: the
    // user entry gets the tick and the factory entry does not.
    const auto isUser = presets.userPresetExists (current);

    juce::PopupMenu menu;
    // The menu is parented to the top level component, which can lie above the editor, so it is
    // given the editor's look explicitly.
    menu.setLookAndFeel (&editorLook);

    menu.addSectionHeader ("Factory");
    for (int i = 0; i < gtry::presets::PresetManager::getNumFactoryPresets(); ++i)
    {
        const auto name = gtry::presets::PresetManager::getFactoryPresetName (i);
        menu.addItem (firstFactoryId + i, name, true, ! isUser && name == current);
    }

    if (! userNames.isEmpty())
    {
        menu.addSectionHeader ("My presets");
        for (int i = 0; i < userNames.size(); ++i)
            menu.addItem (firstUserId + i, userNames[i], true, isUser && userNames[i] == current);
    }

    menu.addSeparator();
    menu.addItem (savePresetId, juce::String::fromUTF8 ("Save preset\xe2\x80\xa6"));
    menu.addItem (showFolderId, "Show preset folder");
    return menu;
}

void GatteryEditor::handlePresetMenuResult (int result, const juce::StringArray& userNames)
{
    auto& presets = processor.presetManager;

    // A dismissed menu returns 0, which matches no branch since ids start at 1. User ids map back
    // by subtraction: 10002 is userNames[2].
    if (result >= firstFactoryId && result < firstFactoryId + gtry::presets::PresetManager::getNumFactoryPresets())
    {
        presets.loadFactoryPreset (result - firstFactoryId);
    }
    else if (result >= firstUserId && result < firstUserId + userNames.size())
    {
        if (! presets.loadUserPreset (userNames[result - firstUserId]))
            showLoadFailure();
    }
    else if (result == savePresetId)
    {
        showSavePresetDialog();
    }
    else if (result == showFolderId)
    {
        const auto folder = presets.getPresetFolder();
        // An empty File means there is no preset folder. createDirectory() also succeeds if the
        // folder already exists, so this opens an old folder as well as a new one.
        if (folder != juce::File() && folder.createDirectory())
            tolvane::platform::openWithDefaultApplication (folder);
    }
}

void GatteryEditor::showPresetMenu()
{
    // The names are read once and copied into the callback, so an id still means the same preset
    // if the folder changes while the menu is open.
    const auto names = processor.presetManager.getUserPresetNames();

    makePresetMenu (names).showMenuAsync (juce::PopupMenu::Options()
                                              .withTargetComponent (&presetStrip)
                                              .withMinimumWidth (presetStrip.getWidth())
                                              .withParentComponent (getTopLevelComponent()),
                                          [safeThis = juce::Component::SafePointer<GatteryEditor> (this), names] (int result)
                                          {
                                              if (safeThis != nullptr)
                                                  safeThis->handlePresetMenuResult (result, names);
                                          });
}

juce::File GatteryEditor::suggestedPresetFile() const
{
    const auto folder = processor.presetManager.getPresetFolder();
    if (folder == juce::File())
        return {};

    // A loaded user preset is proposed as its own file, so saving replaces it rather than making
    // a second preset of a name the file-name rule changed ("Take #2" is no "Take 2").
    auto& presets = processor.presetManager;
    const auto name = presets.getPresetName();
    if (presets.userPresetExists (name))
        return presets.getUserPresetFile (name);

    // Other names may hold characters that a file name cannot, so they are made legal before the
    // extension is added.
    return folder.getChildFile (juce::File::createLegalFileName (name) + gtry::presets::PresetManager::fileExtension);
}

void GatteryEditor::showSavePresetDialog()
{
    const auto folder = processor.presetManager.getPresetFolder();

    // Without an app-data folder, or one that cannot be made, there is nowhere to keep presets.
    if (folder == juce::File() || ! folder.createDirectory())
    {
        showMessage ("Save preset", "The preset could not be saved.");
        return;
    }

    // The chooser is kept in a member because launchAsync() returns at once and the dialog needs
    // the object until it finishes. Assigning a new one ends an earlier dialog.
    fileChooser = tolvane::platform::makeSaveChooser ("Save preset", suggestedPresetFile(),
                                                      juce::String ("*") + gtry::presets::PresetManager::fileExtension);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safeThis = juce::Component::SafePointer<GatteryEditor> (this)] (const juce::FileChooser& chooser)
                              {
                                  const auto chosen = chooser.getResult();
                                  // Cancelling gives an empty File, and then nothing is saved.
                                  if (safeThis != nullptr && chosen != juce::File())
                                      safeThis->finishPresetSave (chosen);
                              });
}

void GatteryEditor::finishPresetSave (const juce::File& chosen)
{
    if (! processor.presetManager.savePreset (chosen))
        showMessage ("Save preset", "The preset could not be saved.");
}

void GatteryEditor::showMessage (const juce::String& title, const juce::String& text)
{
    // Keeps the text, without the title, for getLastMessage().
    lastMessage = text;
    message.showMessage (title, text);
}

void GatteryEditor::showLoadFailure()
{
    // The sound and the name stay as they were; without a word the choice would seem ignored.
    showMessage ("Load preset", "This preset could not be loaded.");
}

void GatteryEditor::showHelpMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&editorLook);
    menu.addItem (manualId, "Manual");

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&helpButton).withParentComponent (getTopLevelComponent()),
                        [safeThis = juce::Component::SafePointer<GatteryEditor> (this)] (int result)
                        {
                            // manualId equals firstFactoryId, which does no harm because the two
                            // menus have separate callbacks.
                            if (safeThis != nullptr && result == manualId)
                                safeThis->exportManual();
                        });
}

void GatteryEditor::exportManual()
{
    // The exporter receives the editor's fileChooser itself, not a copy, and a function that
    // builds the PDF save dialog from a starting file.
    gtry::ui::ManualExport::exporter().run (*this, fileChooser,
                                            [] (const juce::File& start)
                                            { return tolvane::platform::makePdfSaveChooser ("Save the Gatt & Ery manual", start); });
}
