/*
 * Holds the factory presets as two hand-written tables and turns them into one list that is looked
 * up by index. Plain sounds come first; each morph names a sound for its A side and either a
 * second sound or just a set of changes for its B side. On first use the morph rows are resolved
 * by name against the sounds and appended behind them, and the result is kept for the rest of the
 * program. The name, category and group functions all go through one bounds-checked lookup, so a
 * bad index gives an empty answer instead of a failure.
 */
#include "plugins/korvalen/presets/FactoryPresets.h"

namespace krvn::presets
{

namespace
{
using V = PresetValue;
using Order = std::vector<int>;

// Fills the A side alone and leaves the B side as a new FactoryPreset has it. An empty order means
// the row asks for no module order of its own.
FactoryPreset sound (const char* category, const char* name, std::vector<PresetValue> values, Order order = {})
{
    FactoryPreset preset;
    preset.category = category;
    preset.name = name;
    // Both arguments were taken by value, so they can be moved into the preset without another
    // copy of the lists.
    preset.valuesA = std::move (values);
    preset.orderA = std::move (order);
    return preset;
}

// The row order is part of the behaviour: a row's position becomes the index taken by
// getFactoryPresetName and its siblings. "Lucid Morning" is 0 and "Empty Bench" is 40, so the
// morphs start at 41. A row inserted here shifts every later sound and every morph. Morphs refer
// to sounds by name, so renaming a sound also means changing the morph rows that use it.
std::vector<FactoryPreset> makeSoundPresets()
{
    // A row lists just the values it wants to set, down to none at all for "Lucid Morning". Ids
    // ending in On take 0 or 1, ids such as tapeAge or spaceType take a whole-number choice, and
    // most others take a fraction, with filterMove and rotorBalance also going below zero. Nothing
    // in these functions checks an id or a range, so a misspelt id is carried along like a real
    // one. Each order given holds every number from 0 to 7 exactly once; read with the ids of
    // ModuleChainTest, { 1, 3, 2, 7, 4, 5, 6, 0 } puts the tape last.
    return {
        sound ("Guitar", "Lucid Morning", {}),
        sound ("Guitar", "Phase Everything",
               { V ("phaseDepth", 0.85f), V ("phaseRate", 5), V ("echoOn", 0), V ("panOn", 0), V ("spaceSize", 0.44f),
                 V ("spaceMix", 0.2f), V ("tapeDrive", 0.3f), V ("squashType", 0) },
               { 0, 1, 2, 3, 7, 4, 5, 6 }),
        sound ("Guitar", "Slow Flange Sky",
               { V ("phaseType", 1), V ("phaseDepth", 0.7f), V ("phaseRate", 6), V ("tapeWear", 0.5f), V ("spaceType", 2),
                 V ("spaceSize", 0.9f), V ("spaceMix", 0.35f), V ("panWidth", 0.6f), V ("panRate", 5), V ("echoRepeats", 0.25f) }),
        sound ("Guitar", "Garage Fuzz Echo",
               { V ("tapeDrive", 0.85f), V ("squashAmount", 0.5f), V ("echoTime", 5), V ("echoRepeats", 0.3f), V ("spaceType", 0),
                 V ("spaceSize", 0.35f), V ("spaceMix", 0.25f), V ("phaseOn", 0), V ("panOn", 0), V ("kaputt", 0.25f) }),
        sound ("Guitar", "Whirling Chords",
               { V ("rotorOn", 1), V ("rotorSpeed", 2), V ("rotorDrive", 0.35f), V ("rotorBalance", -0.2f), V ("phaseOn", 0),
                 V ("echoRepeats", 0.2f), V ("spaceSize", 0.55f), V ("spaceMix", 0.25f), V ("panOn", 0) }),
        sound ("Bass", "Fat Tape Bass",
               { V ("tapeDrive", 0.6f), V ("tapeAge", 1), V ("tapeWear", 0.15f), V ("squashAmount", 0.55f), V ("squashType", 0),
                 V ("phaseOn", 0), V ("echoOn", 0), V ("spaceOn", 0), V ("panOn", 0), V ("kaputt", 0.05f) }),
        sound ("Bass", "Seventies Fuzz Bass",
               { V ("tapeDrive", 0.95f), V ("tapeAge", 2), V ("squashAmount", 0.6f), V ("squashType", 2), V ("filterOn", 1),
                 V ("filterType", 0), V ("filterFreq", 0.55f), V ("filterMove", 0.0f), V ("phaseOn", 0), V ("echoOn", 0),
                 V ("spaceMix", 0.12f), V ("panOn", 0) }),
        sound ("Bass", "Envelope Funk",
               { V ("filterOn", 1), V ("filterType", 0), V ("filterFreq", 0.25f), V ("filterMove", -0.8f), V ("filterRate", 2),
                 V ("squashAmount", 0.5f), V ("squashType", 1), V ("echoOn", 0), V ("spaceMix", 0.1f), V ("panOn", 0),
                 V ("phaseDepth", 0.3f) },
               { 0, 1, 3, 2, 7, 4, 5, 6 }),
        sound ("Bass", "Dub Bass",
               { V ("echoTime", 6), V ("echoRepeats", 0.55f), V ("echoStereo", 2), V ("filterOn", 1), V ("filterType", 0),
                 V ("filterFreq", 0.4f), V ("filterMove", 0.3f), V ("filterRate", 4), V ("phaseOn", 0), V ("spaceSize", 0.6f),
                 V ("spaceMix", 0.2f), V ("panOn", 0) },
               { 0, 1, 4, 3, 2, 7, 5, 6 }),
        sound ("Bass", "Flanged Bass",
               { V ("phaseType", 1), V ("phaseDepth", 0.6f), V ("phaseRate", 4), V ("tapeDrive", 0.45f), V ("echoOn", 0),
                 V ("spaceOn", 0), V ("panOn", 0) }),
        sound ("Drums", "Pumping Drums",
               { V ("squashAmount", 0.8f), V ("squashPump", 0.85f), V ("squashType", 1), V ("tapeDrive", 0.5f), V ("phaseOn", 0),
                 V ("echoOn", 0), V ("spaceType", 0), V ("spaceSize", 0.3f), V ("spaceMix", 0.2f), V ("panOn", 0) }),
        sound ("Drums", "Tape Room Drums",
               { V ("tapeDrive", 0.55f), V ("tapeAge", 1), V ("squashAmount", 0.45f), V ("squashType", 0), V ("phaseOn", 0),
                 V ("echoOn", 0), V ("spaceType", 1), V ("spaceSize", 0.4f), V ("spaceMix", 0.3f), V ("panOn", 0) }),
        sound ("Drums", "Jet Breakbeat",
               { V ("phaseType", 1), V ("phaseDepth", 0.9f), V ("phaseRate", 4), V ("squashAmount", 0.6f), V ("squashType", 1),
                 V ("echoOn", 0), V ("spaceMix", 0.15f), V ("panOn", 0) }),
        sound ("Drums", "Lo-Fi Loop",
               { V ("tapeDrive", 0.7f), V ("tapeAge", 2), V ("tapeWear", 0.6f), V ("filterOn", 1), V ("filterType", 0),
                 V ("filterFreq", 0.55f), V ("filterMove", 0.0f), V ("squashAmount", 0.5f), V ("squashType", 2),
                 V ("phaseOn", 0), V ("echoOn", 0), V ("spaceType", 0), V ("spaceMix", 0.15f), V ("panOn", 0),
                 V ("kaputt", 0.3f) }),
        sound ("Drums", "Overheads in Orbit",
               { V ("panWidth", 0.85f), V ("panRate", 3), V ("panShape", 0), V ("phaseDepth", 0.4f), V ("phaseRate", 5),
                 V ("squashAmount", 0.3f), V ("echoOn", 0), V ("spaceSize", 0.45f), V ("spaceMix", 0.2f) }),
        sound ("Keys", "Spinning Room",
               { V ("rotorOn", 1), V ("rotorSpeed", 0), V ("rotorDrive", 0.4f), V ("rotorBalance", 0.1f), V ("phaseOn", 0),
                 V ("echoOn", 0), V ("spaceType", 1), V ("spaceSize", 0.6f), V ("spaceMix", 0.3f), V ("panOn", 0) },
               { 0, 1, 3, 2, 4, 5, 7, 6 }),
        sound ("Keys", "Stereo Wander",
               { V ("panWidth", 0.8f), V ("panRate", 4), V ("panShape", 0), V ("echoTime", 7), V ("echoRepeats", 0.3f),
                 V ("echoStereo", 0), V ("phaseDepth", 0.35f), V ("spaceMix", 0.25f) }),
        sound ("Keys", "Sleepy Tines",
               { V ("tapeWear", 0.45f), V ("tapeAge", 1), V ("phaseDepth", 0.45f), V ("phaseRate", 5), V ("echoRepeats", 0.25f),
                 V ("echoTime", 7), V ("spaceSize", 0.6f), V ("spaceMix", 0.3f), V ("panWidth", 0.4f), V ("panRate", 5) }),
        sound ("Keys", "Church of Fast",
               { V ("rotorOn", 1), V ("rotorSpeed", 2), V ("rotorDrive", 0.55f), V ("rotorBalance", 0.0f), V ("spaceType", 1),
                 V ("spaceSize", 0.8f), V ("spaceMix", 0.35f), V ("phaseOn", 0), V ("echoOn", 0), V ("panOn", 0) }),
        sound ("Keys", "Wobbly Strings",
               { V ("tapeWear", 0.75f), V ("tapeAge", 2), V ("phaseType", 1), V ("phaseDepth", 0.4f), V ("phaseRate", 6),
                 V ("spaceType", 2), V ("spaceSize", 0.7f), V ("spaceMix", 0.3f), V ("echoOn", 0) }),
        sound ("Vocals", "Telephone Wah",
               { V ("filterOn", 1), V ("filterType", 1), V ("filterFreq", 0.6f), V ("filterMove", 0.7f), V ("filterRate", 2),
                 V ("tapeDrive", 0.6f), V ("phaseOn", 0), V ("echoRepeats", 0.2f), V ("spaceMix", 0.1f), V ("panOn", 0) }),
        sound ("Vocals", "Slapback Voice",
               { V ("echoTime", 0), V ("echoRepeats", 0.15f), V ("echoStereo", 2), V ("tapeDrive", 0.4f), V ("phaseOn", 0),
                 V ("spaceType", 0), V ("spaceSize", 0.3f), V ("spaceMix", 0.15f), V ("panOn", 0) }),
        sound ("Vocals", "Dreamy Voice",
               { V ("echoTime", 6), V ("echoRepeats", 0.4f), V ("echoStereo", 0), V ("spaceType", 2), V ("spaceSize", 0.75f),
                 V ("spaceMix", 0.35f), V ("phaseDepth", 0.3f), V ("phaseRate", 6), V ("panWidth", 0.4f) }),
        sound ("Vocals", "Voice in the Cabinet",
               { V ("rotorOn", 1), V ("rotorSpeed", 0), V ("rotorDrive", 0.3f), V ("rotorBalance", -0.4f), V ("filterOn", 1),
                 V ("filterType", 0), V ("filterFreq", 0.7f), V ("filterMove", 0.0f), V ("phaseOn", 0), V ("echoOn", 0),
                 V ("spaceType", 0), V ("spaceMix", 0.2f), V ("panOn", 0) }),
        sound ("Vocals", "Radio Ghost",
               { V ("filterOn", 1), V ("filterType", 2), V ("filterFreq", 0.5f), V ("filterMove", -0.3f), V ("tapeAge", 2),
                 V ("tapeWear", 0.55f), V ("echoRepeats", 0.45f), V ("echoTime", 5), V ("spaceSize", 0.65f), V ("spaceMix", 0.3f),
                 V ("kaputt", 0.35f), V ("accidents", 1) }),
        sound ("Bus", "Glue and Grain",
               { V ("tapeDrive", 0.45f), V ("tapeWear", 0.1f), V ("tapeAge", 0), V ("squashAmount", 0.35f), V ("squashPump", 0.2f),
                 V ("squashType", 0), V ("phaseOn", 0), V ("echoOn", 0), V ("spaceOn", 0), V ("panOn", 0), V ("kaputt", 0.05f) }),
        sound ("Bus", "Vintage Master",
               { V ("tapeDrive", 0.55f), V ("tapeWear", 0.2f), V ("tapeAge", 1), V ("squashAmount", 0.3f), V ("squashPump", 0.15f),
                 V ("squashType", 2), V ("phaseOn", 0), V ("echoOn", 0), V ("spaceMix", 0.08f), V ("panOn", 0),
                 V ("kaputt", 0.05f) }),
        sound ("Bus", "Psych Haze",
               { V ("phaseDepth", 0.3f), V ("phaseRate", 6), V ("tapeDrive", 0.35f), V ("squashType", 2), V ("squashAmount", 0.3f),
                 V ("spaceType", 2), V ("spaceSize", 0.7f), V ("spaceMix", 0.12f), V ("echoOn", 0), V ("panOn", 0), V ("mix", 0.8f) }),
        sound ("Bus", "Stereo Breather",
               { V ("panWidth", 0.45f), V ("panRate", 5), V ("panShape", 0), V ("squashAmount", 0.3f), V ("squashPump", 0.5f),
                 V ("phaseOn", 0), V ("echoOn", 0), V ("spaceMix", 0.1f) }),
        sound ("Bus", "Worn Record",
               { V ("tapeAge", 2), V ("tapeWear", 0.65f), V ("tapeDrive", 0.5f), V ("filterOn", 1), V ("filterType", 0),
                 V ("filterFreq", 0.6f), V ("filterMove", 0.0f), V ("phaseOn", 0), V ("echoOn", 0), V ("panOn", 0),
                 V ("kaputt", 0.4f), V ("accidents", 1) }),
        sound ("Wild", "Runaway Echo",
               { V ("echoTime", 4), V ("echoRepeats", 0.9f), V ("echoStereo", 0), V ("filterOn", 1), V ("filterType", 0),
                 V ("filterMove", 0.6f), V ("filterRate", 5), V ("tapeDrive", 0.6f), V ("spaceMix", 0.25f), V ("kaputt", 0.35f) },
               { 0, 1, 4, 3, 2, 7, 5, 6 }),
        sound ("Wild", "Broken Machine",
               { V ("tapeAge", 2), V ("tapeWear", 0.8f), V ("tapeDrive", 0.75f), V ("kaputt", 0.75f), V ("accidents", 2),
                 V ("echoRepeats", 0.45f), V ("spaceMix", 0.2f) }),
        sound ("Wild", "Shake Me Harder",
               { V ("kaputt", 0.7f), V ("rotorOn", 1), V ("rotorSpeed", 2), V ("filterOn", 1), V ("filterType", 0),
                 V ("filterMove", 0.8f), V ("filterRate", 2), V ("echoTime", 3), V ("echoRepeats", 0.7f), V ("spaceType", 0),
                 V ("spaceSize", 0.8f), V ("panShape", 2), V ("panWidth", 1), V ("panRate", 2) }),
        sound ("Wild", "Melting Clock",
               { V ("tapeWear", 0.9f), V ("tapeAge", 2), V ("phaseType", 1), V ("phaseDepth", 0.6f), V ("phaseRate", 7),
                 V ("echoTime", 8), V ("echoRepeats", 0.6f), V ("spaceType", 2), V ("spaceSize", 0.85f), V ("spaceMix", 0.4f),
                 V ("kaputt", 0.5f), V ("accidents", 1) }),
        sound ("Wild", "Tin Can Universe",
               { V ("filterOn", 1), V ("filterType", 1), V ("filterFreq", 0.7f), V ("filterMove", 0.0f), V ("tapeDrive", 0.8f),
                 V ("squashAmount", 0.7f), V ("squashType", 1), V ("spaceType", 2), V ("spaceSize", 1.0f), V ("spaceMix", 0.5f),
                 V ("kaputt", 0.4f) },
               { 3, 0, 1, 2, 7, 4, 5, 6 }),
        sound ("Out of Order", "Squashed Room",
               { V ("spaceType", 1), V ("spaceSize", 0.55f), V ("spaceMix", 0.45f), V ("squashAmount", 0.75f),
                 V ("squashPump", 0.7f), V ("phaseOn", 0), V ("echoOn", 0), V ("panOn", 0) },
               { 0, 5, 1, 3, 2, 7, 4, 6 }),
        sound ("Out of Order", "Wah on the Repeats",
               { V ("filterOn", 1), V ("filterType", 1), V ("filterMove", 0.8f), V ("filterRate", 2), V ("echoTime", 5),
                 V ("echoRepeats", 0.55f), V ("phaseOn", 0), V ("spaceMix", 0.2f) },
               { 1, 4, 3, 0, 2, 7, 5, 6 }),
        sound ("Out of Order", "Printed to Tape",
               { V ("tapeDrive", 0.7f), V ("tapeAge", 1), V ("tapeWear", 0.35f), V ("spaceSize", 0.6f), V ("spaceMix", 0.35f),
                 V ("echoRepeats", 0.4f) },
               { 1, 3, 2, 7, 4, 5, 6, 0 }),
        sound ("Out of Order", "Jet Through the Plate",
               { V ("phaseType", 1), V ("phaseDepth", 0.85f), V ("phaseRate", 4), V ("spaceType", 2), V ("spaceSize", 0.7f),
                 V ("spaceMix", 0.4f), V ("echoOn", 0) },
               { 0, 1, 3, 5, 2, 7, 4, 6 }),
        sound ("Out of Order", "Upside Down",
               { V ("tapeDrive", 0.55f), V ("squashAmount", 0.6f), V ("squashPump", 0.6f), V ("spaceMix", 0.35f),
                 V ("echoRepeats", 0.4f), V ("panWidth", 0.6f) },
               { 6, 5, 4, 7, 2, 3, 1, 0 }),
        sound ("", "Empty Bench",
               { V ("tapeOn", 0), V ("squashOn", 0), V ("phaseOn", 0), V ("echoOn", 0), V ("spaceOn", 0), V ("panOn", 0),
                 V ("kaputt", 0) }),
    };
}

// overridesA and overridesB are laid over the named sounds, and order applies to the B side alone.
// A null soundB means that B has no sound of its own and consists of overridesB.
FactoryMorphSpec morph (const char* category, const char* name, const char* soundA, std::vector<PresetValue> overridesA,
                        const char* soundB, std::vector<PresetValue> overridesB, Order order, int glide, bool autoMorph)
{
    // The values are matched to the fields of FactoryMorphSpec by position. Several neighbours are
    // text, so swapping two of them would still compile and put the wrong text in the wrong field.
    return { category, name, soundA, std::move (overridesA), soundB, std::move (overridesB), std::move (order), glide, autoMorph };
}

// Rows come in two shapes. "Clean to Fuzz" passes fromA, so its B side is just four changed
// values. "Garage to Cathedral" names a second sound, so its B side is that sound's full list with
// five changes laid over it. Sound names must match the first table letter for letter, because a
// row whose name is not found is dropped while the list is built.
std::vector<FactoryMorphSpec> makeMorphSpecs()
{
    // Null is the mark for a B side without a sound of its own; the variable only makes the rows
    // readable.
    const char* fromA = nullptr;
    return {
        morph ("Guitar", "Morning to Midnight", "Lucid Morning", {}, fromA,
               { V ("tapeAge", 2), V ("tapeWear", 0.55f), V ("spaceType", 2), V ("spaceSize", 0.85f), V ("spaceMix", 0.45f),
                 V ("echoRepeats", 0.5f), V ("phaseDepth", 0.7f), V ("kaputt", 0.3f) },
               {}, 5, true),
        morph ("Guitar", "Fuzz Collapse", "Garage Fuzz Echo", {}, fromA,
               { V ("tapeDrive", 1.0f), V ("tapeAge", 2), V ("squashAmount", 0.85f), V ("echoRepeats", 0.75f),
                 V ("kaputt", 0.7f), V ("accidents", 2) },
               {}, 4, false),
        morph ("Guitar", "Garage to Cathedral", "Garage Fuzz Echo",
               { V ("echoOn", 0), V ("spaceOn", 0), V ("kaputt", 0.1f) }, "Slow Flange Sky",
               { V ("phaseDepth", 0.9f), V ("spaceSize", 0.95f), V ("spaceMix", 0.6f), V ("panWidth", 1), V ("echoRepeats", 0.55f) },
               {}, 4, false),
        morph ("Guitar", "Wah to Whirlwind", "Lucid Morning",
               { V ("filterOn", 1), V ("filterType", 1), V ("filterMove", 0.7f), V ("filterRate", 2), V ("phaseOn", 0) }, fromA,
               { V ("rotorOn", 1), V ("rotorSpeed", 2), V ("filterMove", 1.0f), V ("filterRate", 1), V ("spaceMix", 0.45f) },
               {}, 3, true),
        morph ("Guitar", "Lucid to Meltdown", "Lucid Morning", {}, "Melting Clock", { V ("kaputt", 0.7f) },
               { 5, 4, 2, 7, 3, 1, 0, 6 }, 5, true),
        morph ("Bass", "Clean to Fuzz", "Fat Tape Bass", {}, fromA,
               { V ("tapeDrive", 1.0f), V ("tapeAge", 2), V ("squashAmount", 0.75f), V ("squashType", 2) },
               {}, 2, false),
        morph ("Bass", "Funk to Dub", "Envelope Funk", {}, fromA,
               { V ("filterType", 0), V ("filterMove", 0.2f), V ("filterRate", 4), V ("echoOn", 1), V ("echoRepeats", 0.6f),
                 V ("echoStereo", 2), V ("spaceMix", 0.25f) },
               {}, 3, false),
        morph ("Bass", "Tight to Jet", "Fat Tape Bass", {}, fromA,
               { V ("phaseOn", 1), V ("phaseType", 1), V ("phaseDepth", 0.9f), V ("phaseRate", 3) },
               {}, 4, true),
        morph ("Bass", "Muffled to Monster", "Seventies Fuzz Bass", { V ("filterFreq", 0.2f), V ("tapeDrive", 0.5f) }, fromA,
               { V ("filterFreq", 0.8f), V ("tapeDrive", 1.0f), V ("squashAmount", 0.8f) },
               {}, 3, false),
        morph ("Bass", "Dub Disaster", "Dub Bass", {}, fromA,
               { V ("echoRepeats", 0.9f), V ("kaputt", 0.6f), V ("accidents", 2), V ("spaceMix", 0.4f) },
               {}, 4, true),
        morph ("Drums", "Room Grows", "Tape Room Drums", {}, fromA,
               { V ("spaceType", 2), V ("spaceSize", 0.9f), V ("spaceMix", 0.55f) },
               {}, 4, true),
        morph ("Drums", "Pump It Up", "Pumping Drums", {}, fromA,
               { V ("squashAmount", 1.0f), V ("squashPump", 1.0f), V ("tapeDrive", 0.75f) },
               {}, 2, false),
        morph ("Drums", "Break to Jet Engine", "Tape Room Drums", { V ("squashAmount", 0.6f) }, fromA,
               { V ("phaseOn", 1), V ("phaseType", 1), V ("phaseDepth", 1.0f), V ("phaseRate", 3), V ("spaceMix", 0.4f) },
               { 0, 3, 5, 2, 1, 7, 4, 6 }, 3, false),
        morph ("Drums", "Lo-Fi to Wide Screen", "Lo-Fi Loop", { V ("kaputt", 0.2f) }, fromA,
               { V ("filterOn", 0), V ("tapeAge", 0), V ("tapeWear", 0.1f), V ("panOn", 1), V ("panWidth", 1.0f),
                 V ("spaceType", 2), V ("spaceSize", 0.7f), V ("spaceMix", 0.35f), V ("kaputt", 0.0f) },
               {}, 4, true),
        morph ("Drums", "Pump to Pandemonium", "Pumping Drums", {}, fromA,
               { V ("echoOn", 1), V ("echoRepeats", 0.7f), V ("kaputt", 0.8f), V ("accidents", 2), V ("spaceMix", 0.4f) },
               { 0, 5, 4, 1, 3, 2, 7, 6 }, 3, true),
        morph ("Keys", "Tines Wake Up", "Sleepy Tines", {}, fromA,
               { V ("tapeWear", 0.1f), V ("tapeAge", 0), V ("phaseDepth", 0.8f), V ("phaseRate", 3), V ("panWidth", 0.8f),
                 V ("panRate", 3) },
               {}, 3, false),
        morph ("Keys", "Room Starts Spinning", "Spinning Room", {}, fromA,
               { V ("rotorSpeed", 2), V ("rotorDrive", 0.6f), V ("spaceMix", 0.4f) },
               {}, 2, false),
        morph ("Keys", "Centre to Edges", "Sleepy Tines", { V ("panWidth", 0.0f) }, fromA,
               { V ("panWidth", 1.0f), V ("panShape", 1), V ("echoStereo", 0), V ("echoRepeats", 0.4f) },
               {}, 4, true),
        morph ("Keys", "Church Dissolves", "Church of Fast", {}, fromA,
               { V ("rotorSpeed", 1), V ("spaceType", 2), V ("spaceSize", 1.0f), V ("spaceMix", 0.6f), V ("kaputt", 0.4f) },
               { 0, 1, 3, 7, 4, 5, 2, 6 }, 5, true),
        morph ("Keys", "Strings Short-Circuit", "Wobbly Strings", {}, fromA,
               { V ("kaputt", 0.85f), V ("accidents", 2), V ("echoOn", 1), V ("echoRepeats", 0.6f), V ("filterOn", 1),
                 V ("filterMove", -0.8f) },
               { 4, 0, 3, 1, 2, 7, 5, 6 }, 4, true),
        morph ("Vocals", "Slap to Wash", "Slapback Voice", {}, fromA,
               { V ("echoTime", 6), V ("echoRepeats", 0.5f), V ("echoStereo", 0), V ("spaceType", 2), V ("spaceSize", 0.85f),
                 V ("spaceMix", 0.45f) },
               {}, 3, false),
        morph ("Vocals", "Phone to Room", "Telephone Wah", {}, fromA,
               { V ("filterOn", 0), V ("tapeDrive", 0.3f), V ("spaceType", 1), V ("spaceSize", 0.55f), V ("spaceMix", 0.35f) },
               {}, 3, false),
        morph ("Vocals", "Close to Cathedral", "Slapback Voice", { V ("spaceMix", 0.05f) }, fromA,
               { V ("spaceType", 2), V ("spaceSize", 1.0f), V ("spaceMix", 0.6f), V ("echoRepeats", 0.35f) },
               {}, 4, false),
        morph ("Vocals", "Phone Box to Whirlwind", "Telephone Wah", { V ("filterMove", 0.0f) }, fromA,
               { V ("rotorOn", 1), V ("rotorSpeed", 2), V ("filterMove", 0.9f), V ("spaceMix", 0.35f) },
               {}, 3, true),
        morph ("Vocals", "Voice Evaporates", "Dreamy Voice", {}, fromA,
               { V ("spaceSize", 1.0f), V ("spaceMix", 0.7f), V ("echoRepeats", 0.7f), V ("kaputt", 0.4f) },
               { 5, 4, 2, 3, 0, 1, 7, 6 }, 5, true),
        morph ("Bus", "Glue Tightens", "Glue and Grain", {}, fromA,
               { V ("squashAmount", 0.65f), V ("squashPump", 0.45f), V ("tapeDrive", 0.6f) },
               {}, 4, false),
        morph ("Bus", "Haze Thickens", "Psych Haze", {}, fromA,
               { V ("phaseDepth", 0.7f), V ("spaceMix", 0.35f), V ("tapeWear", 0.5f), V ("kaputt", 0.35f) },
               {}, 5, true),
        morph ("Bus", "Dive Under", "Vintage Master", { V ("filterOn", 1), V ("filterType", 0), V ("filterFreq", 1.0f),
                                                        V ("filterMove", 0.0f) }, fromA,
               { V ("filterFreq", 0.15f), V ("spaceMix", 0.3f) },
               {}, 3, false),
        morph ("Bus", "Mix Takes Off", "Glue and Grain", {}, fromA,
               { V ("phaseOn", 1), V ("phaseType", 1), V ("phaseDepth", 0.8f), V ("spaceOn", 1), V ("spaceMix", 0.3f),
                 V ("panOn", 1), V ("panWidth", 0.8f) },
               {}, 4, true),
        morph ("Bus", "Master Meltdown", "Vintage Master", {}, fromA,
               { V ("tapeAge", 2), V ("tapeWear", 0.9f), V ("kaputt", 0.8f), V ("accidents", 2), V ("echoOn", 1),
                 V ("echoRepeats", 0.5f) },
               { 5, 4, 0, 1, 3, 2, 7, 6 }, 4, false),
        morph ("Wild", "Machine Repaired", "Broken Machine", {}, fromA,
               { V ("tapeAge", 0), V ("tapeWear", 0.1f), V ("tapeDrive", 0.35f), V ("kaputt", 0.0f), V ("accidents", 0) },
               {}, 5, true),
        morph ("Wild", "Echo Escapes", "Runaway Echo", {}, fromA,
               { V ("echoRepeats", 1.0f), V ("spaceMix", 0.5f), V ("kaputt", 0.6f) },
               {}, 3, true),
        morph ("Wild", "Calm Before the Shake", "Lucid Morning",
               { V ("kaputt", 0), V ("phaseOn", 0), V ("echoOn", 0), V ("panOn", 0), V ("spaceSize", 0.4f), V ("spaceMix", 0.15f) },
               "Shake Me Harder", { V ("kaputt", 0.8f) },
               {}, 3, false),
        morph ("Wild", "Clock Melts", "Slapback Voice", {}, "Melting Clock", { V ("kaputt", 0.8f), V ("accidents", 1) },
               {}, 6, true),
        morph ("Wild", "Inside Out", "Tin Can Universe", {}, fromA,
               { V ("filterFreq", 0.3f), V ("spaceMix", 0.7f) },
               { 6, 5, 4, 7, 2, 3, 1, 0 }, 4, true),
        morph ("Out of Order", "Room Breaks Free", "Squashed Room", {}, fromA, {},
               { 0, 1, 3, 2, 7, 4, 5, 6 }, 3, false),
        morph ("Out of Order", "Wah Changes Sides", "Wah on the Repeats", {}, fromA, {},
               { 1, 3, 4, 0, 2, 7, 5, 6 }, 3, false),
        morph ("Out of Order", "Printed to a Dying Tape", "Lucid Morning", { V ("tapeDrive", 0.5f) }, "Printed to Tape",
               { V ("tapeAge", 2), V ("tapeWear", 0.85f), V ("kaputt", 0.6f), V ("accidents", 1) },
               { 1, 3, 2, 7, 4, 5, 6, 0 }, 4, true),
        morph ("Out of Order", "Jet Swallows the Plate", "Jet Through the Plate", { V ("phaseDepth", 0.5f) }, fromA,
               { V ("phaseDepth", 1.0f), V ("spaceMix", 0.6f) },
               { 0, 3, 5, 2, 1, 7, 4, 6 }, 4, true),
        morph ("Out of Order", "World Turns Over", "Lucid Morning", {}, "Upside Down", { V ("kaputt", 0.35f) },
               { 6, 5, 4, 7, 2, 3, 1, 0 }, 5, true),
    };
}
} // namespace

// Returns the first plain sound with exactly this name, capitals included, or null when there is
// none or no name was given. Morphs are passed over, so the search also works on a list that
// contains them. The pointer leads into the caller's vector and holds only as long as that vector
// lives and is not changed.
const FactoryPreset* findFactorySound (const std::vector<FactoryPreset>& sounds, const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const auto& preset : sounds)
        if (! preset.isMorph() && juce::String (preset.name) == name)
            return &preset;
    return nullptr;
}

// Lays the overrides over a copy of base: a known id gets the new value in its old place, and a
// new id is added at the end. For "Garage to Cathedral" the A sound has 10 values; kaputt goes
// from 0.25 to 0.1, while echoOn and spaceOn are added, which makes 12. If an id appears twice in
// the overrides, the later one wins, because the second pass finds the entry the first one set or
// added.
std::vector<PresetValue> mergePresetValues (const std::vector<PresetValue>& base, const std::vector<PresetValue>& overrides)
{
    auto merged = base;
    for (const auto& o : overrides)
    {
        bool found = false;
        for (auto& entry : merged)
        {
            // Going through juce::String compares the text of the ids.
            if (juce::String (entry.id) == o.id)
            {
                // The search goes on after a hit, so an id that stands twice in base gets the new
                // value in both places and no old value is left behind.
                entry.value = o.value;
                found = true;
            }
        }
        if (! found)
            merged.push_back (o);
    }
    return merged;
}

// Copies the sounds and appends one entry for each morph row whose names can be resolved. The
// sounds keep their indices, and the morphs follow in the order of their rows.
std::vector<FactoryPreset> buildFactoryMorphs (const std::vector<FactoryPreset>& sounds,
                                               const std::vector<FactoryMorphSpec>& specs)
{
    auto table = sounds;
    for (const auto& morphSpec : specs)
    {
        // The lookup uses sounds and not the growing table. That keeps a and b valid when
        // push_back moves the table's storage, and it means a morph cannot be built on another
        // morph.
        const auto* a = findFactorySound (sounds, morphSpec.soundA);
        // An unknown name drops the row without a message, and each later morph then moves up by
        // one index. With the present tables every name is found, giving 41 sounds and 40 morphs.
        if (a == nullptr)
            continue;
        const FactoryPreset* b = nullptr;
        if (morphSpec.soundB != nullptr)
        {
            b = findFactorySound (sounds, morphSpec.soundB);
            // A second sound that was named but not found also drops the row. Going on with b null
            // would turn it into a morph of the other shape, with the overrides alone as its B
            // side.
            if (b == nullptr)
                continue;
        }

        FactoryPreset entry;
        entry.category = morphSpec.category;
        entry.name = morphSpec.name;
        // The A side is always a full list, its sound plus the changes. In "Centre to Edges" the
        // panWidth of "Sleepy Tines" goes from 0.4 to 0, and its other values stay.
        entry.valuesA = mergePresetValues (a->valuesA, morphSpec.overridesA);
        // A morph row has no way to give the A side another order; it takes the one its sound has,
        // which may be empty.
        entry.orderA = a->orderA;
        // The list has two forms. With a second sound it is that sound's merged list: "Lucid to
        // Meltdown" holds the 12 values of "Melting Clock" with kaputt raised from 0.5 to 0.7.
        // Without one it holds the changes alone, three in "Pump It Up", and nothing of the A side
        // is copied in.
        entry.valuesB = b != nullptr ? mergePresetValues (b->valuesA, morphSpec.overridesB) : morphSpec.overridesB;
        // Tells the two forms of valuesB apart: true for a second sound's list, false for bare
        // changes. It must be set from the same test as the line above, or a reader of the entry
        // would take one form for the other.
        entry.bFromDefaults = b != nullptr;
        // The row's own order comes first, then the second sound's, and otherwise the order stays
        // empty. A's order is not copied: "Funk to Dub" starts from a sound with an order, yet its
        // orderB is empty. In the present rows a second sound that has an order always comes with
        // one in the row too, so the middle case yields nothing but empty orders.
        entry.orderB = ! morphSpec.order.empty() ? morphSpec.order : (b != nullptr ? b->orderA : std::vector<int> {});
        entry.glideBarsIndex = morphSpec.glideBarsIndex;
        entry.autoMorph = morphSpec.autoMorph;
        // The entry is not used again, so its lists are moved instead of copied.
        table.push_back (std::move (entry));
    }
    return table;
}

// Builds everything on the first call and returns the same list from then on. Local statics are
// initialised once even if several threads arrive together. The list never changes afterwards, so
// references and pointers into it stay valid until the program shuts down.
const std::vector<FactoryPreset>& getFactoryPresets()
{
    static const std::vector<FactoryPreset> sounds = makeSoundPresets();
    static const std::vector<FactoryMorphSpec> specs = makeMorphSpecs();
    // Must come after the two tables it reads, since the statics are initialised in the order they
    // stand here.
    static const std::vector<FactoryPreset> table = buildFactoryMorphs (sounds, specs);
    return table;
}

int getNumFactoryPresets() { return (int) getFactoryPresets().size(); }

namespace
{
// The single bounds check for the functions below: null for any index outside the list, otherwise
// a pointer that stays good because the list is never changed.
const FactoryPreset* entryAt (int index)
{
    const auto& table = getFactoryPresets();
    // The cast covers negative numbers with the same comparison: -1 becomes 4294967295, which is
    // far above the size.
    return (unsigned) index < (unsigned) table.size() ? &table[(size_t) index] : nullptr;
}
} // namespace

// An index out of range gives an empty string, so callers need no check of their own before
// showing a name.
juce::String getFactoryPresetName (int index)
{
    const auto* e = entryAt (index);
    return e != nullptr ? juce::String (e->name) : juce::String();
}

juce::String getFactoryPresetCategory (int index)
{
    const auto* e = entryAt (index);
    return e != nullptr ? juce::String (e->category) : juce::String();
}

// False means either a plain sound or an index out of range. A caller that must tell them apart
// has to compare with getNumFactoryPresets first.
bool isFactoryMorph (int index)
{
    const auto* e = entryAt (index);
    return e != nullptr && e->isMorph();
}

// Puts morphs into groups of their own beside the sounds of the same category: index 0 gives
// "Guitar" and index 41 gives "Guitar Morph". An index out of range gives an empty string.
juce::String getFactoryProgramGroup (int index)
{
    const auto* e = entryAt (index);
    if (e == nullptr)
        return {};
    return juce::String (e->category) + (e->isMorph() ? " Morph" : "");
}

// This list is kept by hand and not gathered from the rows, so a new category in either table has
// to be added here as well, spelt the same way. Morph groups are not in it; their suffix is added
// in getFactoryProgramGroup.
const juce::StringArray& getFactoryCategories()
{
    static const juce::StringArray categories { "Guitar", "Bass", "Drums", "Keys", "Vocals", "Bus", "Wild", "Out of Order" };
    return categories;
}

} // namespace krvn::presets
