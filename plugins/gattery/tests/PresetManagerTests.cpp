/*
 * Exercises the preset manager through a whole processor, with real files in the product's preset
 * folder and parameter values as the evidence. Covered are the saved file's format, tolerant
 * loading, program numbers, stepping, the move from an older folder, a missing home folder and
 * what a host is told. Tests prepare files either by writing XML directly or by saving from a
 * processor, then compare values, names and folders. Several expectations depend on which user
 * presets exist, so the folder's content at the start matters.
 */
#include "plugins/gattery/processor/GatteryProcessor.h"

#include "shared/platform/PresetFiles.h"
#include "shared/testing/CutPresetFiles.h"
#include "shared/testing/HostProgramView.h"
#include "shared/testing/RestoredUserPreset.h"

#include <gtest/gtest.h>

using gtry::presets::PresetManager;

namespace
{
// Gives the normalised 0 to 1 value, not the plain one. The id must belong to a registered
// parameter, because the lookup returns null for an unknown one.
float valueOf (GatteryProcessor& p, const char* id) { return p.parameters.getParameter (id)->getValue(); }

// Takes a normalised value too, and goes through the host notification as a control's change
// would.
void setValue (GatteryProcessor& p, const char* id, float v) { p.parameters.getParameter (id)->setValueNotifyingHost (v); }

juce::File presetFolder() { return tolvane::platform::productPresetFolder ("Gattery"); }

void writePreset (const juce::String& name, const juce::String& body)
{
    // The folder has to exist before the file is written into it, and a test may be the first to
    // need it.
    presetFolder().createDirectory();
    presetFolder().getChildFile (name + ".gtrypreset").replaceWithText (body);
}
} // namespace

TEST (GatteryPresets, SavedFileHoldsFivePlainValuesAndTheExtensionIsForced)
{
    GatteryProcessor p;
    setValue (p, "rate", 0.5f);
    // Volume is moved as well, yet the list of ids expected below leaves it out: it is not part of
    // a preset.
    setValue (p, "volume", 0.9f);

    ASSERT_TRUE (p.presetManager.savePreset (presetFolder().getChildFile ("x.txt")));
    auto file = presetFolder().getChildFile ("x.gtrypreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_FALSE (presetFolder().getChildFile ("x.txt").exists());
    EXPECT_EQ (p.presetManager.getPresetName(), "x");

    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "GatteryPreset");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.1");
    EXPECT_EQ (xml->getStringAttribute ("name"), "x");
    juce::StringArray ids;
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        ids.add (param->getStringAttribute ("id"));
    EXPECT_EQ (ids.joinIntoString (","), "rate,damp,depth,lpg,mix");
    // The raw text is compared because parsing would hide both the XML declaration and its CRLF
    // line end.
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
}

TEST (GatteryPresets, LoadingSetsOnlyTheListedValuesAndNeverVolume)
{
    // Mix is not set in this test, so the 1.0 expected after the load is the value a new processor
    // starts with.
    GatteryProcessor p;
    setValue (p, "volume", 0.8f);
    setValue (p, "damp", 0.4f);
    // One file holds every odd entry: a name attribute that differs from the file's, a volume to
    // ignore, a number that is no number, an unknown id, and rate twice. Rate reads 0.1 and then
    // 0.75, so 0.75 must remain.
    writePreset ("Part", "<GatteryPreset name=\"other\" version=\"1.1\">"
                         "<PARAM id=\"rate\" value=\"0.1\"/><PARAM id=\"volume\" value=\"0.0\"/>"
                         "<PARAM id=\"mix\" value=\"nan\"/><PARAM id=\"rate\" value=\"0.75\"/>"
                         "<PARAM id=\"nothing\" value=\"1\"/></GatteryPreset>");

    ASSERT_TRUE (p.presetManager.loadUserPreset ("Part"));
    EXPECT_FLOAT_EQ (valueOf (p, "rate"), 0.75f) << "a later entry replaces an earlier one";
    EXPECT_FLOAT_EQ (valueOf (p, "volume"), 0.8f);
    EXPECT_FLOAT_EQ (valueOf (p, "damp"), 0.4f);
    EXPECT_FLOAT_EQ (valueOf (p, "mix"), 1.0f) << "an unreadable number keeps the value";
    // The file name decides, not the "other" in the name attribute.
    EXPECT_EQ (p.presetManager.getPresetName(), "Part");

    // A foreign root tag must be refused before any value is applied: rate stays at 0.75 instead
    // of dropping to the file's 0.0.
    writePreset ("Foreign", "<HalveskPreset><PARAM id=\"rate\" value=\"0.0\"/></HalveskPreset>");
    EXPECT_FALSE (p.presetManager.loadUserPreset ("Foreign"));
    EXPECT_FLOAT_EQ (valueOf (p, "rate"), 0.75f);
    EXPECT_FALSE (p.presetManager.loadUserPreset ("Missing"));
}

TEST (GatteryPresets, AUserPresetNamedLikeAFactoryOneIsNoProgram)
{
    GatteryProcessor p;
    // A new processor reports program 0 and its name although its state holds no presetName
    // property yet.
    EXPECT_FALSE (p.parameters.state.hasProperty ("presetName"));
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.presetManager.getPresetName(), "Tape Stop");

    writePreset ("Seasick", "<GatteryPreset/>");
    // Program 5 is called Seasick too, so while the user file exists the name is ambiguous and the
    // number reads -1.
    p.setCurrentProgram (5);
    EXPECT_EQ (p.getCurrentProgram(), -1);
    // Nothing is loaded between the two checks, so the change from -1 to 5 comes from the file's
    // absence alone.
    presetFolder().getChildFile ("Seasick.gtrypreset").deleteFile();
    EXPECT_EQ (p.getCurrentProgram(), 5);
}

TEST (GatteryPresets, SteppingWrapsOverFactoryThenUserPresets)
{
    GatteryProcessor p;
    // Going back from program 0 wraps to the last factory preset; this holds only while the folder
    // has no user presets.
    p.presetManager.stepPreset (-1);
    EXPECT_EQ (p.presetManager.getPresetName(), "Hiss and Breath") << "no user presets yet";

    // The files appear after construction and are written in reverse, yet the next steps must find
    // them, with "A user" ahead of "b user".
    writePreset ("b user", "<GatteryPreset/>");
    writePreset ("A user", "<GatteryPreset/>");
    p.presetManager.stepPreset (+1);
    EXPECT_EQ (p.presetManager.getPresetName(), "A user");
    p.presetManager.stepPreset (+1);
    EXPECT_EQ (p.presetManager.getPresetName(), "b user");
    p.presetManager.stepPreset (+1);
    EXPECT_EQ (p.presetManager.getPresetName(), "Tape Stop");
    p.presetManager.stepPreset (-1);
    EXPECT_EQ (p.presetManager.getPresetName(), "b user");

    // A name in neither list has no position to step from: forward then gives the first preset and
    // backward the last.
    p.presetManager.setPresetName ("Unknown");
    p.presetManager.stepPreset (+1);
    EXPECT_EQ (p.presetManager.getPresetName(), "Tape Stop");
    p.presetManager.setPresetName ("Unknown");
    p.presetManager.stepPreset (-1);
    EXPECT_EQ (p.presetManager.getPresetName(), "b user");
}

TEST (GatteryPresets, OlderPresetsMoveOnceWithoutOverwriting)
{
    // Each case lists the files in both folders beforehand, whether the older folder survives, and
    // what must still be in it. In the clash case "a" moves, while "b" exists on both sides, so
    // the old "b" stays behind and keeps its folder alive.
    struct Case { const char* name; juce::StringArray older, newer; bool olderRemains; juce::StringArray olderLeft; };
    const Case cases[] = {
        { "all move", { "a", "b" }, {}, false, {} },
        { "clash stays", { "a", "b" }, { "b" }, true, { "b.gtrypreset" } },
        { "other files keep it", { "a" }, {}, true, { "notes.txt" } },
    };

    for (auto& c : cases)
    {
        // A folder per case keeps the files of one case from counting in the next.
        auto base = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (c.name);
        auto older = base.getChildFile ("old"), newer = base.getChildFile ("new");
        older.createDirectory();
        for (auto& n : c.older)
            older.getChildFile (n + ".gtrypreset").replaceWithText ("old " + n);
        if (juce::String (c.name) == "other files keep it")
            older.getChildFile ("notes.txt").replaceWithText ("x");
        newer.createDirectory();
        for (auto& n : c.newer)
            newer.getChildFile (n + ".gtrypreset").replaceWithText ("new " + n);

        PresetManager::migrateLegacyFolder (older, newer);

        // This asks only that each name is present; whether a clash kept the right content is
        // settled by the next loop, which tells "new b" from "old b".
        for (auto& n : c.older)
            EXPECT_TRUE (newer.getChildFile (n + ".gtrypreset").existsAsFile()) << c.name << " " << n;
        for (auto& n : c.newer)
            EXPECT_EQ (newer.getChildFile (n + ".gtrypreset").loadFileAsString(), "new " + n) << c.name;
        EXPECT_EQ (older.isDirectory(), c.olderRemains) << c.name;
        for (auto& left : c.olderLeft)
            EXPECT_TRUE (older.getChildFile (left).existsAsFile()) << c.name << " " << left;
    }
}

TEST (GatteryPresets, AConstructedInstanceMovesTheOlderFolder)
{
    // The older folder must be filled before the processor exists, since constructing it is what
    // triggers the move. Its one file leaves, so the folder goes as well.
    auto older = tolvane::platform::productPresetFolder ("Gatt & Ery");
    older.createDirectory();
    older.getChildFile ("Keep Me.gtrypreset").replaceWithText ("<GatteryPreset/>");

    GatteryProcessor p;
    EXPECT_TRUE (p.presetManager.getUserPresetNames().contains ("Keep Me"));
    EXPECT_FALSE (older.exists());
}

TEST (GatteryPresets, WithoutAnAppDataFolderThereAreNoUserPresets)
{
    // Copied into a String at once, because setenv may invalidate the text getenv points to.
    auto saved = juce::String (std::getenv ("HOME"));
    ::setenv ("HOME", "/definitely/not/here", 1);
    {
        // The inner scope destroys the processor before HOME is put back, so its whole life passes
        // without a home folder.
        GatteryProcessor p;
        EXPECT_EQ (p.presetManager.getPresetFolder(), juce::File());
        EXPECT_TRUE (p.presetManager.getUserPresetNames().isEmpty());
        EXPECT_FALSE (p.presetManager.userPresetExists ("Anything"));
        // The target lies in the temp folder, outside the missing home, so a refusal here cannot
        // be blamed on the target's own path.
        auto target = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("gattery-no-home.gtrypreset");
        EXPECT_FALSE (p.presetManager.savePreset (target));
        EXPECT_FALSE (target.exists());
    }
    ::setenv ("HOME", saved.toRawUTF8(), 1);
}

// With a user preset loaded the host's "Program" keeps the program it showed, and picking that
// program loads it; a program the window chooses is shown.
TEST (GatteryPresets, TheHostIsToldOnlyProgramsWhileAUserPresetPlays)
{
    // Holds the values of program 3 untouched, to compare with after the host picks 3 again.
    GatteryProcessor reference;
    reference.setCurrentProgram (3);

    GatteryProcessor p;
    tolvane::testing::HostProgramView host (p);
    // "Mine" is saved with the values of program 6, so loading it while the host shows 3 really
    // changes the sound.
    host.pick (6);
    ASSERT_TRUE (p.presetManager.savePreset (presetFolder().getChildFile ("Mine")));

    host.pick (3);
    ASSERT_TRUE (p.presetManager.loadUserPreset ("Mine"));
    EXPECT_EQ (p.presetManager.getPresetName(), "Mine");
    EXPECT_EQ (host.shown(), 3);

    // The host picks the number it already shows; this must still load program 3 and not be
    // skipped as no change.
    host.pick (3);
    EXPECT_EQ (tolvane::testing::parameterValuesOf (p), tolvane::testing::parameterValuesOf (reference));
    EXPECT_EQ (p.presetManager.getPresetName(), reference.presetManager.getPresetName());

    ASSERT_TRUE (p.presetManager.loadUserPreset ("Mine"));
    p.presetManager.loadFactoryPreset (8); // as the window does
    EXPECT_EQ (host.shown(), 8);
    EXPECT_TRUE (host.everyValueToldIsNormalised()) << host.toldValues();
}

// A host restoring a project that holds a user preset is told a program, and picking it loads it.
TEST (GatteryPresets, ARestoredUserPresetIsToldAsAProgram)
{
    GatteryProcessor p;
    p.setCurrentProgram (6);
    // Saving also makes "Mine" the current preset, so the state taken below holds a user preset
    // rather than program 6.
    ASSERT_TRUE (p.presetManager.savePreset (presetFolder().getChildFile ("Mine")));
    ASSERT_EQ (p.presetManager.getPresetName(), "Mine");
    juce::MemoryBlock state;
    p.getStateInformation (state);

    tolvane::testing::expectRestoredUserPresetToldAsAProgram ([] { return std::make_unique<GatteryProcessor>(); }, state);
}

TEST (GatteryPresets, AFileCutShortNeverLoads)
{
    GatteryProcessor p;
    p.setCurrentProgram (3);
    ASSERT_TRUE (p.presetManager.savePreset (presetFolder().getChildFile ("Cut Short")));
    // The processor moves to other values than the file's, so a cut file that applied even part of
    // program 3 would show.
    p.setCurrentProgram (6);
    // The loader ignores the file it is passed and loads by name, which works because the cuts are
    // made in that very file. Values and name are joined into one string, so a change in either
    // counts.
    tolvane::testing::expectEveryCutOfThePresetIsRefused (
        presetFolder().getChildFile ("Cut Short.gtrypreset"),
        [&p] (const juce::File&) { return p.presetManager.loadUserPreset ("Cut Short"); },
        [&p] { return tolvane::testing::parameterValuesOf (p) + p.presetManager.getPresetName(); });
}
