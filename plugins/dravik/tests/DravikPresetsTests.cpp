/*
 * Checks the preset functions and the saved state without an editor: the factory table, saving,
 * listing and loading user presets, and host chunks. Presets and chunks share one XML form, a
 * DRAVIK element with the preset name and a PARAM child for each parameter. Most tests first put
 * the processor into a known sound, then try a load or save and compare values, name and program.
 * A refused load has to leave those as they were, so the starting sound is chosen to differ from
 * what the file holds.
 */
#include "plugins/dravik/presets/DravikPresets.h"
#include "plugins/dravik/processor/DravikParameters.h"
#include "plugins/dravik/processor/DravikProcessor.h"
#include "plugins/dravik/tests/ProcessorTestSupport.h"
#include "shared/testing/CutPresetFiles.h"
#include "shared/testing/RestoredUserPreset.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace dravik::presets;

namespace
{
juce::MemoryBlock stateOf (DravikProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::MemoryBlock chunkFromXml (const juce::String& text)
{
    // Wraps the text in the binary form a host stores. The text has to be well-formed, because the
    // parse result is used without a check.
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), block);
    return block;
}

// Runs the body with HOME pointing nowhere, as on a system that reports no app-data folder.
struct NoHomeFolder
{
    // The old value is copied into a string before setenv replaces it, since the pointer from
    // getenv need not survive that. The variable belongs to the whole process.
    NoHomeFolder() : saved (std::getenv ("HOME")) { ::setenv ("HOME", "/no/such/home/folder", 1); }
    // Restoring in the destructor also covers a test that leaves the scope early through a failed
    // ASSERT.
    ~NoHomeFolder() { ::setenv ("HOME", saved.toRawUTF8(), 1); }
    juce::String saved;
};
} // namespace

TEST (DravikPresets, FactoryTableHasSixteenPrograms)
{
    const auto& presets = getFactoryPresets();
    ASSERT_EQ (presets.size(), 16u);
    EXPECT_EQ (presets[0].name, "Init");
    // "Init" needs no values of its own, because choosing a program first sets the parameters to
    // their defaults.
    EXPECT_TRUE (presets[0].values.empty());
    EXPECT_EQ (presets[4].name, "Hollow Lead");
    EXPECT_EQ (presets[9].name, "Tri-Phonic Spread");
    EXPECT_EQ (presets[10].category, "Velmora");
    EXPECT_EQ (presets[15].name, "Iron Weather - Line");

    DravikProcessor p;
    // Looks up each id in the table: an unknown one gives a null parameter, so a misspelt id shows
    // up here with its preset.
    for (const auto& preset : presets)
        for (const auto& [id, value] : preset.values)
            EXPECT_NE (p.parameters.getParameter (id), nullptr) << preset.name << " " << id;
}

TEST (DravikPresets, FactoryPresetResetsEverythingFirst)
{
    DravikProcessor p;
    // Two edits that program 4 must not keep: the transposition returns to 0, and the violin ends
    // at 0 rather than 0.3.
    setParameter (p, "kb_transpose", 12);
    setParameter (p, "str_violin", 0.3f);
    p.setCurrentProgram (4);
    EXPECT_EQ (parameterValue (p, "kb_transpose"), 0.0f);
    EXPECT_EQ (parameterValue (p, "str_violin"), 0.0f);
    EXPECT_NEAR (parameterValue (p, "syn_level"), 0.85f, 1.0e-6f);
    EXPECT_EQ (parameterValue (p, "syn_foot"), 1.0f);
    EXPECT_NEAR (parameterValue (p, "syn_lfo_rate"), 5.5f, 1.0e-5f);
    EXPECT_EQ (p.getCurrentProgram(), 4);
    EXPECT_EQ (getPresetName (p.presetContext), "Hollow Lead");

    // Program 4 left "syn_foot" at 1. Going straight on to 14 shows that a value from the preset
    // before does not leak into the next.
    p.setCurrentProgram (14);
    EXPECT_NEAR (parameterValue (p, "pan_strings"), -0.4f, 1.0e-6f);
    EXPECT_EQ (parameterValue (p, "syn_level") > 0.5f && parameterValue (p, "syn_level") < 0.7f, true);
    EXPECT_EQ (parameterValue (p, "syn_foot"), 0.0f) << "back at its default";
}

TEST (DravikPresets, SaveCleansTheNameAndWritesJuceXml)
{
    DravikProcessor p;
    setParameter (p, "str_cello", 0.25f);
    // The outer blanks, the slash and the question mark go, which leaves "MyPad" as the file name,
    // the stored name and the current name.
    ASSERT_TRUE (saveUserPreset (p.presetContext, "  My/Pad?  "));
    EXPECT_EQ (getPresetName (p.presetContext), "MyPad");

    const auto file = getUserPresetFolder().getChildFile ("MyPad.dravik");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (getUserPresetFolder(), juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/Tolvane/Dravik/Presets"));
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "DRAVIK");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "MyPad");
    // One child for each of the 31 parameters, so a preset is complete and does not depend on the
    // sound it is loaded over.
    EXPECT_EQ (xml->getNumChildElements(), 31);

    // Moves the value away from the saved 0.25, so that the check after loading cannot pass by
    // itself.
    setParameter (p, "str_cello", 0.9f);
    ASSERT_TRUE (loadUserPreset (p.presetContext, "MyPad"));
    EXPECT_NEAR (parameterValue (p, "str_cello"), 0.25f, 1.0e-6f);
    // A user preset has no program number. Asking for the name of program -1 still gives the
    // preset's name.
    EXPECT_EQ (p.getCurrentProgram(), -1);
    EXPECT_EQ (p.getProgramName (-1), "MyPad");
}

TEST (DravikPresets, UserPresetNamedLikeAFactoryOneInOtherCaseIsNotAProgram)
{
    DravikProcessor p;
    ASSERT_TRUE (saveUserPreset (p.presetContext, "hollow lead"));
    // Program 4 is "Hollow Lead". Choosing it before the load makes -1 prove that names are
    // compared with their case, and that the old number is not kept.
    p.setCurrentProgram (4);
    ASSERT_TRUE (loadUserPreset (p.presetContext, "hollow lead"));
    EXPECT_EQ (p.getCurrentProgram(), -1);
}

// A host restoring a project that holds a user preset is told a program, and picking it loads it.
TEST (DravikPresets, ARestoredUserPresetIsToldAsAProgram)
{
    DravikProcessor p;
    p.setCurrentProgram (9);
    ASSERT_TRUE (saveUserPreset (p.presetContext, "Mine"));
    ASSERT_EQ (getPresetName (p.presetContext), "Mine");

    // Passes a way to make fresh processors and a chunk in which "Mine" was saved over program 9,
    // so the restored instance has no history but the chunk.
    tolvane::testing::expectRestoredUserPresetToldAsAProgram ([] { return std::make_unique<DravikProcessor>(); }, stateOf (p));
}

TEST (DravikPresets, NamesThatCleanToNothingAreRefused)
{
    DravikProcessor p;
    // Nothing remains once blanks and forbidden characters are removed, and a preset without a
    // name could not be stored or found again.
    EXPECT_FALSE (saveUserPreset (p.presetContext, "  ?/*  "));
    EXPECT_FALSE (saveUserPreset (p.presetContext, ""));
    EXPECT_EQ (getPresetName (p.presetContext), "Init");
}

TEST (DravikPresets, ListInNaturalOrderIgnoringCase)
{
    DravikProcessor p;
    for (auto name : { "Pad 10", "pad 2", "Pad 1" })
        ASSERT_TRUE (saveUserPreset (p.presetContext, name));
    // Two decoys: a file with another extension, and a folder whose name ends like a preset.
    // Neither belongs in the list.
    getUserPresetFolder().getChildFile ("notes.txt").replaceWithText ("not a preset");
    getUserPresetFolder().getChildFile ("folder.dravik").createDirectory();
    // Numbers count as numbers and case is ignored. Sorted as plain text, "Pad 10" would come
    // before "pad 2".
    EXPECT_EQ (listUserPresets(), juce::StringArray ({ "Pad 1", "pad 2", "Pad 10" }));
}

TEST (DravikPresets, FailedWriteKeepsTheOldName)
{
    DravikProcessor p;
    p.setCurrentProgram (2);
    // A folder with something inside where the file should go: the write cannot replace it.
    auto blocker = getUserPresetFolder().getChildFile ("Lead.dravik");
    ASSERT_TRUE (blocker.getChildFile ("inside").create().wasOk());

    EXPECT_FALSE (saveUserPreset (p.presetContext, "Lead"));
    // Program 2 keeps its name and number, so the new name may be taken over only once the file is
    // written.
    EXPECT_EQ (getPresetName (p.presetContext), "Bright Violins");
    EXPECT_EQ (p.getCurrentProgram(), 2);
}

TEST (DravikPresets, WithoutAnAppDataFolderNothingIsListedOrSaved)
{
    // A path built on an empty folder could end up in the working directory, so the test notes
    // whether this folder was there before.
    auto workingCopy = juce::File::getCurrentWorkingDirectory().getChildFile ("Tolvane");
    const bool existedBefore = workingCopy.exists();
    DravikProcessor p;
    {
        // Lives in its own block, so HOME is back before the checks that follow it.
        NoHomeFolder noHome;
        EXPECT_EQ (getUserPresetFolder(), juce::File());
        EXPECT_TRUE (listUserPresets().isEmpty());
        EXPECT_FALSE (saveUserPreset (p.presetContext, "Anything"));
        EXPECT_FALSE (loadUserPreset (p.presetContext, "Anything"));
    }
    EXPECT_EQ (getPresetName (p.presetContext), "Init");
    EXPECT_EQ (workingCopy.exists(), existedBefore) << "no folder beside the host";
}

TEST (DravikPresets, ForeignOrBrokenFilesAreNotLoaded)
{
    DravikProcessor p;
    p.setCurrentProgram (3);
    const auto folder = getUserPresetFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // Well-formed and with a known parameter id, but under another root element. Its 0.1 would
    // replace the 0.2 of program 3 if the root were not checked.
    folder.getChildFile ("Other.dravik").replaceWithText ("<?xml version=\"1.0\"?><Cresswin presetName=\"Other\">"
                                                          "<PARAM id=\"str_violin\" value=\"0.1\"/></Cresswin>");
    folder.getChildFile ("Broken.dravik").replaceWithText ("<DRAVIK presetName=");
    // A valid preset one folder up, so "../Outside" can be refused for its path alone and not for
    // its content.
    folder.getParentDirectory().getChildFile ("Outside.dravik").replaceWithText ("<DRAVIK presetName=\"Outside\"/>");

    for (auto name : { "Other", "Broken", "Missing", "../Outside" })
    {
        EXPECT_FALSE (loadUserPreset (p.presetContext, name)) << name;
        EXPECT_EQ (getPresetName (p.presetContext), "Low Strings") << name;
        EXPECT_NEAR (parameterValue (p, "str_violin"), 0.2f, 1.0e-6f) << name;
    }
}

TEST (DravikPresets, UnreadableNumbersKeepTheCurrentValue)
{
    // Five values that cannot be used: not a number, infinite, too large for a number, a word, and
    // no value at all. Only "bass_level" has one that can, and it must still come through.
    const juce::String document = "<DRAVIK presetName=\"Odd\">"
                                  "<PARAM id=\"str_violin\" value=\"nan\"/>"
                                  "<PARAM id=\"str_viola\" value=\"inf\"/>"
                                  "<PARAM id=\"str_cello\" value=\"-1e999\"/>"
                                  "<PARAM id=\"str_bass\" value=\"loud\"/>"
                                  "<PARAM id=\"syn_level\"/>"
                                  "<PARAM id=\"bass_level\" value=\"0.125\"/>"
                                  "</DRAVIK>";
    const char* kept[] = { "str_violin", "str_viola", "str_cello", "str_bass", "syn_level" };

    // Shared by both ways in, the host chunk and the preset file, which are given the same
    // document. A value of 0.33 tells keeping from resetting, as the violin's default is 0.8.
    auto expectKept = [&] (DravikProcessor& p, const char* where)
    {
        for (auto id : kept)
            EXPECT_NEAR (parameterValue (p, id), 0.33f, 1.0e-6f) << where << " " << id;
        EXPECT_NEAR (parameterValue (p, "bass_level"), 0.125f, 1.0e-6f) << where;
        EXPECT_EQ (getPresetName (p.presetContext), "Odd") << where;
    };

    {
        DravikProcessor p;
        for (auto id : kept)
            setParameter (p, id, 0.33f);
        const auto chunk = chunkFromXml (document);
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
        expectKept (p, "host chunk");
    }
    {
        DravikProcessor p;
        for (auto id : kept)
            setParameter (p, id, 0.33f);
        ASSERT_TRUE (getUserPresetFolder().createDirectory().wasOk());
        getUserPresetFolder().getChildFile ("Odd.dravik").replaceWithText (document);
        ASSERT_TRUE (loadUserPreset (p.presetContext, "Odd"));
        expectKept (p, "preset file");
    }
}

TEST (DravikState, RoundTripsParametersAndName)
{
    DravikProcessor source;
    source.setCurrentProgram (9);
    // Edits on top of the program, so restoring it by number or name alone would not give the same
    // values.
    setParameter (source, "kb_split", 55);
    setParameter (source, "m_tune", -12.0f);
    const auto chunk = stateOf (source);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "DRAVIK");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Tri-Phonic Spread");
    int params = 0;
    // Counts by tag, so other children of the state would not disturb the number.
    for (auto* child : xml->getChildIterator())
        params += child->getTagName() == "PARAM" ? 1 : 0;
    EXPECT_EQ (params, 31);

    DravikProcessor target;
    target.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (target.getCurrentProgram(), 9);
    // Compared exactly: a round trip through the text form may not shift a value even slightly.
    for (auto* id : dravik::parameterIds)
        EXPECT_EQ (parameterValue (target, id), parameterValue (source, id)) << id;
}

TEST (DravikState, ForeignOrCorruptChunksChangeNothing)
{
    DravikProcessor p;
    p.setCurrentProgram (5);
    const auto before = stateOf (p);

    const auto foreign = chunkFromXml ("<Cresswin presetName=\"X\"><PARAM id=\"str_violin\" value=\"0.5\"/></Cresswin>");
    // Differs from a valid state in the case of the root element alone, so the tag has to match
    // exactly.
    const auto lowerCase = chunkFromXml ("<dravik presetName=\"X\"><PARAM id=\"str_violin\" value=\"0.5\"/></dravik>");
    const char garbage[] = "VC2!\xff\xff\xff\x7f<DRAVIK";
    // The first half of a real chunk: it begins correctly and then stops.
    const juce::MemoryBlock truncated (before.getData(), before.getSize() / 2);

    for (const auto* chunk : { &foreign, &lowerCase, &truncated })
        p.setStateInformation (chunk->getData(), (int) chunk->getSize());
    p.setStateInformation (garbage, (int) sizeof (garbage));
    // A host may hand over no data at all, and this must pass without reading through the pointer.
    p.setStateInformation (nullptr, 0);

    // Compares whole state chunks byte for byte, so a change to any stored value would be seen,
    // not just one to the name.
    EXPECT_EQ (stateOf (p), before);
    EXPECT_EQ (p.getCurrentProgram(), 5);
}

TEST (DravikPresets, AFileCutShortNeverLoads)
{
    DravikProcessor p;
    // Saved from program 3 and tried while program 8 plays, so a cut file that got through would
    // change both name and values.
    p.setCurrentProgram (3);
    ASSERT_TRUE (saveUserPreset (p.presetContext, "Cut Short"));
    p.setCurrentProgram (8);
    // Tries the cuts through the load function directly. The snapshot joins values and name, so a
    // partly applied file shows even when the load returns false.
    tolvane::testing::expectEveryCutOfThePresetIsRefused (
        getUserPresetFolder().getChildFile ("Cut Short.dravik"),
        [&p] (const juce::File&) { return loadUserPreset (p.presetContext, "Cut Short"); },
        [&p] { return tolvane::testing::parameterValuesOf (p) + getPresetName (p.presetContext); });
}
