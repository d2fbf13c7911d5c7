/*
 * Covers factory programs and user preset files as one system: choosing, saving, loading, listing,
 * stepping, deleting and what the host is told. A loaded sound is remembered as a reference,
 * either a program number or a file with -1 as the program, and "modified" means that the present
 * values differ from it. The output level stays outside that sound, so neither programs nor files
 * change it. Tests that write files share the user preset folder, and those that count entries
 * need it to hold nothing else at the start.
 */
#include "plugins/orlenby/processor/OrlenbyPresetFiles.h"
#include "plugins/orlenby/processor/OrlenbyProcessor.h"
#include "plugins/orlenby/tests/ProcessorTestSupport.h"
#include "shared/platform/PresetFiles.h"
#include "shared/testing/CutPresetFiles.h"
#include "shared/testing/HostProgramView.h"
#include "shared/testing/RestoredUserPreset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Creates the folder as well, because some tests write files into it before the processor has
// saved anything.
juce::File presetFolder()
{
    auto folder = getUserPresetFolder();
    folder.createDirectory();
    return folder;
}

// An ASSERT returns from this helper alone, so after a failed write the calling test carries on
// with the failure recorded.
void writeText (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.replaceWithText (text));
}
} // namespace

TEST (OrlenbyPrograms, TwentySixProgramsInTheirCategories)
{
    OrlenbyProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 26);
    EXPECT_EQ (processor.getProgramName (0), "Clean");
    EXPECT_EQ (processor.getProgramName (25), "Keys Junkyard");
    EXPECT_EQ (processor.getProgramName (26), "");
    EXPECT_EQ (processor.getProgramName (-1), "");

    // Programs 1 to 25 fall into five categories of five: (k - 1) / 5 is 0 for 1 to 5 and 4 for 21
    // to 25. Program 0 stands before them with an empty category.
    for (int k = 1; k < 26; ++k)
        EXPECT_STREQ (factoryPrograms[(size_t) k].category, programCategories[(size_t) (k - 1) / 5]) << k;
    EXPECT_STREQ (factoryPrograms[0].category, "");
}

TEST (OrlenbyPrograms, ProgramFiveKeepsTheOutputLevel)
{
    OrlenbyProcessor processor;
    // Both values are moved away from what the program holds. The mix belongs to the sound and
    // must return to 100, while the output must stay at 6 and must not count as a modification
    // either.
    setPlain (processor, "output", 6.0f);
    setPlain (processor, "comp_mix", 20.0f);
    processor.setCurrentProgram (5);

    const SoundValues expected { -50, 50, 85, 0, 0, 30, 15, 100, 100, 100 };
    EXPECT_EQ (processor.getCurrentSound(), expected);
    EXPECT_FLOAT_EQ (plain (processor, "output"), 6.0f);
    EXPECT_EQ (processor.getPresetName(), "Vocal Megaphone");
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    EXPECT_EQ (processor.getCurrentCategory(), "Vocals");
    EXPECT_FALSE (processor.isSoundModified());

    // A number outside 0 to 25 is ignored: the program and its values stay, with no clamping to
    // the nearest valid one.
    for (int outside : { -1, 26, 1000 })
    {
        processor.setCurrentProgram (outside);
        EXPECT_EQ (processor.getLoadedProgram(), 5) << outside;
        EXPECT_FLOAT_EQ (plain (processor, "tone"), -50.0f) << outside;
    }
}

TEST (OrlenbyPrograms, ModifiedOnlyPastAQuarterStep)
{
    OrlenbyProcessor processor;
    processor.setCurrentProgram (9);
    auto* drive = processor.parameters.getParameter ("drive");

    drive->setValueNotifyingHost (drive->convertTo0to1 (40.25f)); // snaps back onto 40
    EXPECT_FALSE (processor.isSoundModified());

    // One whole step from the program's 40 counts as modified, and going back to 40 clears it
    // again. The answer comes from comparing values, not from a flag set by the first edit.
    drive->setValueNotifyingHost (drive->convertTo0to1 (41.0f));
    EXPECT_TRUE (processor.isSoundModified());
    drive->setValueNotifyingHost (drive->convertTo0to1 (40.0f));
    EXPECT_FALSE (processor.isSoundModified());
}

TEST (OrlenbyPresets, CleanPresetName)
{
    struct Case
    {
        juce::String in, out;
    };
    // Characters that file names can't hold are removed, outer blanks are trimmed and inner ones
    // are kept. The limit of 60 counts characters, not bytes: the accented word and its blank take
    // 4, which leaves room for 56 more. An empty result means that the name can't be used.
    const Case cases[] = {
        { "  My/Preset?  ", "MyPreset" },
        { "a<b>c|d\"e*f:g\\h", "abcdefgh" },
        { "two  blanks", "two  blanks" },
        { juce::String::repeatedString ("x", 70), juce::String::repeatedString ("x", 60) },
        { juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9 ") + juce::String::repeatedString ("y", 60),
          juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9 ") + juce::String::repeatedString ("y", 56) },
        { " /?* ", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (cleanPresetName (c.in), c.out) << c.in;
}

TEST (OrlenbyPresets, SaveWritesTenParamsAndBecomesTheLoadedPreset)
{
    OrlenbyProcessor processor;
    setPlain (processor, "space", 40);
    setPlain (processor, "output", 3);

    // The cleaned name serves as the file name, the name in the file and the name shown. Saving
    // also makes the file the loaded preset, so the program number becomes -1.
    const auto file = processor.savePresetFile (" My/Preset? ");
    ASSERT_EQ (file, getUserPresetFolder().getChildFile ("MyPreset.orbpreset"));
    EXPECT_EQ (processor.getPresetName(), "MyPreset");
    EXPECT_EQ (processor.getLoadedProgram(), -1);
    EXPECT_EQ (processor.getCurrentProgram(), -1) << "so that a host's choice of \"Clean\" reaches the module";
    EXPECT_EQ (processor.getLoadedUserPresetFile(), file);

    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "OrlenbyPreset");
    EXPECT_EQ (xml->getStringAttribute ("name"), "MyPreset");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.1.0");
    // Ten parameters are written in the order of soundParameterIds, without the output level.
    // Index 7 is comp_mix, still at its default of 100.
    ASSERT_EQ (xml->getNumChildElements(), 10);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ (xml->getChildElement (k)->getStringAttribute ("id"), soundParameterIds[(size_t) k]);
    EXPECT_EQ (xml->getChildElement (7)->getStringAttribute ("value"), "100.0");
    EXPECT_TRUE (file.loadFileAsString().contains ("\r\n"));

    // A name that cleans down to nothing returns an empty File and leaves the loaded preset as it
    // was.
    EXPECT_EQ (processor.savePresetFile ("  :?  "), juce::File());
    EXPECT_EQ (processor.getPresetName(), "MyPreset");
}

TEST (OrlenbyPresets, SavingOverAnotherLetterCaseReplacesThatFile)
{
    OrlenbyProcessor processor;
    // On a file system that tells letter case apart these are two paths, so the second save has to
    // remove the first file. The count of 1 shows that no twin is left in the list.
    const auto first = processor.savePresetFile ("lead vox");
    const auto second = processor.savePresetFile ("Lead Vox");
    ASSERT_NE (second, juce::File());
    EXPECT_FALSE (first.existsAsFile());
    EXPECT_EQ (tolvane::platform::listPresetFiles (getUserPresetFolder(), ".orbpreset").size(), 1);
}

TEST (OrlenbyPresets, AFileWithOneParamLoadsDefaultsForTheRest)
{
    OrlenbyProcessor processor;
    // Starting from a program with other values shows that parameters missing from the file go to
    // their defaults instead of keeping what was there.
    processor.setCurrentProgram (10);
    setPlain (processor, "output", -5);

    const auto file = presetFolder().getChildFile ("Only Space.orbpreset");
    // Tags match in any letter case, and the name inside the file loses to the file name. The
    // output entry is skipped, so the level stays at -5, and a number too large for a double
    // leaves drive at 0.
    writeText (file, "<orlenbypreset name=\"ignored\"><PARAM id=\"space\" value=\"40\"/>"
                     "<Param id=\"output\" value=\"12\"/><Param id=\"drive\" value=\"-1e999\"/></orlenbypreset>");
    ASSERT_TRUE (processor.loadPresetFile (file));

    const SoundValues expected { 0, 0, 0, 0, 0, 0, 40, 100, 100, 100 };
    EXPECT_EQ (processor.getCurrentSound(), expected);
    EXPECT_FLOAT_EQ (plain (processor, "output"), -5.0f);
    EXPECT_EQ (processor.getPresetName(), "Only Space");
    EXPECT_EQ (processor.getLoadedProgram(), -1);
    EXPECT_FALSE (processor.isSoundModified());
}

TEST (OrlenbyPresets, ForeignOrBrokenFilesChangeNothing)
{
    OrlenbyProcessor processor;
    processor.setCurrentProgram (3);
    // The sound is noted before the attempts and compared after them, so a partial load by one of
    // the files would show. The cases are a foreign root tag, text that isn't XML, an empty file
    // and a missing one.
    const auto before = processor.getCurrentSound();

    const auto folder = presetFolder();
    struct Case
    {
        const char* name;
        const char* text;
    };
    const Case cases[] = { { "wendrick.orbpreset", "<WendrickPreset><Param id=\"space\" value=\"40\"/></WendrickPreset>" },
                           { "garbage.orbpreset", "not xml at all" },
                           { "empty.orbpreset", "" } };
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        writeText (file, c.text);
        EXPECT_FALSE (processor.loadPresetFile (file)) << c.name;
    }
    EXPECT_FALSE (processor.loadPresetFile (folder.getChildFile ("missing.orbpreset")));

    EXPECT_EQ (processor.getCurrentSound(), before);
    EXPECT_EQ (processor.getLoadedProgram(), 3);
    EXPECT_EQ (processor.getPresetName(), "Vocal Wide");
}

TEST (OrlenbyPresets, CombinedListAndStepping)
{
    OrlenbyProcessor processor;
    const auto folder = presetFolder();
    // Saved in reverse order to show that the list sorts by name. The text file and the folder
    // with a preset's extension must both stay out, so the count is 26 programs + 2 files = 28.
    processor.savePresetFile ("b");
    processor.savePresetFile ("A");
    folder.getChildFile ("not a preset.txt").replaceWithText ("x");
    folder.getChildFile ("sub.orbpreset").createDirectory();

    const auto list = processor.getPresetList();
    ASSERT_EQ (list.size(), 28);
    EXPECT_EQ (list[0].name, "Clean");
    EXPECT_EQ (list[5].category, "Vocals");
    EXPECT_EQ (list[26].name, "A");
    EXPECT_EQ (list[27].name, "b");
    EXPECT_EQ (list[27].program, -1);

    // Programs and files form one ring: 25 steps on to "A", the first file, and the last file
    // steps on to "Clean", with the same wrap backwards.
    processor.setCurrentProgram (25);
    processor.stepPreset (1);
    EXPECT_EQ (processor.getPresetName(), "A");
    processor.stepPreset (1);
    EXPECT_EQ (processor.getPresetName(), "b");
    processor.stepPreset (1);
    EXPECT_EQ (processor.getPresetName(), "Clean");
    processor.stepPreset (-1);
    EXPECT_EQ (processor.getPresetName(), "b");

    // The loaded file has gone: no match, so forward goes to the first entry, back to the last.
    ASSERT_TRUE (processor.deleteUserPreset (processor.getLoadedUserPresetFile()));
    EXPECT_EQ (processor.getPresetName(), "");
    processor.loadPresetFile (processor.savePresetFile ("zz"));
    // Deleting the file directly, and not through the processor, leaves it pointing at a preset
    // that the list no longer has.
    folder.getChildFile ("zz.orbpreset").deleteFile();
    processor.stepPreset (1);
    EXPECT_EQ (processor.getPresetName(), "Clean");

    // Set up again because the step above loaded "Clean". With "b" deleted earlier and "zz" gone,
    // "A" is the last entry.
    processor.loadPresetFile (processor.savePresetFile ("zz"));
    folder.getChildFile ("zz.orbpreset").deleteFile();
    processor.stepPreset (-1);
    EXPECT_EQ (processor.getPresetName(), "A");
}

TEST (OrlenbyPresets, SteppingPassesOverFilesThatCannotBeRead)
{
    OrlenbyProcessor processor;
    const auto folder = presetFolder();
    const auto able = processor.savePresetFile ("Able");
    processor.savePresetFile ("Zulu");
    // These two sort between "Able" and "Zulu" and can't be loaded for different reasons: one
    // isn't XML, the other has a foreign root tag. Both stay in the list, so stepping has to try
    // them and move on.
    writeText (folder.getChildFile ("Zed.orbpreset"), "not a preset");
    writeText (folder.getChildFile ("Zee.orbpreset"), "<WendrickPreset/>");

    struct Case
    {
        const char* from;
        int delta;
        const char* to;
        juce::StringArray passedOver;
        bool program;
    };
    // The names passed over come in the order they were tried, so stepping back from "Zulu" gives
    // "Zee" before "Zed". A step across the end of the ring meets neither of them.
    const Case cases[] = {
        { "Able", 1, "Zulu", { "Zed", "Zee" }, false },
        { "Zulu", -1, "Able", { "Zee", "Zed" }, false },
        { "Zulu", 1, "Clean", {}, true },
        { "Clean", -1, "Zulu", {}, false },
    };

    for (const auto& c : cases)
    {
        // "Clean" is a factory program and has no file to load.
        if (juce::String (c.from) == "Clean")
            processor.setCurrentProgram (0);
        else
            ASSERT_TRUE (processor.loadPresetFile (folder.getChildFile (juce::String (c.from) + ".orbpreset")));

        const auto step = processor.stepPreset (c.delta);
        EXPECT_EQ (processor.getPresetName(), c.to) << c.from << " " << c.delta;
        EXPECT_EQ (step.unreadable, c.passedOver) << c.from << " " << c.delta;
        EXPECT_EQ (step.loadedProgram, c.program) << c.from << " " << c.delta;
        // A successful step loads either a program or a file, so the two flags are opposites here.
        EXPECT_EQ (step.loadedFile, ! c.program) << c.from << " " << c.delta;
    }

    EXPECT_TRUE (able.existsAsFile());
}

// With a user preset loaded the host's "Program" keeps the program it showed, and picking that
// program loads it; a program the window chooses is shown.
TEST (OrlenbyPresets, TheHostIsToldOnlyProgramsWhileAUserPresetPlays)
{
    // A second processor that has had nothing but program 3 chosen shows which values and name the
    // tested one must have after the host's pick.
    OrlenbyProcessor reference;
    reference.setCurrentProgram (3);

    OrlenbyProcessor processor;
    tolvane::testing::HostProgramView host (processor);
    host.pick (9);
    // Saved from program 9, so the preset's sound isn't simply that of program 3, the one picked
    // next.
    const auto mine = processor.savePresetFile ("Mine");
    ASSERT_NE (mine, juce::File());

    host.pick (3);
    ASSERT_TRUE (processor.loadPresetFile (mine));
    EXPECT_EQ (processor.getPresetName(), "Mine");
    EXPECT_EQ (host.shown(), 3);

    // The host already shows 3, yet picking it again has to load it. This works because the
    // processor reports -1 while the user preset plays, so the choice still counts as a change.
    host.pick (3);
    EXPECT_EQ (tolvane::testing::parameterValuesOf (processor), tolvane::testing::parameterValuesOf (reference));
    EXPECT_EQ (processor.getPresetName(), reference.getPresetName());

    ASSERT_TRUE (processor.loadPresetFile (mine));
    // Applying a program and telling the host are two separate calls, and the host's view is read
    // after both.
    processor.applyFactoryProgram (12); // as the window does, which then reports it
    processor.announceProgramChange();
    EXPECT_EQ (host.shown(), 12);
    EXPECT_TRUE (host.everyValueToldIsNormalised()) << host.toldValues();
}

// A host restoring a project that holds a user preset is told a program, and picking it loads it.
TEST (OrlenbyPresets, ARestoredUserPresetIsToldAsAProgram)
{
    OrlenbyProcessor processor;
    processor.setCurrentProgram (9);
    ASSERT_TRUE (processor.loadPresetFile (processor.savePresetFile ("Mine")));
    ASSERT_EQ (processor.getPresetName(), "Mine");
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // The helper gets a way to make processors and the saved bytes, not this processor, so the
    // restore runs in instances that never loaded the file themselves.
    tolvane::testing::expectRestoredUserPresetToldAsAProgram ([] { return std::make_unique<OrlenbyProcessor>(); }, state);
}

TEST (OrlenbyPresets, DeleteOnlyInsideTheFolder)
{
    OrlenbyProcessor processor;
    // This file has the right extension and root tag, so its place outside the preset folder is
    // what the refusal must rest on.
    const auto outside = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("keep.orbpreset");
    outside.replaceWithText ("<OrlenbyPreset/>");
    EXPECT_FALSE (processor.deleteUserPreset (outside));
    // getChildFile resolves the ".." parts, so this path looks as if it began in the preset folder
    // but names a file two levels above it.
    EXPECT_FALSE (processor.deleteUserPreset (getUserPresetFolder().getChildFile ("../../keep.orbpreset")));
    EXPECT_TRUE (outside.existsAsFile());

    const auto saved = processor.savePresetFile ("Gone");
    // Drive is moved after saving so that the sound differs from the saved one. Deleting the file
    // clears the name but keeps the values to compare with, so the sound still counts as modified.
    setPlain (processor, "drive", 30);
    EXPECT_TRUE (processor.deleteUserPreset (saved));
    EXPECT_FALSE (saved.existsAsFile());
    EXPECT_EQ (processor.getPresetName(), "");
    EXPECT_TRUE (processor.isSoundModified()); // the reference stays as it was
}

// Hosts call program and state functions from threads of their own while the editor reads the
// preset name: a reader must always see a program together with its own name.
TEST (OrlenbyPresets, ProgramAndNameAreNeverSeenHalfChanged)
{
    OrlenbyProcessor processor;
    std::atomic<bool> done { false };
    std::atomic<int> mismatches { 0 };

    std::thread writer ([&]
    {
        // The programs run through 1 to 25 eight times. The last round is 199, and 1 + 199 % 25 =
        // 25, which is the program whose name is expected at the end.
        for (int round = 0; round < 200; ++round)
            processor.setCurrentProgram (1 + round % 25);
        done = true;
    });

    while (! done)
    {
        // Name and program are taken in a single call. Two separate getters could fall on either
        // side of a change and disagree even when the processor keeps its own data consistent.
        const auto snapshot = processor.getPresetSnapshot();
        if (snapshot.name != processor.getProgramName (snapshot.program))
            ++mismatches;
    }
    // A running thread must be joined before its std::thread is destroyed, and joining also
    // ensures that the last program change is complete before the final check.
    writer.join();

    EXPECT_EQ (mismatches.load(), 0);
    EXPECT_EQ (processor.getPresetSnapshot().name, "Keys Junkyard");
}

TEST (OrlenbyPresets, AFileCutShortNeverLoads)
{
    OrlenbyProcessor p;
    p.setCurrentProgram (5);
    const auto file = p.savePresetFile ("Cut Short");
    ASSERT_NE (file, juce::File());
    // The file holds the sound of program 5, so moving to program 2 makes a cut file that loads
    // after all show up as changed values or a changed name.
    p.setCurrentProgram (2);
    // The helper gets one function that tries a file and another that describes the present state
    // as text. Parameter values and preset name are joined in it, so a change to either one
    // counts.
    tolvane::testing::expectEveryCutOfThePresetIsRefused (
        file, [&p] (const juce::File& f) { return p.loadPresetFile (f); },
        [&p] { return tolvane::testing::parameterValuesOf (p) + p.getPresetName(); });
}
