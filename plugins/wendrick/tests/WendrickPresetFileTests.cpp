/*
 * Exercises saving, loading, listing and deleting presets with real files in the user's preset
 * folder. Tests either save through a processor or write the file text themselves, then load it
 * and compare parameter values, program number and preset name. Some need a folder with nothing in
 * it beforehand: the listing tests compare the complete list, and the failed saves expect that no
 * folder exists at all.
 */
#include "plugins/wendrick/processor/TapePresetFiles.h"
#include "plugins/wendrick/processor/WendrickPresets.h"
#include "plugins/wendrick/processor/WendrickProcessor.h"
#include "plugins/wendrick/tests/ProcessorTestSupport.h"
#include "shared/testing/CutPresetFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Puts any text into the preset folder without going through savePresetFile, which lets a test
// create partial or broken presets. The folder is created first because a test may not have saved
// anything yet.
juce::File writePreset (const juce::String& fileName, const juce::String& text)
{
    auto folder = getUserPresetFolder();
    folder.createDirectory();
    auto file = folder.getChildFile (fileName);
    file.replaceWithText (text);
    return file;
}

// Keeps the order of the files, so comparing the result also checks the sorting.
juce::StringArray namesOf (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileNameWithoutExtension());
    return names;
}
} // namespace

TEST (WendrickPresetFiles, SanitisedNames)
{
    struct Case
    {
        const char* name;
        const char* input;
        const char* safe;
    };
    // Blanks collapse before the file-name rule drops characters, so "a # b" loses its number sign
    // afterwards and keeps two blanks. In "  My:Preset?  " the outer blanks go and the colon and
    // question mark each become a hyphen.
    const Case cases[] = {
        { "illegal characters and blanks around", "  My:Preset?  ", "My-Preset-" },
        { "every replaced character", "a/b\\c:d*e?f\"g<h>i|j", "a-b-c-d-e-f-g-h-i-j" },
        { "blanks collapse before the file-name rule", "a # b", "a  b" },
        { "runs of blanks collapse", "Lead   Vox    2", "Lead Vox 2" },
        { "file-name rule drops these", "x@y,z;w^v", "xyzwv" },
        { "only number signs", "###", "" },
        { "only blanks", "    ", "" },
        { "empty", "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sanitisePresetName (juce::String::fromUTF8 (c.input)), juce::String (c.safe)) << c.name;

    // The input has 4 * 60 = 240 characters and must be cut to 128 or fewer.
    EXPECT_LE (sanitisePresetName (juce::String::repeatedString ("long", 60)).length(), 128);
}

TEST (WendrickPresetFiles, SaveWritesTheFormatAndLoadRestoresEveryValue)
{
    WendrickProcessor a;
    a.setCurrentProgram (11);
    // The fixed seed gives the same random sound on each run, so a failure can be repeated.
    juce::Random random (42);
    a.randomiseSound (random);
    // The trim is not rounded to a coarse step, so the file has to carry its decimals for the
    // exact comparison at the end.
    a.setParameterValue ("r_delay_trim", -33.3333f);
    a.setParameterValue ("output", -7.3f);

    const auto file = a.savePresetFile ("  My:Preset?  ");
    ASSERT_NE (file, juce::File());
    EXPECT_EQ (file.getFileName(), "My-Preset-.wndpreset");
    EXPECT_EQ (file.getParentDirectory(), getUserPresetFolder());
    EXPECT_TRUE (getUserPresetFolder().getFullPathName().endsWith ("/.config/Tolvane/Wendrick/Presets"));
    // A saved sound is no longer one of the built-in programs, which -1 stands for; the name shown
    // is the cleaned one, not the text passed in.
    EXPECT_EQ (a.getCurrentProgram(), -1);
    EXPECT_EQ (a.getPresetName(), "My-Preset-");
    EXPECT_TRUE (a.isUserPresetLoaded());

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "WendrickPreset");
    EXPECT_EQ (xml->getStringAttribute ("name"), "My-Preset-");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.1.0");
    EXPECT_EQ (xml->getNumChildElements(), 44);
    // The elements follow the order of the parameters, so 0, 30 and 43 are the same positions at
    // which the host sees L Delay, Mode and Output.
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("id"), "l_delay");
    EXPECT_EQ (xml->getChildElement (30)->getStringAttribute ("value"), "1.0"); // mode Pro, plain
    EXPECT_NEAR (xml->getChildElement (43)->getDoubleAttribute ("value"), -7.3, 1.0e-5);

    WendrickProcessor b;
    ASSERT_TRUE (b.loadPresetFile (file));
    EXPECT_EQ (b.getCurrentProgram(), -1);
    EXPECT_EQ (b.getPresetName(), "My-Preset-");
    for (auto* parameter : a.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        // Compared without a tolerance: writing a value as text and reading it back must give the
        // same float.
        EXPECT_EQ (valueOf (b, id), valueOf (a, id)) << id;
    }
}

TEST (WendrickPresetFiles, PartialFilesLoadDefaultsForTheRest)
{
    const auto single = writePreset ("single.wndpreset",
                                     "<WendrickPreset><Param id=\"l_delay\" value=\"50\"/><Param id=\"nope\" value=\"1\"/></WendrickPreset>");
    WendrickProcessor p;
    // Starting from a Pro program shows that parameters absent from the file go to their defaults
    // instead of keeping their current values: mode has to return to 0. The unknown id "nope" is
    // skipped and does not stop the load.
    p.setCurrentProgram (9);
    ASSERT_TRUE (p.loadPresetFile (single));
    EXPECT_NEAR (valueOf (p, "l_delay"), 50.0f, 1.0e-4f);
    EXPECT_NEAR (valueOf (p, "r_delay"), 23.0f, 1.0e-4f);
    EXPECT_EQ (valueOf (p, "mode"), 0.0f);
    EXPECT_EQ (valueOf (p, "l_highcut"), 20000.0f);
    // The file has no name attribute, so the file name is used.
    EXPECT_EQ (p.getPresetName(), "single");

    // A value that is missing or unreadable counts as 0, snapped into the range.
    const auto missing = writePreset ("missing.wndpreset",
                                      "<wendrickPRESET><param id=\"l_highcut\"/><Param id=\"r_level\" value=\"nan\"/>"
                                      "<Param id=\"l_pan\" value=\"1e300\"/></wendrickPRESET>");
    ASSERT_TRUE (p.loadPresetFile (missing));
    // The missing value counts as 0, and the nearest legal frequency is the bottom of the range,
    // 2000 Hz. In the same way 1e300 ends at the top of the pan range, 100. The odd letter case of
    // the tags does not matter.
    EXPECT_EQ (valueOf (p, "l_highcut"), 2000.0f);
    EXPECT_EQ (valueOf (p, "r_level"), 0.0f);
    EXPECT_EQ (valueOf (p, "l_pan"), 100.0f);
}

TEST (WendrickPresetFiles, RefusedFilesChangeNothing)
{
    struct Case
    {
        const char* name;
        juce::File file;
    };
    // Building the table also writes the first two files; the third path is just named, so nothing
    // exists there.
    const Case cases[] = {
        { "another product's root", writePreset ("h.wndpreset", "<HalveskPreset><Param id=\"l_delay\" value=\"50\"/></HalveskPreset>") },
        { "not XML", writePreset ("broken.wndpreset", "this is not xml <") },
        { "missing file", getUserPresetFolder().getChildFile ("absent.wndpreset") },
    };
    for (const auto& c : cases)
    {
        WendrickProcessor p;
        p.setCurrentProgram (7);
        EXPECT_FALSE (p.loadPresetFile (c.file)) << c.name;
        EXPECT_EQ (p.getCurrentProgram(), 7) << c.name;
        EXPECT_EQ (p.getPresetName(), "Pro: Classic Pair") << c.name;
        // The other product's file holds 50 for this id, so finding 18 shows that its content was
        // not applied.
        EXPECT_NEAR (valueOf (p, "l_delay"), 18.0f, 1.0e-4f) << c.name;
    }
}

TEST (WendrickPresetFiles, ListingIsNaturalIgnoresCaseAndOtherFiles)
{
    for (auto* name : { "Take 10.wndpreset", "take 2.wndpreset", "Take 1.wndpreset", "notes.txt", "Other.hlvpreset" })
        writePreset (name, "<WendrickPreset/>");
    getUserPresetFolder().getChildFile ("folder.wndpreset").createDirectory();
    // Digits compare as numbers, so 2 comes before 10, and "take 2" sorts between the capitalised
    // names. The directory is left out although its name ends in the preset extension.
    EXPECT_EQ (namesOf (getUserPresetFiles()), juce::StringArray ({ "Take 1", "take 2", "Take 10" }));
    EXPECT_TRUE (comparePresetFileNames (juce::File ("/x/Take 2.wndpreset"), juce::File ("/y/take 10.wndpreset")));
    EXPECT_FALSE (comparePresetFileNames (juce::File ("/x/b.wndpreset"), juce::File ("/x/A.wndpreset")));
}

TEST (WendrickPresetFiles, SavingAgainIgnoresLetterCaseAndReplacesTheFile)
{
    WendrickProcessor p;
    ASSERT_NE (p.savePresetFile ("lead vox"), juce::File());
    p.setParameterValue ("l_delay", 66.0f);
    // On a file system that tells upper from lower case, both spellings could exist side by side;
    // the listing must show just the new one.
    const auto file = p.savePresetFile ("Lead Vox");
    ASSERT_NE (file, juce::File());
    EXPECT_EQ (namesOf (getUserPresetFiles()), juce::StringArray ({ "Lead Vox" }));

    WendrickProcessor q;
    ASSERT_TRUE (q.loadPresetFile (file));
    EXPECT_NEAR (valueOf (q, "l_delay"), 66.0f, 1.0e-4f);
}

TEST (WendrickPresetFiles, FailedSavesWriteNothing)
{
    WendrickProcessor p;
    p.setCurrentProgram (4);
    // Both names are empty once cleaned, and an empty name makes the save return an empty File
    // before it touches the folder or the current program.
    EXPECT_EQ (p.savePresetFile ("###"), juce::File());
    EXPECT_EQ (p.savePresetFile ("   "), juce::File());
    EXPECT_EQ (p.getCurrentProgram(), 4);
    EXPECT_EQ (p.getPresetName(), "Driven Slap Pair");
    EXPECT_FALSE (getUserPresetFolder().exists());
}

TEST (WendrickPresetFiles, WithoutAnAppDataFolderNothingIsListedOrSaved)
{
    const auto workingDirectory = juce::File::getCurrentWorkingDirectory();
    const auto missingHome = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such-home-4711");
    // Removes leftovers of an earlier run, so that HOME really points to a directory that does not
    // exist.
    missingHome.deleteRecursively();
    ::setenv ("HOME", missingHome.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    WendrickProcessor p;
    EXPECT_EQ (getUserPresetFolder(), juce::File());
    EXPECT_TRUE (getUserPresetFiles().isEmpty());
    EXPECT_EQ (p.savePresetFile ("Nowhere"), juce::File());
    // A relative path would resolve against the working directory, so this is where a folder
    // created by mistake would turn up.
    EXPECT_FALSE (workingDirectory.getChildFile ("Tolvane").exists());
    EXPECT_FALSE (p.deleteUserPreset (workingDirectory.getChildFile ("x.wndpreset")));
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

TEST (WendrickPresetFiles, DeleteOnlyInsideTheFolderAndClearTheLoadedName)
{
    WendrickProcessor p;
    const auto outside = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("keep.wndpreset");
    outside.replaceWithText ("<WendrickPreset/>");
    EXPECT_FALSE (p.deleteUserPreset (outside));
    EXPECT_TRUE (outside.existsAsFile());
    // JUCE resolves the two steps up, so the file lies beside the product's folder although its
    // path was built from the preset folder. The delete has to judge the resolved location.
    const auto sneaky = getUserPresetFolder().getChildFile ("../../keep2.wndpreset");
    getUserPresetFolder().createDirectory();
    sneaky.replaceWithText ("<WendrickPreset/>");
    EXPECT_FALSE (p.deleteUserPreset (sneaky));
    EXPECT_TRUE (sneaky.existsAsFile());

    const auto file = p.savePresetFile ("Keeper");
    ASSERT_TRUE (p.loadPresetFile (file));
    EXPECT_TRUE (p.isUserPresetLoaded());
    EXPECT_TRUE (p.deleteUserPreset (file));
    EXPECT_FALSE (file.exists());
    // Deleting the loaded preset clears its name, so the processor does not go on showing a file
    // that is gone.
    EXPECT_EQ (p.getPresetName(), "");
    EXPECT_FALSE (p.isUserPresetLoaded());
    EXPECT_TRUE (p.deleteUserPreset (file)); // already gone counts as deleted

    // Deleting a preset that is not the loaded one leaves the name alone.
    const auto other = p.savePresetFile ("Other");
    // Saving makes "Current" the loaded preset, so "Other" is no longer the one in use when it is
    // deleted.
    p.savePresetFile ("Current");
    EXPECT_TRUE (p.deleteUserPreset (other));
    EXPECT_EQ (p.getPresetName(), "Current");

    p.setCurrentProgram (2);
    EXPECT_FALSE (p.isUserPresetLoaded());
}

TEST (WendrickPresetFiles, AFileCutShortNeverLoads)
{
    WendrickProcessor p;
    p.setCurrentProgram (3);
    const auto file = p.savePresetFile ("Cut Short");
    ASSERT_NE (file, juce::File());
    // Moves the processor away from the saved sound; otherwise a shortened file that did load
    // could go unnoticed.
    p.setCurrentProgram (1);
    // The second callback joins the parameter values and the preset name, so a change in either
    // shows up.
    tolvane::testing::expectEveryCutOfThePresetIsRefused (
        file, [&p] (const juce::File& f) { return p.loadPresetFile (f); },
        [&p] { return tolvane::testing::parameterValuesOf (p) + p.getPresetName(); });
}
