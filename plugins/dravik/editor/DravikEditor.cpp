/*
 * Builds and runs the instrument's window: the constructor makes the controls children of one
 * board, resized() places them in fixed board units, and a transform on the board does the
 * scaling. Preset actions go to the processor or the stored presets first; the box follows, and
 * the host is told once something has changed. A timer polls the preset name, the key range and
 * the split, so changes made outside the window show up too. Box ids from 1 are factory presets
 * and those from 1001 user presets, by position in userPresetNames, so list and box must be
 * refilled together.
 */
#include "plugins/dravik/editor/DravikEditor.h"

#include "plugins/dravik/editor/DravikLook.h"
#include "plugins/dravik/presets/DravikPresets.h"
#include "plugins/dravik/processor/DravikProcessor.h"
#include "plugins/halvesk/editor/ManualChooser.h"
#include "shared/decks/SettingsMenu.h"
#include "shared/decks/WindowScale.h"
#include "shared/platform/ManualExport.h"
#include "shared/platform/PresetFiles.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>

const char* const manualChooserTitle = "Save the Dravik manual";

namespace
{
using namespace dravik::ui;

// Also the key under which the window scale is read and stored: under a new name, a scale
// remembered before would no longer be asked for.
const juce::String productName { "Dravik" };
const juce::String productVersion { "1.1.0" };

// Factory ids run from 1 to the number of factory presets, so the two ranges stay apart as long as
// there are no more than 1000 of those.
constexpr int firstUserPresetId = 1001;
constexpr int lowestKey = 36;  // C1, the keyboard's first key
constexpr int highestKey = 96; // C6
// Five octaves of seven white keys and the top C: 5 * 7 + 1 = 36. resized() divides the keyboard's
// width by this, so it must change along with the two end keys.
constexpr int whiteKeysShown = 36; // the white keys from 36 to 96
constexpr int faderWidth = 54;
constexpr int faderHeight = 252;
constexpr int panelGap = 10;
const juce::Rectangle<int> keyboardBounds { 14, 458, 1212, 130 };
// Encloses all that paintSplitMarker() draws, which lies between y 434 and 454, so a moved split
// repaints this strip and not the whole board.
const juce::Rectangle<int> markerStrip { 0, 432, 1240, 26 };

const juce::Colour boardTop { 0xff141414 };
const juce::Colour boardBottom { 0xff0a0a0a };
const juce::Colour plateColour { 0xff050505 };

// The comparison is exact and case-sensitive: "warm" does not match a factory preset called
// "Warm".
bool isFactoryName (const juce::String& name)
{
    const auto& factory = dravik::presets::getFactoryPresets();
    return std::any_of (factory.begin(), factory.end(), [&] (const auto& preset) { return preset.name == name; });
}

// A user preset may not take a factory preset's name: it would hide it in the box.
juce::String userNameFor (const juce::String& name)
{
    // With a factory preset "Warm", the name "Warm" becomes "Warm (User)". That result is no
    // factory name unless one is spelled just so, so saving under it again adds no second suffix.
    return isFactoryName (name) ? name + " (User)" : name;
}
} // namespace

DravikEditor::DravikEditor (DravikProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), processor (processorToEdit), keyboard (processorToEdit.keyboardState)
{
    setLookAndFeel (&lookAndFeel);

    surface.painter = [this] (juce::Graphics& g) { paintSurface (g); };
    surface.overPainter = [this] (juce::Graphics& g) { paintSplitMarker (g); };
    // Opaque promises JUCE that the painter covers the whole board; the full-size gradient fill at
    // the start of paintSurface() keeps that promise.
    surface.setOpaque (true);
    addAndMakeVisible (surface);

    // The order of these calls is the order from left to right, and their number sets the panel's
    // width. One more string fader would push everything to its right by 54 units and narrow the
    // two side panels from 182 to 128.
    addFader (stringFaders, "str_violin", "Violin", creamCapColour);
    addFader (stringFaders, "str_viola", "Viola", creamCapColour);
    addFader (stringFaders, "str_cello", "Cello", creamCapColour);
    addFader (stringFaders, "str_bass", "Bass", creamCapColour);
    addFader (stringFaders, "str_attack", "Attack", whiteCapColour);
    addFader (stringFaders, "str_release", "Release", whiteCapColour);

    addFader (synthFaders, "syn_level", "Level", accentColour);
    addFader (synthFaders, "syn_cutoff", "Cutoff", accentColour);
    addFader (synthFaders, "syn_reso", "Reso", accentColour);
    addFader (synthFaders, "syn_env", "Env\nAmount", accentColour);
    addFader (synthFaders, "syn_lfo_rate", "LFO\nRate", whiteCapColour);
    addFader (synthFaders, "syn_lfo_depth", "LFO\nDepth", whiteCapColour);
    addFader (synthFaders, "syn_a", "Attack", creamCapColour);
    addFader (synthFaders, "syn_d", "Decay", creamCapColour);
    addFader (synthFaders, "syn_s", "Sustain", creamCapColour);
    addFader (synthFaders, "syn_r", "Release", creamCapColour);

    bassFader = std::make_unique<Fader> (processor.parameters, "bass_level", "Level", whiteCapColour);
    surface.addAndMakeVisible (*bassFader);

    addRocker ("syn_foot", "Footage", "8'", "4'");
    addRocker ("syn_hollow", "Waveform", "Normal", "Hollow");
    addRocker ("syn_trigger", "Trigger", "Single", "Multi");
    addRocker ("syn_mode", "Voicing", "Para", "Poly");
    addRocker ("syn_chorus", "Chorus", "Off", "On");

    staccatoRocker = makeStaccatoRocker (processor.parameters);
    surface.addAndMakeVisible (*staccatoRocker);
    rangeRocker = makeRangeRocker (processor.parameters);
    surface.addAndMakeVisible (*rangeRocker);

    // resized() reaches the knobs of this list and the next by index, so the order here decides
    // their places: split and transpose, then tune and volume above the three pans.
    addKnob (keyboardKnobs, "kb_split", "Split");
    addKnob (keyboardKnobs, "kb_transpose", "Transpose");

    addKnob (outputKnobs, "m_tune", "Tune");
    addKnob (outputKnobs, "m_volume", "Volume");
    addKnob (outputKnobs, "pan_strings", "Str Pan");
    addKnob (outputKnobs, "pan_synth", "Syn Pan");
    addKnob (outputKnobs, "pan_bass", "Bass Pan");

    presetBox.setJustificationType (juce::Justification::centredLeft);
    // Each choice comes with its item: a refresh of the box before an asynchronous notification ran would
    // otherwise have it reload the sound shown then. A selection changed any other way goes straight back.
    presetBox.onItemChosen = [this] (int itemId) { presetChosen (itemId); };
    presetBox.onChange = [this] { updatePresetDisplay (currentPresetName()); };
    surface.addAndMakeVisible (presetBox);

    for (auto* button : { &prevButton, &nextButton, &saveButton, &deleteButton, &settingsButton })
        surface.addAndMakeVisible (*button);
    prevButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (1); };
    saveButton.onClick = [this] { showSavePresetDialog(); };
    deleteButton.onClick = [this] { showDeletePresetDialog(); };
    settingsButton.onClick = [this] { showSettingsMenu(); };
    settingsButton.setTooltip ("Window size and manual");

    rebuildPresetMenu();

    keyboard.setAvailableRange (lowestKey, highestKey);
    keyboard.setLowestVisibleKey (lowestKey);
    // Note 60 then counts as C3, which makes keys 36 and 96 read as C1 and C6.
    keyboard.setOctaveForMiddleC (3);
    // The range parameter is read afresh at each call, so a change of range needs no new setup
    // here; timerCallback() just repaints the keyboard.
    keyboard.isKeyPlayable = [this] (int note)
    { return rangeIsFull() || (note >= DravikProcessor::lowestKeyOf49 && note <= DravikProcessor::highestKeyOf49); };
    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colour (0xfff4efe4));
    keyboard.setColour (juce::MidiKeyboardComponent::blackNoteColourId, juce::Colour (0xff111111));
    keyboard.setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, juce::Colour (0xff6d675c));
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, accentColour.withAlpha (0.75f));
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, accentColour.withAlpha (0.25f));
    keyboard.setColour (juce::MidiKeyboardComponent::shadowColourId, juce::Colours::black.withAlpha (0.5f));
    keyboard.setColour (juce::MidiKeyboardComponent::upDownButtonBackgroundColourId, wellColour);
    keyboard.setColour (juce::MidiKeyboardComponent::upDownButtonArrowColourId, accentColour);
    // Typing must reach the host, not play notes.
    keyboard.setWantsKeyboardFocus (false);
    keyboard.setMouseClickGrabsKeyboardFocus (false);
    surface.addAndMakeVisible (keyboard);
    // Added after the controls, so that it lies above them, and not made visible, so that it stays
    // hidden until there is something to show.
    surface.addChildComponent (message);

    surface.setBounds (0, 0, designWidth, designHeight);

    // Has to come after all controls exist: a change of size runs resized(), which uses bassFader
    // and the knobs by index and divides by the number of synth rockers. Nothing is stored, as the
    // scale was only just read.
    setUiScale (windowScale::read (productName), false);
    // About 15 checks a second.
    startTimer (66);
}

DravikEditor::~DravikEditor()
{
    stopTimer();
    // A box left open would outlive the look it is drawn with.
    delete openDialog.getComponent();
    // The look is a member and is destroyed before the component base class, which must not be
    // left pointing at it.
    setLookAndFeel (nullptr);
}

// The list owns the fader and the surface only shows it. Its position in the list becomes its
// place in the row, see layoutFaderRow().
void DravikEditor::addFader (std::vector<std::unique_ptr<Fader>>& list, const juce::String& parameterId,
                             const juce::String& label, juce::Colour capColour)
{
    list.push_back (std::make_unique<Fader> (processor.parameters, parameterId, label, capColour));
    surface.addAndMakeVisible (*list.back());
}

void DravikEditor::addKnob (std::vector<std::unique_ptr<Knob>>& list, const juce::String& parameterId,
                            const juce::String& label)
{
    list.push_back (std::make_unique<Knob> (processor.parameters, parameterId, label));
    surface.addAndMakeVisible (*list.back());
}

void DravikEditor::addRocker (const juce::String& parameterId, const juce::String& label, const juce::String& offText,
                              const juce::String& onText)
{
    synthRockers.push_back (makeRocker (processor.parameters, parameterId, label, offText, onText));
    surface.addAndMakeVisible (*synthRockers.back());
}

void DravikEditor::setUiScale (float scale, bool store)
{
    // Set before apply(), because a change of size runs resized() at once and that reads uiScale
    // for the board's transform. The clamped value is also the one stored, so an out-of-range
    // scale is not remembered.
    uiScale = windowScale::clamp (scale);
    if (store)
        windowScale::store (productName, uiScale);
    windowScale::apply (*this, { designWidth, designHeight }, uiScale);
}

void DravikEditor::resized()
{
    // From here on all positions are board units, whatever the window's size. At a scale of 1.5
    // the preset box at 662, 16 appears at 993, 24, and no child needs to know the scale.
    surface.setBounds (0, 0, designWidth, designHeight);
    surface.setTransform (juce::AffineTransform::scale (uiScale));

    prevButton.setBounds (626, 16, 32, 32);
    presetBox.setBounds (662, 16, 332, 32);
    nextButton.setBounds (998, 16, 32, 32);
    saveButton.setBounds (1042, 16, 64, 32);
    deleteButton.setBounds (1112, 16, 70, 32);
    settingsButton.setBounds (1194, 16, 32, 32);

    // 54 units for each fader plus a margin of 11 on both sides: six string faders give 346, ten
    // synth faders 562.
    const auto rowWidth = [] (size_t faders) { return (int) faders * faderWidth + 22; };
    stringsArea = { 14, 78, rowWidth (stringFaders.size()), 352 };
    // Each panel starts where the one before it ends, so the order of these lines matters. With
    // the present faders the panels begin at x 14, 370, 942 and 1044.
    synthArea = { stringsArea.getRight() + panelGap, 78, rowWidth (synthFaders.size()), 352 };
    bassArea = { synthArea.getRight() + panelGap, 78, 92, 352 };
    const int sideX = bassArea.getRight() + panelGap;
    // The side panels take what is left up to the keyboard's right edge: 1226 - 1044 = 182.
    keyboardArea = { sideX, 78, keyboardBounds.getRight() - sideX, 140 };
    outputArea = juce::Rectangle<int>::leftTopRightBottom (sideX, keyboardArea.getBottom() + panelGap,
                                                           keyboardArea.getRight(), stringsArea.getBottom());

    layoutFaderRow (stringFaders, stringsArea);
    layoutFaderRow (synthFaders, synthArea);
    bassFader->setBounds (bassArea.getCentreX() - faderWidth / 2, bassArea.getY() + 34, faderWidth, faderHeight);

    const int rockerY = synthArea.getBottom() - 70;
    // The rockers share the width inside the margins: 540 / 5 = 108 each. The cast keeps the
    // division in signed integers, and the list must not be empty.
    const int rockerWidth = (synthArea.getWidth() - 22) / (int) synthRockers.size();
    for (size_t i = 0; i < synthRockers.size(); ++i)
        synthRockers[i]->setBounds (synthArea.getX() + 11 + (int) i * rockerWidth, rockerY, rockerWidth, 62);
    staccatoRocker->setBounds (bassArea.getX() + 4, rockerY, bassArea.getWidth() - 8, 62);

    // Each of the side panels holds three knob columns inside an 8-unit margin.
    const int column = (keyboardArea.getWidth() - 16) / 3;
    // With a panel width of 182 a column is 166 / 3 = 55, the remainder being dropped.
    const int left = keyboardArea.getX() + 8;
    keyboardKnobs[0]->setBounds (left, keyboardArea.getY() + 34, column, 96);
    keyboardKnobs[1]->setBounds (left + column, keyboardArea.getY() + 34, column, 96);
    // Takes the third column together with the units lost in the division: 166 - 110 = 56, so the
    // row ends exactly at the margin.
    rangeRocker->setBounds (left + 2 * column, keyboardArea.getY() + 49, keyboardArea.getWidth() - 16 - 2 * column, 66);

    // The panel is 202 high; 170 remain below the title for two rows of 85, and a knob is 81 high,
    // which leaves a gap of 4 between the rows.
    const int rowHeight = (outputArea.getHeight() - 32) / 2;
    const int firstRow = outputArea.getY() + 34;
    const int knobHeight = rowHeight - 4;
    // Two knobs over three: half a column of indent centres the upper pair above the row of pans.
    outputKnobs[0]->setBounds (left + column / 2, firstRow, column, knobHeight);
    outputKnobs[1]->setBounds (left + column / 2 + column, firstRow, column, knobHeight);
    for (int i = 0; i < 3; ++i)
        outputKnobs[(size_t) (2 + i)]->setBounds (left + i * column, firstRow + rowHeight, column, knobHeight);

    keyboard.setBounds (keyboardBounds);
    // 1212 / 36 is about 33.7 units for a white key, so the whole range fits and neither scroll
    // buttons nor scrolling are needed.
    keyboard.setKeyWidth ((float) keyboardBounds.getWidth() / (float) whiteKeysShown);
    keyboard.setScrollButtonsVisible (false);
    keyboard.setLowestVisibleKey (lowestKey);
}

void DravikEditor::layoutFaderRow (std::vector<std::unique_ptr<Fader>>& faders, juce::Rectangle<int> area)
{
    for (size_t i = 0; i < faders.size(); ++i)
        faders[i]->setBounds (area.getX() + 11 + faderWidth * (int) i, area.getY() + 34, faderWidth, faderHeight);
}

void DravikEditor::paint (juce::Graphics& g)
{
    // The opaque board covers this fill, which shows only where the scaled board does not quite
    // reach the window's edge.
    g.fillAll (headerColour);
}

void DravikEditor::paintSurface (juce::Graphics& g)
{
    // Painted from back to front: the background first, then the header, the panels and what lies
    // on them. The panel rectangles come from resized(), so the drawing follows the layout by
    // itself.
    g.setGradientFill (juce::ColourGradient (boardTop, 0.0f, 0.0f, boardBottom, 0.0f, (float) designHeight, false));
    g.fillRect (0, 0, designWidth, designHeight);

    g.setColour (headerColour);
    g.fillRect (0, 0, designWidth, 66);

    const float logoAlphas[] = { 1.0f, 0.75f, 0.5f };
    for (int i = 0; i < 3; ++i)
    {
        g.setColour (accentColour.withAlpha (logoAlphas[i]));
        g.fillRect (14, 17 + 11 * i, 34, 6);
    }

    g.setColour (textColour);
    g.setFont (makeFont (34.0f, true, 0.22f));
    g.drawText ("DRAVIK", 58, 8, 220, 40, juce::Justification::centredLeft);

    g.setColour (accentColour);
    g.setFont (makeFont (10.5f, true, 0.2f));
    g.drawText ("STRING ENSEMBLE  -  SYNTHESIZER  -  BASS", 60, 44, 340, 14, juce::Justification::centredLeft);

    g.setColour (mutedTextColour);
    g.setFont (makeFont (10.5f, false, 0.12f));
    g.drawText ("TOLVANE", 270, 22, 160, 16, juce::Justification::centredLeft);

    g.setColour (accentColour);
    // Covers the last three units of the 66-unit header, as its lower edge.
    g.fillRect (0, 63, designWidth, 3);

    drawPanel (g, stringsArea, "STRINGS");
    drawPanel (g, synthArea, "SYNTHESIZER");
    drawPanel (g, bassArea, "BASS");
    drawPanel (g, keyboardArea, "KEYBOARD");
    drawPanel (g, outputArea, "OUTPUT");

    // Sits in the strings panel at the height where the synth panel has its rockers: both start 70
    // units above the panel's bottom.
    const juce::Rectangle<int> plate (stringsArea.getX() + 14, stringsArea.getBottom() - 70, stringsArea.getWidth() - 28, 50);
    g.setColour (plateColour);
    g.fillRoundedRectangle (plate.toFloat(), 4.0f);
    // 0x59 is 89 of 255, about 35 % opacity. The cast selects the overload taking a byte; a plain
    // int would fit that and the float one equally well and not compile.
    g.setColour (accentColour.withAlpha ((juce::uint8) 0x59));
    // A lamp with a halo: both circles are centred 17 units from the plate's left and 25 from its
    // top, half its height.
    g.fillEllipse ((float) plate.getX() + 9.0f, (float) plate.getY() + 17.0f, 16.0f, 16.0f);
    g.setColour (accentColour);
    g.fillEllipse ((float) plate.getX() + 12.0f, (float) plate.getY() + 20.0f, 10.0f, 10.0f);

    g.setColour (textColour);
    g.setFont (makeFont (11.5f, true, 0.14f));
    g.drawText ("3-VOICE CHORUS PHASER", plate.getX() + 32, plate.getY() + 7, plate.getWidth() - 32, 18,
                juce::Justification::centredLeft);
    g.setColour (mutedTextColour);
    g.setFont (makeFont (11.0f, false, 0.0f));
    g.drawText ("Violin/Viola poly  -  Cello/Bass below split", plate.getX() + 32, plate.getY() + 25,
                plate.getWidth() - 32, 18, juce::Justification::centredLeft);

    // The dark ground for the split marker and the keyboard, from the panels' lower end to the
    // bottom of the board: 432 + 168 = 600.
    g.setColour (headerColour);
    g.fillRect (0, 432, designWidth, 168);
}

void DravikEditor::drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title)
{
    const auto bounds = area.toFloat();
    g.setColour (panelColour);
    g.fillRoundedRectangle (bounds, 5.0f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 5.0f, 1.0f);

    const auto font = makeFont (13.0f, true, 0.18f);
    g.setColour (accentColour);
    g.setFont (font);
    g.drawText (title, area.getX() + 12, area.getY() + 4, area.getWidth() - 24, 26, juce::Justification::centredLeft);

    // The rule fills the line from 10 units after the title to the right margin. The width must be
    // measured in the font the title is drawn with, or the gap would vary from title to title.
    const float ruleStart = (float) area.getX() + 12.0f + std::ceil (font.getStringWidthFloat (title)) + 10.0f;
    const float ruleEnd = (float) area.getRight() - 12.0f;
    // A title too long for its panel leaves no room, and then the rule is left out instead of
    // getting a negative width.
    if (ruleEnd > ruleStart)
        g.fillRect (ruleStart, (float) area.getY() + 16.0f, ruleEnd - ruleStart, 2.0f);
}

void DravikEditor::paintSplitMarker (juce::Graphics& g)
{
    const int split = splitKey();
    // A split outside the shown keys has no position on the keyboard to point at.
    if (split < lowestKey || split > highestKey)
        return;

    // The key's position is relative to the keyboard, so the keyboard's own x is added to get
    // board units. For a split at 60, fourteen white keys lie to its left: 14 + 14 * 33.67 is
    // about 485.
    const float left = (float) keyboard.getX();
    const float x = left + keyboard.getKeyStartPosition (split);

    juce::Path triangle;
    triangle.addTriangle (x - 6.0f, 445.0f, x + 6.0f, 445.0f, x, 454.0f);
    g.setColour (accentColour);
    g.fillPath (triangle);
    // The line runs over the keys below the split and stops just short of the triangle. With the
    // split on the lowest key x equals left, and there is nothing to underline.
    if (x - 7.0f > left)
        g.fillRect (left, 452.0f, x - 7.0f - left, 2.0f);

    g.setFont (makeFont (10.0f, true, 0.15f));
    // At least 90 units wide, so the text keeps its room when the split is near the left end.
    g.drawText ("BASS / CELLO", juce::Rectangle<float> (left, 434.0f, juce::jmax (90.0f, x - left - 10.0f), 14.0f),
                juce::Justification::centredLeft);
    g.drawText ("SPLIT", juce::Rectangle<float> (x + 10.0f, 439.0f, 60.0f, 14.0f), juce::Justification::centredLeft);
}

bool DravikEditor::rangeIsFull() const
{
    // The parameter is a float in its own units, so the switch is read by comparing with the
    // middle, not by testing for exactly 1.
    return processor.parameters.getRawParameterValue ("kb_range")->load() > 0.5f;
}

int DravikEditor::splitKey() const
{
    // Rounded, not cut off: 59.6 stands for key 60, where a plain cast would give 59.
    return (int) std::lround (processor.parameters.getRawParameterValue ("kb_split")->load());
}

juce::String DravikEditor::currentPresetName() const
{
    return dravik::presets::getPresetName (processor.presetContext);
}

void DravikEditor::timerCallback()
{
    // The name is compared with the one last displayed, so a quiet tick leaves the box alone.
    const auto name = currentPresetName();
    if (name != lastPresetName)
    {
        // A listed name needs only a new selection. An unknown one may belong to a preset stored
        // since the list was read, so the list is read again. Both ways record the name as
        // displayed, so even a name that stays unlisted causes one rebuild and not one at every
        // tick.
        if (userPresetNames.contains (name) || isFactoryName (name))
            updatePresetDisplay (name);
        else
            rebuildPresetMenu();
    }

    const int full = rangeIsFull() ? 1 : 0;
    // lastRangeFull starts at -1, which neither state equals, so the first tick repaints once.
    if (full != lastRangeFull)
    {
        lastRangeFull = full;
        keyboard.repaint();
    }

    const int split = splitKey();
    if (split != lastSplitKey)
    {
        lastSplitKey = split;
        surface.repaint (markerStrip);
    }
}

// Called after a successful load, save or delete. Failures and changes noticed by the timer do not
// come here.
void DravikEditor::tellHostProgramChanged()
{
    processor.announceProgramChange();
}

void DravikEditor::rebuildPresetMenu()
{
    // Each user item's id is its index in this list, so the ids held by the box lose their meaning
    // once the list is replaced. Hence the box is emptied and refilled right after, without a
    // notification that could pass for a choice.
    userPresetNames = dravik::presets::listUserPresets();
    presetBox.clear (juce::dontSendNotification);

    juce::String previousCategory;
    const auto& factory = dravik::presets::getFactoryPresets();
    for (size_t i = 0; i < factory.size(); ++i)
    {
        const auto& category = factory[i].category;
        // A heading is added where the category changes, so presets of one category must stand
        // together: A, A, B gives two headings, but A, B, A three. Presets without a category get
        // no heading, only a separator if a named group came before.
        if (category != previousCategory)
        {
            if (previousCategory.isNotEmpty())
                presetBox.addSeparator();
            if (category.isNotEmpty())
                presetBox.addSectionHeading (category);
            previousCategory = category;
        }
        presetBox.addItem (factory[i].name, (int) i + 1);
    }

    if (! userPresetNames.isEmpty())
    {
        presetBox.addSeparator();
        presetBox.addSectionHeading ("User");
        for (int i = 0; i < userPresetNames.size(); ++i)
            presetBox.addItem (userPresetNames[i], firstUserPresetId + i);
    }

    updatePresetDisplay (currentPresetName());
}

void DravikEditor::updatePresetDisplay (const juce::String& name)
{
    // Recorded before the search, so that the timer takes the name as shown even when neither list
    // has it.
    lastPresetName = name;

    const int userIndex = userPresetNames.indexOf (name);
    if (userIndex >= 0)
    {
        presetBox.setSelectedId (firstUserPresetId + userIndex, juce::dontSendNotification);
        return;
    }

    const auto& factory = dravik::presets::getFactoryPresets();
    for (size_t i = 0; i < factory.size(); ++i)
    {
        if (factory[i].name == name)
        {
            presetBox.setSelectedId ((int) i + 1, juce::dontSendNotification);
            return;
        }
    }

    // A name found in neither list is shown as plain text with no item selected. stepPreset()
    // recognises this state by an id missing from its list.
    presetBox.setText (name, juce::dontSendNotification);
}

void DravikEditor::presetChosen (int id)
{
    // JUCE uses 0 for no item.
    if (id <= 0)
        return;

    if (! loadPreset (id))
    {
        // Nothing changed: the box goes back to the sound that is still playing, and the host
        // hears of no new program.
        updatePresetDisplay (currentPresetName());
        showFailure ("Load Preset", "This preset could not be loaded.");
        return;
    }

    // Noted here so that the next tick does not take the editor's own change for one from outside.
    lastPresetName = currentPresetName();
    tellHostProgramChanged();
}

bool DravikEditor::loadPreset (int id)
{
    if (id < firstUserPresetId)
    {
        // Box ids start at 1 and programs at 0. This branch reports success without checking, as
        // setCurrentProgram() gives no result.
        processor.setCurrentProgram (id - 1);
        return true;
    }
    const auto index = id - firstUserPresetId;
    // An id past the end of the list counts as a failed load: with two user presets, 1003 gives
    // index 2, and the name is never looked up.
    return index < userPresetNames.size()
        && dravik::presets::loadUserPreset (processor.presetContext, userPresetNames[index]);
}

void DravikEditor::stepPreset (int delta)
{
    // The ids in the box's order, which closes the gap between the ranges: three factory and two
    // user presets give 1, 2, 3, 1001, 1002, and a step moves by place in this list, not by id.
    juce::Array<int> ids;
    for (int i = 0; i < (int) dravik::presets::getFactoryPresets().size(); ++i)
        ids.add (i + 1);
    for (int i = 0; i < userPresetNames.size(); ++i)
        ids.add (firstUserPresetId + i);

    // From a sound the box does not list either arrow starts at its first item.
    const int position = ids.indexOf (presetBox.getSelectedId());
    const auto step = tolvane::platform::stepThroughPresets (ids.size(), position, position < 0 ? 1 : delta,
                                                             [this, &ids] (int place) { return loadPreset (ids[place]); });
    if (step.loaded >= 0)
    {
        presetBox.setSelectedId (ids[step.loaded], juce::dontSendNotification);
        lastPresetName = currentPresetName();
        tellHostProgramChanged();
    }
    else
    {
        updatePresetDisplay (currentPresetName());
    }

    // Independent of the result above: a press that passed over an unreadable preset and then
    // loaded another changes the sound and still shows the message.
    if (! step.unreadable.isEmpty())
        showFailure ("Load Preset", "This preset could not be loaded.");
}

void DravikEditor::showSavePresetDialog()
{
    showDialog (juce::MessageBoxOptions()
                    .withIconType (juce::MessageBoxIconType::NoIcon)
                    .withTitle ("Save Preset")
                    .withMessage ("Name for the new preset:")
                    .withButton ("Save")
                    .withButton ("Cancel"),
                userNameFor (currentPresetName()),
                [this] (int result, juce::AlertWindow& window)
                { savePresetDialogFinished (result, window.getTextEditorContents ("name")); });
}

void DravikEditor::savePresetDialogFinished (int result, const juce::String& typedName)
{
    if (result != 1)
        return;

    const auto trimmed = typedName.trim();
    if (trimmed.isEmpty())
        return;

    if (! dravik::presets::saveUserPreset (processor.presetContext, userNameFor (trimmed)))
    {
        showFailure ("Save Preset", "The preset could not be saved.");
        return;
    }

    rebuildPresetMenu();
    tellHostProgramChanged();
}

void DravikEditor::showDeletePresetDialog()
{
    const auto name = currentPresetName();
    if (! userPresetNames.contains (name))
    {
        message.showMessage ("Delete Preset", "Factory presets can't be deleted. Select one of your own presets first.");
        return;
    }

    // The overlay is the editor's own: its answer never comes after the editor has gone.
    message.showQuestion ("Delete Preset", "Delete \"" + name + "\"?", "Delete",
                          [this, name] { deletePresetConfirmed (1, name); });
}

void DravikEditor::deletePresetConfirmed (int result, const juce::String& name)
{
    if (result != 1)
        return;

    if (! dravik::presets::deleteUserPreset (name))
    {
        showFailure ("Delete Preset", "The preset could not be deleted.");
        return;
    }

    processor.setCurrentProgram (0);
    rebuildPresetMenu();
    tellHostProgramChanged();
}

void DravikEditor::showFailure (const juce::String& title, const juce::String& text)
{
    message.showMessage (title, text);
}

void DravikEditor::showDialog (const juce::MessageBoxOptions& options, std::optional<juce::String> nameText,
                               std::function<void (int, juce::AlertWindow&)> onResult)
{
    auto* window = lookAndFeel.createAlertWindow (options.getTitle(), options.getMessage(), options.getButtonText (0),
                                                  options.getButtonText (1), options.getButtonText (2),
                                                  options.getIconType(), options.getNumButtons(), this);
    if (nameText.has_value())
        window->addTextEditor ("name", *nameText);
    // Created without a parent, the window would take the default look; it belongs to the editor.
    window->setLookAndFeel (&lookAndFeel);

    openDialog = window;
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safeThis = juce::Component::SafePointer<DravikEditor> (this),
                                  safeWindow = juce::Component::SafePointer<juce::AlertWindow> (window),
                                  onResult = std::move (onResult)] (int result)
                                 {
                                     if (safeThis != nullptr && safeWindow != nullptr && onResult != nullptr)
                                         onResult (result, *safeWindow);
                                 }),
                             true);

    if (onDialogShown)
        onDialogShown (*window, options);
}

void DravikEditor::showSettingsMenu()
{
    settingsMenu::show (*this, settingsButton, surface, uiScale, [this] { saveManual(); },
                        [this] (float scale) { setUiScale (scale, true); });
}

void DravikEditor::settingsMenuItemChosen (int result)
{
    settingsMenu::dispatch (result, [this] { saveManual(); }, [this] (float scale) { setUiScale (scale, true); });
}

void DravikEditor::saveManual()
{
    const tolvane::platform::ManualExport manual (BinaryData::DravikManual_pdf, (size_t) BinaryData::DravikManual_pdfSize,
                                                  productName + "-v" + productVersion + "-Manual.pdf");
    manual.run (*this, manualChooser, makeManualChooser);
}
