/*
 * Checks where preset folders lie, how their files are listed, found and named, and how a preset
 * is written. The tests work on real files, several of them in the folder productPresetFolder
 * gives for "Wendrick". The first test expects that folder to be absent and later ones create it,
 * so with a shared home folder their order matters.
 */
#include "shared/platform/PresetFiles.h"
#include "shared/platform/Folders.h"

#include <gtest/gtest.h>

using namespace tolvane::platform;

TEST (PresetFiles, FoldersLieUnderTheUsersConfigFolder)
{
    auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    EXPECT_EQ (makerFolder(), home.getChildFile (".config/Tolvane"));
    EXPECT_EQ (productPresetFolder ("Wendrick"), home.getChildFile (".config/Tolvane/Wendrick/Presets"));
    EXPECT_FALSE (productPresetFolder ("Wendrick").exists()) << "listing or asking must not create it";
}

TEST (PresetFiles, WithoutAHomeFolderNothingResolvesAgainstTheWorkingDirectory)
{
    // Copied into a String because the pointer getenv returns need not survive the setenv below.
    // The checks are EXPECT, not ASSERT, so that a failure still reaches the line that puts HOME
    // back.
    auto saved = juce::String (std::getenv ("HOME"));
    ::setenv ("HOME", "/definitely/not/here", 1);
    EXPECT_EQ (roamingAppDataFolder(), juce::File());
    EXPECT_EQ (productPresetFolder ("Wendrick"), juce::File());
    EXPECT_TRUE (listPresetFiles (productPresetFolder ("Wendrick"), ".wndpreset").isEmpty());
    ::setenv ("HOME", saved.toRawUTF8(), 1);
}

TEST (PresetFiles, ListsInNaturalOrderIgnoringCase)
{
    auto folder = productPresetFolder ("Wendrick");
    ASSERT_TRUE (folder.createDirectory());
    // Created out of order on purpose. A plain text sort would put "Take 10" before "take 2", and
    // one that minds case would put "Take 1" before "alpha".
    for (auto name : { "Take 10", "take 2", "Take 1", "alpha" })
        folder.getChildFile (juce::String (name) + ".wndpreset").replaceWithText ("x");
    folder.getChildFile ("other.hlvpreset").replaceWithText ("x");
    // A folder with the right ending must not be listed as a preset.
    folder.getChildFile ("sub.wndpreset").createDirectory();

    juce::StringArray names;
    for (auto& f : listPresetFiles (folder, ".wndpreset"))
        names.add (presetNameFromFile (f));

    EXPECT_EQ (names.joinIntoString ("|"), "alpha|Take 1|take 2|Take 10");
}

TEST (PresetFiles, InsideFolderSeesThroughDotDot)
{
    auto folder = productPresetFolder ("Wendrick");
    // In the fourth path, x/.. leads back to the preset folder and the second .. leaves it, so the
    // file lies one level above although the text starts with the folder's path.
    struct Case { juce::String path; bool inside; };
    const Case cases[] = {
        { folder.getFullPathName() + "/a.wndpreset", true },
        { folder.getFullPathName() + "/deeper/a.wndpreset", true },
        { folder.getFullPathName() + "/../a.wndpreset", false },
        { folder.getFullPathName() + "/x/../../a.wndpreset", false },
        { "/tmp/a.wndpreset", false },
    };
    for (auto& c : cases)
        EXPECT_EQ (isInsideFolder (juce::File (c.path), folder), c.inside) << c.path;
}

TEST (PresetFiles, FindsAnExistingFileWhatEverItsCase)
{
    auto folder = productPresetFolder ("Wendrick");
    ASSERT_TRUE (folder.createDirectory());
    folder.getChildFile ("lead vox.wndpreset").replaceWithText ("x");
    // The answer carries the name as it is on disk, not as it was asked for.
    EXPECT_EQ (findFileIgnoringCase (folder, "Lead Vox.wndpreset").getFileName(), "lead vox.wndpreset");
    EXPECT_EQ (findFileIgnoringCase (folder, "Lead Box.wndpreset"), juce::File());
}

TEST (PresetFiles, SafeWriteReplacesWholeOrNothing)
{
    auto folder = productPresetFolder ("Wendrick");
    ASSERT_TRUE (folder.createDirectory());
    auto target = folder.getChildFile ("a.wndpreset");
    target.replaceWithText ("old");

    juce::XmlElement xml ("WendrickPreset");
    xml.setAttribute ("name", "a");
    ASSERT_TRUE (writeXmlSafely (xml, target));
    EXPECT_TRUE (target.loadFileAsString().contains ("<WendrickPreset name=\"a\"/>"));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file left behind";

    // No folder can be made under /proc, not even by root, so this write has to fail and say so.
    EXPECT_FALSE (writeXmlSafely (xml, juce::File ("/proc/no/such/folder/a.wndpreset")));
}

TEST (PresetFiles, EveryListedNameFindsItsOwnFile)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("names");
    ASSERT_TRUE (folder.createDirectory());

    for (auto name : { "Take #2", "Low, wet", "a@b; c:d", "<x> * ^ | ? \\ y", "plain" })
    {
        const auto file = folder.getChildFile (juce::String (name) + ".pre");
        ASSERT_TRUE (file.replaceWithText ("x")) << name;
        const auto listedAs = presetNameFromFile (file);
        EXPECT_EQ (listedAs, name);
        // The way back must take the listed name unchanged. Cleaning it as presetFileNameFor does
        // would turn "Take #2" into "Take 2" and miss the file.
        EXPECT_EQ (presetFileForName (folder, listedAs, ".pre"), file) << name;
    }

    // Names that are empty, made of dots or hold a separator could point at the folder itself or
    // out of it; the answer is an empty File.
    for (auto bad : { "", ".", "..", "../outside", "a/b" })
        EXPECT_EQ (presetFileForName (folder, bad, ".pre"), juce::File()) << bad;
}

TEST (PresetFiles, TypedNamesBecomeVisibleFileNamesOrNothing)
{
    struct Case
    {
        const char* typed;
        const char* fileName;
    };

    for (auto c : { Case { "  Wide Jet  ", "Wide Jet" }, Case { "a/b", "ab" }, Case { "???", "" },
                    Case { "...hidden", "hidden" }, Case { "Take #2", "Take 2" }, Case { "  ", "" } })
        EXPECT_EQ (presetFileNameFor (c.typed), c.fileName) << c.typed;
}
