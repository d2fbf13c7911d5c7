/*
 * Keeps two sounds, A and B, for one plugin: the edited one lives in the parameters, the other
 * waits as text in the state properties next to the slot number. Plain sounds reach the parameters
 * through applySound, while user and factory morphs go through loadMorph, which also fills the
 * other slot and sets the glide. Presets are XML files in one folder, and stepping treats factory
 * and user presets as one numbered list. A fingerprint taken when a morph is loaded or saved later
 * tells whether it was changed.
 */
#include "plugins/korvalen/presets/PresetManager.h"

#include "plugins/korvalen/engine/morph/ChainOrder.h"
#include "plugins/korvalen/presets/FactoryPresets.h"
#include "shared/platform/PresetFiles.h"

#include <cmath>

namespace krvn::presets
{

namespace
{
// Keys of the stored state: renaming one would make values already stored under the old key
// unreachable.
const juce::Identifier presetNameId ("presetName");
const juce::Identifier abSlotId ("abSlot");
const juce::Identifier abOtherId ("abOther");

const char* const firstFactoryName = "Lucid Morning";

template <typename Callback, typename... Args>
void call (const Callback& callback, Args... args)
{
    if (callback)
        callback (args...);
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& p, tolvane::platform::StateProperties& s)
    : parameters (p), properties (s), presetFolder (tolvane::platform::productPresetFolder ("Korvalen"))
{
}

// Two stored names are reported under other names on each read, while the property keeps its
// stored spelling. Compare names through this getter, not through the property, or those two will
// not match.
juce::String PresetManager::getPresetName() const
{
    const auto stored = properties.get (presetNameId, firstFactoryName).toString();
    if (stored == "Kick Me Harder")
        return "Shake Me Harder";
    if (stored == "Calm Before the Kick")
        return "Calm Before the Shake";
    return stored;
}

void PresetManager::setPresetName (const juce::String& name)
{
    properties.set (presetNameId, name);
    call (onPresetNameChanged);
}

// A user preset file with the current name wins over a factory preset of the same name, so the
// result is then -1, as it is for a name found in neither place.
int PresetManager::getCurrentProgramIndex() const
{
    const auto name = getPresetName();
    if (name.isNotEmpty() && userPresetExists (name))
        return -1;
    for (int i = 0; i < getNumFactoryPresets(); ++i)
        if (getFactoryPresetName (i) == name)
            return i;
    return -1;
}

// Whatever is stored, the result is 0 (A) or 1 (B): a missing value or a stray 7 reads as A.
int PresetManager::getSlot() const { return (int) properties.get (abSlotId, 0) == 1 ? 1 : 0; }

juce::String PresetManager::getOtherSoundText() const { return properties.get (abOtherId).toString(); }

// Both properties are written before the callback runs, so a listener sees the new slot together
// with its matching text. An unchanged state returns early and triggers no callback.
void PresetManager::setSlotState (int slot, const juce::String& otherText)
{
    if (slot == getSlot() && otherText == getOtherSoundText())
        return;
    properties.set (abOtherId, otherText);
    properties.set (abSlotId, slot == 1 ? 1 : 0);
    call (onSlotChanged);
}

juce::String PresetManager::getCurrentSoundText()
{
    return toSingleLineText (*createSoundPresetXml (parameters, getPresetName()));
}

// Text that does not parse is refused before a parameter is touched. The name argument wins if
// given, then the name attribute in the text, then "pasted sound". A parameter whose id equals
// keepId holds its present value.
bool PresetManager::loadSoundText (const juce::String& text, const juce::String& name, const juce::String& keepId)
{
    auto xml = parseSoundText (text);
    // A sound without a single PARAM would change nothing yet rename the sound: not a sound.
    if (xml == nullptr || xml->getChildByName ("PARAM") == nullptr)
        return false;

    applySound (readSoundValues (*xml), keepId);

    juce::String newName = name;
    if (newName.isEmpty())
        newName = xml->hasAttribute ("name") ? xml->getStringAttribute ("name") : juce::String ("pasted sound");
    setPresetName (newName);
    return true;
}

void PresetManager::switchToSlot (int slot)
{
    const int target = slot == 1 ? 1 : 0;
    if (target == getSlot())
        return;

    // The hold is released at the end of this method, so an early return added in between would
    // leave it on.
    call (onHold, true);
    const auto other = getOtherSoundText();
    // The live sound must be captured before loadSoundText overwrites the parameters, as this text
    // becomes the other slot's content.
    const auto current = getCurrentSoundText();
    if (other.isNotEmpty())
    {
        // Unless mixMorph is on, the mix stays where it is when the sounds are swapped. With an
        // empty other slot nothing is loaded, and both slots end up with the same sound.
        const bool mixMoves = getParameterPlainValue ("mixMorph") > 0.5f;
        loadSoundText (other, {}, mixMoves ? juce::String() : juce::String ("mix"));
    }
    setSlotState (target, current);
    call (onHold, false);
}

// Swaps the sounds, then moves the morph parameter to the end that matches the new slot: 1 for B,
// 0 for A. The gesture calls let the host treat this as one complete edit.
void PresetManager::toggleSlot()
{
    const int before = getSlot();
    switchToSlot (before == 1 ? 0 : 1);
    if (auto* morph = parameters.getParameter ("morph"))
    {
        morph->beginChangeGesture();
        morph->setValueNotifyingHost (getSlot() == 1 ? 1.0f : 0.0f);
        morph->endChangeGesture();
    }
}

void PresetManager::copySoundToOther() { setSlotState (getSlot(), getCurrentSoundText()); }

// The order is A then B whichever slot is being edited. With A = X and B = Y, slot 0 gives current
// X, other Y, and slot 1 gives current Y, other X: both yield "X|Y", so a mere swap is no change.
juce::String PresetManager::getStateFingerprint()
{
    const auto current = canonicalSoundText (getCurrentSoundText());
    const auto other = canonicalSoundText (getOtherSoundText());
    return getSlot() == 1 ? other + "|" + current : current + "|" + other;
}

// An empty other slot, or two sounds that are equal in canonical form, is no morph and so has
// nothing to save. Otherwise the state is compared with the fingerprint from the last morph load
// or save.
bool PresetManager::hasUnsavedMorph()
{
    const auto otherText = getOtherSoundText();
    if (otherText.isEmpty())
        return false;
    if (canonicalSoundText (otherText) == canonicalSoundText (getCurrentSoundText()))
        return false;
    return getStateFingerprint() != savedFingerprint;
}

// Writes just the parameters listed in values; those not listed stay as they are, so a full reset
// needs a full list such as getDefaultSound gives. Unknown ids and non-sound parameters are
// skipped. Each write has its own gesture.
void PresetManager::applySound (const juce::NamedValueSet& values, const juce::String& keepId)
{
    for (const auto& entry : values)
    {
        const auto id = entry.name.toString();
        if (isNonSoundParameter (id) || (keepId.isNotEmpty() && id == keepId))
            continue;
        auto* parameter = parameters.getParameter (id);
        const double value = entry.value;
        // A number that is not finite counts as one that could not be read.
        if (parameter == nullptr || ! std::isfinite (value))
            continue;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (toNormalisedSnapped (*parameter, (float) value));
        parameter->endChangeGesture();
    }
}

juce::NamedValueSet PresetManager::getDefaultSound() const
{
    juce::NamedValueSet values;
    for (auto* p : parameters.processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto& range = ranged->getNormalisableRange();
            // The default is stored as 0 to 1, so it is turned into a plain value and snapped. On
            // a linear 0 to 10 range with step 1, a default of 0.25 becomes 2.5 and snaps to 3.
            const float plain = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, ranged->getDefaultValue())));
            values.set (ranged->getParameterID(), (double) plain);
        }
    }
    return values;
}

// Sound A goes live and B is stored as text, with slot A selected and the morph position at 0 to
// match. The hold covers the whole sequence, including onMorphLoaded, which runs once the glide
// settings are in place.
void PresetManager::loadMorph (const juce::NamedValueSet& soundA, const juce::NamedValueSet& soundB, const juce::String& name,
                               int sync, int bars, float seconds, bool autoOn, int shape)
{
    call (onHold, true);
    applySound (soundA);
    setSlotState (0, createSoundPresetText (soundB, name));
    setParameterPlainValue ("morph", 0.0f);
    setParameterPlainValue ("morphSync", (float) sync);
    setParameterPlainValue ("morphBars", (float) bars);
    setParameterPlainValue ("morphSeconds", seconds);
    setParameterPlainValue ("morphAuto", autoOn ? 1.0f : 0.0f);
    setParameterPlainValue ("morphShape", (float) shape);
    call (onMorphLoaded);
    call (onHold, false);
    setPresetName (name);
    // Must come last: the fingerprint reads the live parameters and the stored text, so taking it
    // earlier would make the fresh morph look edited.
    savedFingerprint = getStateFingerprint();
}

// An unknown id reads as 0, so the on/off tests against 0.5 in this class then come out as off.
float PresetManager::getParameterPlainValue (const juce::String& id) const
{
    if (auto* parameter = parameters.getParameter (id))
        return getPlainValue (*parameter);
    return 0.0f;
}

void PresetManager::setParameterPlainValue (const juce::String& id, float value)
{
    auto* parameter = parameters.getParameter (id);
    if (parameter == nullptr || ! std::isfinite (value))
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (toNormalisedSnapped (*parameter, value));
    parameter->endChangeGesture();
}

juce::File PresetManager::getUserPresetFile (const juce::String& name) const
{
    // Without an app-data folder there is nowhere to list or save: never a path of the host's own.
    if (presetFolder == juce::File())
        return {};
    return presetFolder.getChildFile (juce::File::createLegalFileName (name.trim()) + presetExtension);
}

juce::File PresetManager::resolveUserPresetFile (const juce::String& name) const
{
    // A listed name is a file name, which may hold characters the legal-name rule drops (a file
    // saved as "Bass, deep" through a file chooser): take that file when it lies directly in the
    // folder, else the legalised name.
    if (presetFolder == juce::File() || name.trim().isEmpty())
        return getUserPresetFile (name);

    // A name containing a path separator or ".." can lead outside the folder, so the parent and
    // file name are compared after the path is resolved. On a mismatch the legalised name is used.
    const auto exact = presetFolder.getChildFile (name + presetExtension);
    if (exact.getParentDirectory() == presetFolder && exact.getFileName() == name + presetExtension
        && exact.existsAsFile())
        return exact;
    return getUserPresetFile (name);
}

// Tests for the file alone; it may still fail to load, which readUserPreset finds out.
bool PresetManager::userPresetExists (const juce::String& name) const
{
    return name.isNotEmpty() && resolveUserPresetFile (name).existsAsFile();
}

juce::StringArray PresetManager::getUserPresetNames() const
{
    juce::StringArray names;
    if (presetFolder == juce::File())
        return names;
    for (const auto& file : tolvane::platform::listPresetFiles (presetFolder, presetExtension))
        names.add (tolvane::platform::presetNameFromFile (file));
    return names;
}

// Returns null for a blank name, a missing file, an incomplete document or a different root tag,
// so callers need just one null check.
std::unique_ptr<juce::XmlElement> PresetManager::readUserPreset (const juce::String& name) const
{
    if (name.trim().isEmpty())
        return nullptr;
    const auto file = resolveUserPresetFile (name);
    if (! file.existsAsFile())
        return nullptr;
    auto xml = tolvane::platform::readCompleteDocument (file);
    if (xml == nullptr || xml->getTagName() != presetRootTag)
        return nullptr;
    return xml;
}

// The B child makes a file a morph, here and in loadUserPreset; the "morph" attribute written on
// saving is not consulted.
bool PresetManager::isUserMorphPreset (const juce::String& name) const
{
    const auto xml = readUserPreset (name);
    return xml != nullptr && xml->getChildByName ("B") != nullptr;
}

// The folder may not exist before the first save, so it is created here; an existing one counts as
// success.
bool PresetManager::writePresetFile (const juce::XmlElement& element, const juce::File& file) const
{
    if (! file.getParentDirectory().createDirectory())
        return false;
    return tolvane::platform::writeXmlSafely (element, file);
}

// The preset is named after the final file, both inside the XML and in the state. The current name
// changes after a successful write, so a failed save leaves it alone.
bool PresetManager::saveSoundPreset (const juce::File& chosen)
{
    if (chosen == juce::File())
        return false;
    const auto file = chosen.withFileExtension (presetExtension);
    const auto name = file.getFileNameWithoutExtension();
    if (name.trim().isEmpty())
        return false;

    auto xml = createSoundPresetXml (parameters, name);
    if (! writePresetFile (*xml, file))
        return false;

    setPresetName (name);
    return true;
}

bool PresetManager::saveMorphPreset (const juce::File& chosen)
{
    if (chosen == juce::File())
        return false;
    const auto file = chosen.withFileExtension (presetExtension);
    const auto name = file.getFileNameWithoutExtension();
    if (name.trim().isEmpty())
        return false;

    // With no other sound yet, the live one serves as both halves, giving a morph between equal
    // sounds.
    const auto current = getCurrentSoundText();
    auto other = getOtherSoundText();
    if (other.isEmpty())
        other = current;

    // In slot 1 the parameters hold B and the stored text holds A, so the two are exchanged to
    // keep A first in the file.
    const bool bEdited = getSlot() == 1;
    auto soundA = juce::parseXML (bEdited ? other : current);
    auto soundB = juce::parseXML (bEdited ? current : other);
    if (soundA == nullptr || soundB == nullptr)
        return false;

    juce::XmlElement root (presetRootTag);
    root.setAttribute ("name", name);
    root.setAttribute ("version", presetVersion);
    root.setAttribute ("morph", "1");
    root.setAttribute ("glideSync", juce::roundToInt (getParameterPlainValue ("morphSync")));
    root.setAttribute ("glideBars", juce::roundToInt (getParameterPlainValue ("morphBars")));
    root.setAttribute ("glideSeconds", (double) getParameterPlainValue ("morphSeconds"));
    root.setAttribute ("auto", getParameterPlainValue ("morphAuto") > 0.5f ? "1" : "0");
    root.setAttribute ("autoShape", juce::roundToInt (getParameterPlainValue ("morphShape")));

    // A's parameters sit directly under the root, as in a plain sound preset, and B's sit inside
    // their own element. They are copied because an XML element owns its children, and soundA and
    // soundB still own the originals.
    for (auto* param : soundA->getChildWithTagNameIterator ("PARAM"))
        root.addChildElement (new juce::XmlElement (*param));
    auto* b = root.createNewChildElement ("B");
    for (auto* param : soundB->getChildWithTagNameIterator ("PARAM"))
        b->addChildElement (new juce::XmlElement (*param));

    if (! writePresetFile (root, file))
        return false;

    setPresetName (name);
    savedFingerprint = getStateFingerprint();
    return true;
}

bool PresetManager::loadUserPreset (const juce::String& name)
{
    const auto xml = readUserPreset (name);
    if (xml == nullptr)
        return false;

    const auto soundA = readSoundValues (*xml);
    auto* b = xml->getChildByName ("B");
    // A plain sound replaces the edited slot alone: the other slot, the morph settings and the
    // saved fingerprint are left as they were.
    if (b == nullptr)
    {
        applySound (soundA);
        setPresetName (name);
        return true;
    }

    const auto soundB = readSoundValues (*b);
    const int sync = xml->getIntAttribute ("glideSync", 0);
    // Values from the file are limited before use: a glideBars of 9 becomes 6, and a missing one
    // becomes 2.
    const int bars = juce::jlimit (0, 6, xml->getIntAttribute ("glideBars", 2));
    double seconds = xml->hasAttribute ("glideSeconds") ? xml->getStringAttribute ("glideSeconds").getDoubleValue() : 2.0;
    if (! std::isfinite (seconds))
        seconds = 2.0;
    const bool autoOn = xml->getBoolAttribute ("auto", false);
    const int shape = juce::jlimit (0, 1, xml->getIntAttribute ("autoShape", 0));
    loadMorph (soundA, soundB, name, sync, bars, (float) seconds, autoOn, shape);
    return true;
}

void PresetManager::loadFactoryPreset (int index)
{
    const auto& table = getFactoryPresets();
    // The cast also rejects negative numbers: -1 becomes 4294967295, which is beyond the table
    // size.
    if ((unsigned) index >= (unsigned) table.size())
        return;
    const auto& entry = table[(size_t) index];

    auto setOrder = [] (juce::NamedValueSet& values, const std::vector<int>& order)
    {
        // encodeOrder receives a bare pointer without a length, so a list that does not have
        // exactly eight entries is ignored and the order already in values stays.
        if (order.size() == 8)
            values.set ("order", (double) encodeOrder (order.data()));
    };

    // Starting from the defaults resets parameters the preset does not list, so nothing from the
    // previous sound lingers in them.
    auto soundA = getDefaultSound();
    for (const auto& v : entry.valuesA)
        soundA.set (v.id, (double) v.value);
    setOrder (soundA, entry.orderA);

    if (! entry.isMorph())
    {
        applySound (soundA);
        setPresetName (entry.name);
        return;
    }

    // B normally begins as a copy of the finished A, order included, so valuesB needs to list just
    // the differences. An empty orderB then keeps A's order.
    auto soundB = entry.bFromDefaults ? getDefaultSound() : soundA;
    for (const auto& v : entry.valuesB)
        soundB.set (v.id, (double) v.value);
    setOrder (soundB, entry.orderB);

    // Factory morphs share fixed settings: sync 0, 2 seconds and shape 0. The bars index and auto
    // flag come from the table.
    loadMorph (soundA, soundB, entry.name, 0, entry.glideBarsIndex, 2.0f, entry.autoMorph, 0);
}

// Places number the factory presets first and the user presets after them: with 40 factory
// presets, the third user preset has place 42.
int PresetManager::currentPlace (const juce::StringArray& userNames) const
{
    const int factoryCount = getNumFactoryPresets();
    const auto name = getPresetName();
    // A user preset named like a factory one is the one playing.
    if (name.isNotEmpty() && userPresetExists (name))
        return factoryCount + userNames.indexOf (name);

    for (int i = 0; i < factoryCount; ++i)
        if (getFactoryPresetName (i) == name)
            return i;
    const auto user = userNames.indexOf (name);
    return user < 0 ? -1 : factoryCount + user;
}

// Finds where a step would land without loading anything, passing over user files that cannot be
// read. A factory target is returned as its index with userName empty; a user target gives -1 and
// fills userName.
int PresetManager::stepPreset (int direction, juce::String& userName) const
{
    const int factoryCount = getNumFactoryPresets();
    const auto userNames = getUserPresetNames();
    const auto step = tolvane::platform::stepThroughPresets (factoryCount + userNames.size(), currentPlace (userNames), direction,
                                                             [&] (int place)
                                                             {
                                                                 return place < factoryCount
                                                                     || readUserPreset (userNames[place - factoryCount]) != nullptr;
                                                             });
    userName = {};
    if (step.loaded < factoryCount)
        return step.loaded;
    userName = userNames[step.loaded - factoryCount];
    return -1;
}

// Same walk as stepPreset, but the callback really loads each place it tries. The list of names is
// read once, so place numbers keep their meaning during the walk. The result is true when no
// unreadable preset was met.
bool PresetManager::loadNeighbourPreset (int direction)
{
    const int factoryCount = getNumFactoryPresets();
    const auto userNames = getUserPresetNames();
    const auto step = tolvane::platform::stepThroughPresets (factoryCount + userNames.size(), currentPlace (userNames), direction,
                                                             [&] (int place)
                                                             {
                                                                 if (place >= factoryCount)
                                                                     return loadUserPreset (userNames[place - factoryCount]);
                                                                 loadFactoryPreset (place);
                                                                 return true;
                                                             });
    return step.unreadable.isEmpty();
}

// If the step finds no target, the index is negative and the name empty; readUserPreset then
// returns null and the answer is false.
bool PresetManager::isNeighbourMorph (int direction) const
{
    juce::String userName;
    const int index = stepPreset (direction, userName);
    return index < 0 ? isUserMorphPreset (userName) : isFactoryMorph (index);
}

} // namespace krvn::presets
